-- Neovim as a real client of pellith-lsp, set up by editors/nvim/pellith.lua
-- as a user sets it up: opens the program, waits for the diagnostics, asks
-- for a hover and the semantic tokens, jumps from a jump to its label, and
-- writes what it got as JSON for neovim.test.mjs.
local out = {}
vim.g.pellith_lsp = os.getenv('PELLITH_LSP')
dofile(os.getenv('PELLITH_EDITORS') .. '/nvim/pellith.lua')
vim.cmd('filetype on')
vim.cmd('syntax on')
vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('PELLITH_TEST_FILE')))
local buf = vim.api.nvim_get_current_buf()
out.filetype = vim.bo.filetype
out.syntax = vim.fn.synIDattr(vim.fn.synID(2, 2, 1), 'name')

vim.wait(20000, function() return #vim.diagnostic.get(buf) > 0 end, 20)
out.diagnostics = {}
for _, d in ipairs(vim.diagnostic.get(buf)) do
  table.insert(out.diagnostics,
    { lnum = d.lnum, col = d.col, end_col = d.end_col, severity = d.severity, message = d.message })
end

local uri = vim.uri_from_bufnr(buf)
local function ask(method, params)
  for _, reply in pairs(vim.lsp.buf_request_sync(buf, method, params, 10000) or {}) do
    return reply.result
  end
end
out.hover = ask('textDocument/hover', { textDocument = { uri = uri }, position = { line = 0, character = 0 } })
out.tokens = ask('textDocument/semanticTokens/full', { textDocument = { uri = uri } })

-- The jump on line 2, after the Japanese string: its byte column in the buffer.
local line2 = vim.api.nvim_buf_get_lines(buf, 1, 2, false)[1]
vim.api.nvim_win_set_cursor(0, { 2, line2:find(']', 1, true) - 1 })
vim.lsp.buf.definition()
vim.wait(10000, function() return vim.api.nvim_win_get_cursor(0)[1] == 1 end, 20)
out.cursor = vim.api.nvim_win_get_cursor(0)

vim.fn.writefile({ vim.fn.json_encode(out) }, os.getenv('PELLITH_RESULT'))
vim.cmd('qall!')
