\ Multiply and rounded divide. The divisors are odd, so (a + d/2) / d is a / d
\ rounded to the nearest integer.
require suite.fs
variable x  variable s  variable t  variable u  variable idx  variable r
: round  0 s !  0 t !  0 u !  1 idx !
    begin
        x @ 75 * 74 + $ffff and x !
        s @  x @ 3 + 7 /  + $ffff and s !
        t @  x @ 3 * $ffff and 5 + 11 /  + $ffff and t !
        u @  x @ idx @ + idx @ 2* 1+ /  + $ffff and u !
        idx @ 1+ idx !  idx @ 1000 >= until
    s @ .digits space  t @ .digits space  u @ .digits space  x @ .digits crlf ;
: main  read-number r !  0 x !  begin round  r @ 1- r !  r @ 0= until ;
main bye
