local s = ""
for i = 1, 25000 do
  s = s .. "x"
end
print(#s)
