\ Words shared by the suite's Forth programs.

\ The number on the next line of standard input.
: read-number ( -- u )  pad 80 stdin read-line throw drop  pad swap s>number? drop d>s ;
\ A number's digits alone, and the line end pellith writes.
: .digits ( u -- )  0 u.r ;
: crlf ( -- )  13 emit 10 emit ;
