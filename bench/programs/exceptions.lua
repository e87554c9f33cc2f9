local function div(a, b) return a // b end
local sum, caught = 0, 0
for i = 1, 1000000 do
  local ok, q = pcall(div, 100, i % 10)
  if ok then sum = sum + q else caught = caught + 1 end
end
print(sum .. " " .. caught)
