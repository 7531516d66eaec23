-- A state machine: the automaton that finds the bits 11010011101 in a stream of
-- pseudo-random bits, twelve states, each adding its own number to a checksum.
-- The next state for each state and bit, counted from 0.
local follow = {[0] = 0, 1, 0, 2, 3, 2, 0, 4, 5, 2, 6, 1, 0, 7, 0, 8, 3, 9, 10, 2, 0, 11, 5, 2}
local r = io.read("*n")
local x = 0
repeat
  local m, k, s = 0, 0, 0
  for _ = 1, 20000 do
    x = (x * 75 + 74) % 65536
    if x > 32767 then s = follow[2 * s + 1] else s = follow[2 * s] end
    if s == 0 then k = k + 1
    elseif s == 1 then k = k + 3
    elseif s == 2 then k = k + 5
    elseif s == 3 then k = k + 7
    elseif s == 4 then k = k + 11
    elseif s == 5 then k = k + 13
    elseif s == 6 then k = k + 17
    elseif s == 7 then k = k + 19
    elseif s == 8 then k = k + 23
    elseif s == 9 then k = k + 29
    elseif s == 10 then k = k + 31
    else k = k + 37; m = m + 1
    end
  end
  io.write(m, " ", k % 65536, "\r\n")
  r = r - 1
until r == 0
