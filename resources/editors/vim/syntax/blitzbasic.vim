" Vim syntax file (vim and Neovim)
" Language: Blitz BASIC (Blitz2D, Blitz3D, BlitzPlus)
" The language's own keywords only: the compiler's commands come from the language server
" (zandrell --lsp).
if exists('b:current_syntax')
  finish
endif

syn case ignore
syn keyword blitzStatement After Array Before Case Const Data Default Delete Dim Each Else
      \ ElseIf End EndIf Exit Field First For Forever Function Global Gosub Goto If Include
      \ Insert Last Local New Next Read Repeat Restore Return Select Step Stop Then To Type
      \ Until Wend While
syn keyword blitzOperator Abs And Mod Not Or Sar Sgn Shl Shr Xor
syn keyword blitzConversion Float Handle Int Object Str
syn keyword blitzConstant False Null Pi True

syn match blitzNumber '\<\d\+\>'
syn match blitzNumber '\<\d\+\.\d*\%(e[-+]\=\d\+\)\='
syn match blitzNumber '\.\d\+\%(e[-+]\=\d\+\)\=\>'
syn match blitzNumber '\$\x\+\>'
syn match blitzNumber '\%([[:alnum:]_#$%]\)\@<!%[01]\+\>'
syn region blitzString start='"' end='"' oneline
syn keyword blitzTodo contained TODO FIXME XXX
syn match blitzComment ';.*$' contains=blitzTodo
syn match blitzLabel '^\s*\.\h\w*'
syn match blitzFunctionCall '\<\h\w*\ze\s*('
syn match blitzDeclaredName '\%(\<\%(Function\|Type\)\s\+\)\@<=\h\w*'

hi def link blitzStatement Statement
hi def link blitzOperator Operator
hi def link blitzConversion Function
hi def link blitzConstant Constant
hi def link blitzNumber Number
hi def link blitzString String
hi def link blitzTodo Todo
hi def link blitzComment Comment
hi def link blitzLabel Label
hi def link blitzFunctionCall Function
hi def link blitzDeclaredName Function

let b:current_syntax = 'blitzbasic'
