" Vim syntax file
" Language:    Pellith
" Filenames:   *.pel
"
" Pellith read as pellith reads it, from the top: a double quote opens a
" string up to the next one, over line ends; "(" opens a comment up to the
" first ")" outside the strings it holds (a string in a comment is written
" out when the program runs, so it is a string here too); "[" takes the next
" byte as its label, a line end included; every other command is one byte.

if exists('b:current_syntax')
  finish
endif

" A string or comment may begin anywhere above: read from the top.
syntax sync fromstart

syntax match pellithCommand /[?+\-*/<>=&|^!@;.\\]/
syntax match pellithLetter /[A-Za-z]/
syntax match pellithNumber /[#0-9]/
syntax match pellithJump /]/
syntax match pellithEnd /}/
syntax match pellithLabel /\[\_./
syntax region pellithString start=/"/ end=/"/
syntax region pellithComment start=/(/ end=/)/ contains=pellithCommentString
syntax region pellithCommentString start=/"/ end=/"/ contained

highlight default link pellithCommand Operator
highlight default link pellithLetter Identifier
highlight default link pellithNumber Number
highlight default link pellithJump Conditional
highlight default link pellithEnd Statement
highlight default link pellithLabel Label
highlight default link pellithString String
highlight default link pellithCommentString String
highlight default link pellithComment Comment

let b:current_syntax = 'pellith'
