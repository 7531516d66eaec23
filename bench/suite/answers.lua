-- Many number answers: R rounds of 1000 numbers read from standard input.
local read = io.read
local r = read("*n")
repeat
  local s, l = 0, 0
  for _ = 1, 1000 do
    local v = read("*n")
    s = (s + v) % 65536
    if v > l then l = v end
  end
  io.write(s, " ", l, "\r\n")
  r = r - 1
until r == 0
