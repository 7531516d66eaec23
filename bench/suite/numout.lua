-- Heavy number output: R rounds of 1000 lines of i and i * i mod 65536.
local r = io.read("*n")
repeat
  for i = 0, 999 do io.write(i, " ", i * i % 65536, "\r\n") end
  r = r - 1
until r == 0
