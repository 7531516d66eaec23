\ Insertion sort of 900 numbers in the cells 100 to 999, R times.
require suite.fs
create mem 1025 cells allot
variable x  variable idx  variable pos  variable v  variable sum  variable r
: sort
    r @ x !  0 idx !
    begin x @ 75 * 74 + $ffff and x !  x @  idx @ 100 + cells mem + !  idx @ 1+ idx !  idx @ 900 >= until
    1 idx !
    begin
        idx @ 100 + cells mem + @ v !  idx @ pos !
        begin pos @ 0> if pos @ 99 + cells mem + @  v @ > else false then while
            pos @ 99 + cells mem + @  pos @ 100 + cells mem + !  pos @ 1- pos !
        repeat
        v @  pos @ 100 + cells mem + !
        idx @ 1+ idx !  idx @ 900 >= until ;
: checksum  0 sum !  1 idx !
    begin sum @  idx @ 99 + cells mem + @ idx @ * +  $ffff and sum !  idx @ 1+ idx !  idx @ 901 >= until ;
: main  read-number r !  begin sort  r @ 1- r !  r @ 0= until  checksum
    100 cells mem + @ .digits space  550 cells mem + @ .digits space
    999 cells mem + @ .digits space  sum @ .digits crlf ;
main bye
