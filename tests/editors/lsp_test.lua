-- misfix --lsp driven by Neovim's own language server client, headless.
--
-- Run by run_neovim as
--   nvim --headless --clean -c "luafile lsp_test.lua"
-- with MISFIX (the program), DICTIONARY (the word list) and LETTER (a copy
-- of the sample letter) in the environment.  Prints what it checks and
-- quits with status 0 when every check holds, 1 otherwise.

local failures = 0

local function say(text)
  io.stdout:write(text .. "\n")
end

local function expect(what, got, wanted)
  if vim.deep_equal(got, wanted) then
    say("ok: " .. what)
  else
    failures = failures + 1
    say("FAILED: " .. what .. "\n  got:    " .. vim.inspect(got) .. "\n  wanted: " .. vim.inspect(wanted))
  end
end

-- Each diagnostic as "LINE:START-END WORD", 0-based as the protocol counts.
local function spans(buf)
  local out = {}
  local diagnostics = vim.diagnostic.get(buf)
  table.sort(diagnostics, function(a, b)
    return a.lnum < b.lnum or (a.lnum == b.lnum and a.col < b.col)
  end)
  for _, d in ipairs(diagnostics) do
    local line = vim.api.nvim_buf_get_lines(buf, d.lnum, d.lnum + 1, false)[1]
    table.insert(out, string.format("%d:%d-%d %s", d.lnum, d.col, d.end_col, line:sub(d.col + 1, d.end_col)))
  end
  return out
end

-- Waits, with a generous limit against a hang, until `done` holds.
local function wait_for(what, done)
  if not vim.wait(60000, done, 10) then say("timed out waiting for " .. what) end
end

-- Any error in the checks ends the run too, rather than leaving Neovim
-- waiting.
local function main()
  vim.cmd("edit " .. vim.fn.fnameescape(os.getenv("LETTER")))
  local buf = vim.api.nvim_get_current_buf()
  local client_id = vim.lsp.start_client({
    name = "misfix",
    cmd = { os.getenv("MISFIX"), "--lsp", "--no-personal", "-d", os.getenv("DICTIONARY") },
    root_dir = vim.fn.getcwd(),
  })
  vim.lsp.buf_attach_client(buf, client_id)

  wait_for("six diagnostics", function() return #vim.diagnostic.get(buf) == 6 end)
  expect("the letter's six misspellings at their ranges", spans(buf), {
    "2:52-60 recieved", "7:14-22 seperate", "9:66-76 definately", "13:18-28 accomodate",
    "17:5-13 Quennell", "19:16-22 untill",
  })
  local d = vim.diagnostic.get(buf)[1]
  expect("a diagnostic's source and severity", { d.source, d.severity },
         { "misfix", vim.diagnostic.severity.INFO })

  -- The first code action on "recieved", applied.
  local params = {
    textDocument = { uri = vim.uri_from_bufnr(buf) },
    range = { start = { line = 2, character = 55 }, ["end"] = { line = 2, character = 55 } },
    context = { diagnostics = {} },
  }
  local answers = vim.lsp.buf_request_sync(buf, "textDocument/codeAction", params, 60000) or {}
  local actions = (answers[client_id] or {}).result or {}
  expect("the first code action", actions[1] and actions[1].title, "Replace with received")
  if actions[1] then vim.lsp.util.apply_workspace_edit(actions[1].edit, "utf-16") end
  expect("the word corrected", vim.api.nvim_buf_get_lines(buf, 2, 3, false)[1],
         "Thank you for your letter of the fourth of March. I received it on Monday,")
  wait_for("five diagnostics", function() return #vim.diagnostic.get(buf) == 5 end)
  expect("its diagnostic gone", spans(buf)[1], "7:14-22 seperate")

  -- An edit that introduces a misspelling.
  vim.api.nvim_buf_set_text(buf, 3, 0, 3, 8, { "togther" })
  wait_for("a new diagnostic", function() return #vim.diagnostic.get(buf) == 6 end)
  expect("the new misspelling found", spans(buf)[1], "3:0-7 togther")
  expect("the others where they were", #spans(buf), 6)

  vim.lsp.stop_client(client_id)
  wait_for("the server to end", function() return vim.lsp.get_client_by_id(client_id) == nil end)
end

local ran, trouble = pcall(main)
if not ran then
  say("FAILED: " .. tostring(trouble))
  failures = failures + 1
end
if failures == 0 then vim.cmd("qall!") else vim.cmd("cquit 1") end
