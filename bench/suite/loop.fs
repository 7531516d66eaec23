\ A tight counter loop: R rounds of an inner loop of 60,000 steps.
require suite.fs
variable a  variable b  variable r
: inner  0 a !  begin a @ 1+ a !  a @ 60000 >= until ;
: main  read-number r !  0 b !
    begin inner  b @ 1+ b !  b @ r @ >= until
    b @ .digits crlf  a @ .digits crlf ;
main bye
