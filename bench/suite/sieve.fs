\ The primes up to 1000 by the sieve of Eratosthenes, R times; the mark of n
\ is the cell 24 + n.
require suite.fs
create mem 1025 cells allot
variable n  variable c  variable s  variable m  variable r
: sieve
    2 n !  begin 0  n @ 24 + cells mem + !  n @ 1+ n !  n @ 1001 >= until
    0 c !  0 s !  2 n !
    begin
        n @ 24 + cells mem + @ 0= if
            c @ 1+ c !  s @ n @ + $ffff and s !
            n @ 31 <= if
                n @ dup * m !
                begin 1  m @ 24 + cells mem + !  m @ n @ + m !  m @ 1001 >= until
            then
        then
        n @ 1+ n !  n @ 1001 >= until ;
: main  read-number r !  begin sieve  r @ 1- r !  r @ 0= until
    c @ .digits space  s @ .digits crlf ;
main bye
