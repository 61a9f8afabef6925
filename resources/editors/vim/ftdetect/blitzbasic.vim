" Blitz BASIC sources (*.bb) for vim and Neovim, unless the file is a BitBake recipe: one in a
" layer (a folder above it holds conf/layer.conf), or one that starts as a recipe does.
autocmd BufNewFile,BufRead *.bb call s:BlitzBasicOrBitbake(expand('<afile>:p'))

function! s:InBitbakeLayer(path) abort
  let folder = fnamemodify(a:path, ':h')
  while 1
    if filereadable(folder . '/conf/layer.conf')
      return 1
    endif
    let parent = fnamemodify(folder, ':h')
    if parent ==# folder
      return 0
    endif
    let folder = parent
  endwhile
endfunction

" The first line that is not blank decides: Blitz never starts one with '#', a recipe's
" comment header does.
function! s:StartsAsRecipe() abort
  for line in getline(1, 50)
    if line =~# '^\s*$'
      continue
    endif
    return line =~# '^#'
          \ || line =~# '^\%(inherit\|require\|include\)\s\+[^" \t]'
          \ || line =~# '^\%(SUMMARY\|DESCRIPTION\|LICENSE\|HOMEPAGE\|LIC_FILES_CHKSUM\|SRC_URI\|SECTION\|DEPENDS\|PV\|PR\)\s*[?:+.]\?=\s*"'
  endfor
  return 0
endfunction

function! s:BlitzBasicOrBitbake(path) abort
  " A type the user or a modeline chose stays.
  if &filetype !=# '' && &filetype !=# 'bitbake'
    return
  endif
  " Setting the filetype loads its syntax and plugin, even when it has not changed.
  let wanted = s:InBitbakeLayer(a:path) || s:StartsAsRecipe() ? 'bitbake' : 'blitzbasic'
  if &filetype !=# wanted
    let &l:filetype = wanted
  endif
endfunction
