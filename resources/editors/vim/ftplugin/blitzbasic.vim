" Blitz BASIC: comments start with ';', and :make checks the file with the user's compiler.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

setlocal comments=:; commentstring=;\ %s
setlocal makeprg=zandrell\ --check\ %:S
let b:undo_ftplugin = 'setlocal comments< commentstring< makeprg<'
