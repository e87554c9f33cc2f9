total = 0
caught = 0
for i in range(1, 1000001):
    try:
        total += 100 // (i % 10)
    except ZeroDivisionError:
        caught += 1
print(f"{total} {caught}")
