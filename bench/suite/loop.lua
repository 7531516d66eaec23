-- A tight counter loop: R rounds of an inner loop of 60,000 steps.
local r = io.read("*n")
local a, b = 0, 0
repeat
  a = 0
  repeat a = a + 1 until a >= 60000
  b = b + 1
until b >= r
io.write(b, "\r\n", a, "\r\n")
