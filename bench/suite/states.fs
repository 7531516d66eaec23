\ A state machine: the automaton that finds the bits 11010011101 in a stream of
\ pseudo-random bits, twelve states, each adding its own number to a checksum.
require suite.fs
\ The next state for each state and bit.
create follow  0 , 1 , 0 , 2 , 3 , 2 , 0 , 4 , 5 , 2 , 6 , 1 ,
               0 , 7 , 0 , 8 , 3 , 9 , 10 , 2 , 0 , 11 , 5 , 2 ,
variable x  variable m  variable sum  variable s  variable n  variable r
: s0  sum @ 1+ sum ! ;      : s1  sum @ 3 + sum ! ;     : s2  sum @ 5 + sum ! ;
: s3  sum @ 7 + sum ! ;     : s4  sum @ 11 + sum ! ;    : s5  sum @ 13 + sum ! ;
: s6  sum @ 17 + sum ! ;    : s7  sum @ 19 + sum ! ;    : s8  sum @ 23 + sum ! ;
: s9  sum @ 29 + sum ! ;    : s10  sum @ 31 + sum ! ;   : s11  sum @ 37 + sum !  m @ 1+ m ! ;
create actions  ' s0 , ' s1 , ' s2 , ' s3 , ' s4 , ' s5 , ' s6 , ' s7 , ' s8 , ' s9 , ' s10 , ' s11 ,
: round  0 m !  0 sum !  0 s !  20000 n !
    begin
        x @ 75 * 74 + $ffff and x !
        s @ 2*  x @ 32767 > 1 and +  cells follow + @ s !
        s @ cells actions + @ execute
        n @ 1- n !  n @ 0= until
    m @ .digits space  sum @ $ffff and .digits crlf ;
: main  read-number r !  0 x !  begin round  r @ 1- r !  r @ 0= until ;
main bye
