-- Pellith in Neovim (0.7 and later): *.pel files with the syntax of
-- pellith's Vim files, and pellith-lsp in the built-in client. In init.lua:
--
--   dofile('/usr/share/pellith/pellith.lua')
--
-- vim.g.pellith_lsp names the server (default: pellith-lsp on the PATH);
-- vim.g.pellith_vim_files the folder of the Vim files (default: the one
-- beside this file: editors/vim in the source tree, /usr/share/pellith/vim
-- where the package installed it).

local here = debug.getinfo(1, 'S').source:match('^@(.*)/[^/]*$') or '.'
local vim_files = vim.g.pellith_vim_files
if not vim_files then
  vim_files = here .. '/vim'
  if vim.fn.isdirectory(vim_files) == 0 then
    vim_files = here .. '/../vim'
  end
end
vim.opt.runtimepath:append(vim_files)
-- File types already detected (filetype on came first): read the rule now.
if vim.g.did_load_filetypes then
  vim.cmd('source ' .. vim.fn.fnameescape(vim_files .. '/ftdetect/pellith.vim'))
end

local client_id
vim.api.nvim_create_autocmd('FileType', {
  pattern = 'pellith',
  callback = function(args)
    if not client_id or vim.lsp.get_client_by_id(client_id) == nil then
      client_id = vim.lsp.start_client({
        name = 'pellith-lsp',
        cmd = { vim.g.pellith_lsp or 'pellith-lsp' },
        root_dir = vim.fn.getcwd(),
      })
    end
    if client_id then
      vim.lsp.buf_attach_client(args.buf, client_id)
    end
  end,
})
