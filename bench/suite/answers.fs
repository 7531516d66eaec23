\ Many number answers: R rounds of 1000 numbers read from standard input.
require suite.fs
variable s  variable l  variable n  variable v  variable r
: round  0 s !  0 l !  1000 n !
    begin
        read-number v !  s @ v @ + $ffff and s !  v @ l @ > if v @ l ! then
        n @ 1- n !  n @ 0= until
    s @ .digits space  l @ .digits crlf ;
: main  read-number r !  begin round  r @ 1- r !  r @ 0= until ;
main bye
