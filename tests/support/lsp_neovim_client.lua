-- Neovim's own client on zandrell --lsp (program_editor_clients_test): the server started
-- and attached, the error waited for, a completion asked, the fix saved; the results as JSON
-- in $RESULT.
local out = {}
local ok, err = pcall(function()
  local id = vim.lsp.start_client({cmd = {os.getenv('ZANDRELL'), '--lsp'}, name = 'zandrell',
                                   root_dir = os.getenv('FOLDER')})
  vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('SOURCE')))
  local buf = vim.api.nvim_get_current_buf()
  vim.lsp.buf_attach_client(buf, id)
  vim.wait(60000, function() return #vim.diagnostic.get(buf) > 0 end, 20)
  local d = vim.diagnostic.get(buf)[1]
  if d then out.diagnostic = {lnum = d.lnum, col = d.col, message = d.message} end
  local client = vim.lsp.get_client_by_id(id)
  vim.wait(60000, function()
    local reply = client.request_sync('textDocument/completion',
      {textDocument = {uri = vim.uri_from_bufnr(buf)}, position = {line = 1, character = 0}},
      10000, buf)
    for _, item in ipairs(((reply or {}).result or {}).items or {}) do
      if item.label == 'Graphics3D' then out.completion = item.detail return true end
    end
    return false
  end, 50)
  local compiler = os.getenv('COMPILER')
  local f = io.open(compiler .. '.stdout', 'w') f:write('Compiling...\n') f:close()
  f = io.open(compiler .. '.status', 'w') f:write('0') f:close()
  vim.api.nvim_buf_set_lines(buf, 2, 3, false, {'Print (3)'})
  vim.cmd('silent write')
  out.cleared = vim.wait(60000, function() return #vim.diagnostic.get(buf) == 0 end, 20)
end)
if not ok then out.error = tostring(err) end
local f = io.open(os.getenv('RESULT'), 'w')
f:write(vim.fn.json_encode(out))
f:close()
vim.cmd('qa!')
