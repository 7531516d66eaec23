-- Insertion sort of 900 numbers in the cells 100 to 999, R times.
local r = io.read("*n")
local mem = {}
for a = 0, 1024 do mem[a] = 0 end
repeat
  local x = r
  for i = 0, 899 do
    x = (x * 75 + 74) % 65536
    mem[100 + i] = x
  end
  for i = 1, 899 do
    local v = mem[100 + i]
    local j = i
    while j > 0 and mem[99 + j] > v do
      mem[100 + j] = mem[99 + j]
      j = j - 1
    end
    mem[100 + j] = v
  end
  r = r - 1
until r == 0
local k = 0
for i = 1, 900 do k = (k + mem[99 + i] * i) % 65536 end
io.write(mem[100], " ", mem[550], " ", mem[999], " ", k, "\r\n")
