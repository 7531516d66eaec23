" Pellith program files. They hold code page 932 (Shift_JIS) bytes: while
" one is read, cp932 is tried after UTF-8, which plain ASCII also is.
autocmd BufNewFile,BufRead *.pel setfiletype pellith
autocmd BufReadPre *.pel if !exists('s:pellith_fencs') | let s:pellith_fencs = &fileencodings | set fileencodings=ucs-bom,utf-8,cp932 | endif
autocmd BufReadPost *.pel if exists('s:pellith_fencs') | let &fileencodings = s:pellith_fencs | unlet s:pellith_fencs | endif
