# abs is a builtin implemented in C: a native call per iteration.
def run():
    total = 0
    for i in range(1, 1000001):
        total = total + abs(i - 500000)
    return total

print(run())
