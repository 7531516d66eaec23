-- arith.lua for LuaJIT, which has no integer division: floor of the quotient.
local floor = math.floor
local r = io.read("*n")
local x = 0
repeat
  local s, t, u = 0, 0, 0
  for i = 1, 999 do
    x = (x * 75 + 74) % 65536
    s = (s + floor((x + 3) / 7)) % 65536
    t = (t + floor((x * 3 % 65536 + 5) / 11)) % 65536
    u = (u + floor((x + i) / (2 * i + 1))) % 65536
  end
  io.write(s, " ", t, " ", u, " ", x, "\r\n")
  r = r - 1
until r == 0
