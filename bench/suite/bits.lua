-- Bit operations and comparisons: the 16-bit xorshift 7, 9, 8.
local r = io.read("*n")
local x = 1
repeat
  local l, h, e = 0, 0, 0
  for _ = 1, 10000 do
    x = x ~ ((x << 7) & 0xffff)
    x = x ~ (x >> 9)
    x = x ~ ((x << 8) & 0xffff)
    if x < 4096 then l = l + 1 end
    if x > 61439 then h = h + 1 end
    if x & 15 == 0 then e = e + 1 end
  end
  io.write(x, " ", l, " ", h, " ", e, "\r\n")
  r = r - 1
until r == 0
