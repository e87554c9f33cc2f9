-- math.abs is a C function of Lua's standard library: a native call per iteration.
local sum = 0
for i = 1, 1000000 do
  sum = sum + math.abs(i - 500000)
end
print(sum)
