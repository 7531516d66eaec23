\ Heavy number output: R rounds of 1000 lines of i and i * i mod 65536.
require suite.fs
variable idx  variable r
: round  0 idx !
    begin idx @ .digits space  idx @ dup * $ffff and .digits crlf  idx @ 1+ idx !  idx @ 1000 >= until ;
: main  read-number r !  begin round  r @ 1- r !  r @ 0= until ;
main bye
