-- bits.lua for LuaJIT, whose bit operations are the functions of its bit library.
local bit = require("bit")
local band, bxor, lshift, rshift = bit.band, bit.bxor, bit.lshift, bit.rshift
local r = io.read("*n")
local x = 1
repeat
  local l, h, e = 0, 0, 0
  for _ = 1, 10000 do
    x = bxor(x, band(lshift(x, 7), 0xffff))
    x = bxor(x, rshift(x, 9))
    x = bxor(x, band(lshift(x, 8), 0xffff))
    if x < 4096 then l = l + 1 end
    if x > 61439 then h = h + 1 end
    if band(x, 15) == 0 then e = e + 1 end
  end
  io.write(x, " ", l, " ", h, " ", e, "\r\n")
  r = r - 1
until r == 0
