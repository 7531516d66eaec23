-- The primes up to 1000 by the sieve of Eratosthenes, R times; the mark of n
-- is the cell 24 + n.
local r = io.read("*n")
local mem = {}
for a = 0, 1024 do mem[a] = 0 end
local c, s = 0, 0
repeat
  for n = 2, 1000 do mem[24 + n] = 0 end
  c, s = 0, 0
  for n = 2, 1000 do
    if mem[24 + n] == 0 then
      c = c + 1
      s = (s + n) % 65536
      if n <= 31 then
        for m = n * n, 1000, n do mem[24 + m] = 1 end
      end
    end
  end
  r = r - 1
until r == 0
io.write(c, " ", s, "\r\n")
