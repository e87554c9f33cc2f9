s = ""
for i in range(1, 25001):
    s = s + "x"
print(len(s))
