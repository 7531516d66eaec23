-- Multiply and rounded divide. The divisors are odd, so (a + d/2) // d is a / d
-- rounded to the nearest integer.
local r = io.read("*n")
local x = 0
repeat
  local s, t, u = 0, 0, 0
  for i = 1, 999 do
    x = (x * 75 + 74) % 65536
    s = (s + (x + 3) // 7) % 65536
    t = (t + (x * 3 % 65536 + 5) // 11) % 65536
    u = (u + (x + i) // (2 * i + 1)) % 65536
  end
  io.write(s, " ", t, " ", u, " ", x, "\r\n")
  r = r - 1
until r == 0
