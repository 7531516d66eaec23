\ The loop of loop.pel in Forth: 1000 times an inner loop of 60,000 steps.
variable a
variable b
: inner 0 a ! begin a @ 1+ a ! a @ 60000 < 0= until ;
: outer 0 b ! begin inner b @ 1+ b ! b @ 1000 < 0= until ;
outer bye
