\ Bit operations and comparisons: the 16-bit xorshift 7, 9, 8.
require suite.fs
variable x  variable l  variable h  variable e  variable idx  variable r
: round  0 l !  0 h !  0 e !  0 idx !
    begin
        x @ dup 7 lshift $ffff and xor x !
        x @ dup 9 rshift xor x !
        x @ dup 8 lshift $ffff and xor x !
        l @  x @ 4096 < - l !  h @  x @ 61439 > - h !  e @  x @ 15 and 0= - e !
        idx @ 1+ idx !  idx @ 10000 >= until
    x @ .digits space  l @ .digits space  h @ .digits space  e @ .digits crlf ;
: main  read-number r !  1 x !  begin round  r @ 1- r !  r @ 0= until ;
main bye
