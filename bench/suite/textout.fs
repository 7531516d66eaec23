\ Heavy string and character output: R rounds of 26 lines.
require suite.fs
variable idx  variable c  variable r
: round  0 idx !
    begin
        ." The quick brown fox jumps over the lazy dog: "
        [char] a c !  begin c @ emit  c @ 1+ c !  c @ 123 >= until
        [char] - emit  idx @ 65 + emit crlf
        idx @ 1+ idx !  idx @ 26 >= until ;
: main  read-number r !  begin round  r @ 1- r !  r @ 0= until ;
main bye
