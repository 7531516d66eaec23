-- Heavy string and character output: R rounds of 26 lines.
local char = string.char
local r = io.read("*n")
repeat
  for i = 0, 25 do
    io.write("The quick brown fox jumps over the lazy dog: ")
    for c = 97, 122 do io.write(char(c)) end
    io.write("-", char(65 + i), "\r\n")
  end
  r = r - 1
until r == 0
