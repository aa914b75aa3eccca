-- The loops of the language comparison in Lua 5.4; prints the loop's time in milliseconds and
-- its result, which must be the QEL loop's.
--   lua5.4 loops.lua NAME
local N = 1000000

local function twice(p) return p * 2 end

local loops = {}

function loops.integer()
  local s = 0
  for i = 0, N - 1 do s = s + i // 1000 * 3 - i // 2000 end
  return s
end

function loops.real()
  local x = 0.0
  for i = 0, N - 1 do x = x + i * 0.5 / 4.0 end
  return x
end

function loops.text()
  local c = 0
  local a, b = "ABC", "DEF"
  for _ = 0, N - 1 do
    local t = a .. b
    if t == "ABCDEF" then c = c + 1 end
  end
  return c
end

function loops.array()
  local a = {}
  for k = 0, 99 do a[k] = 0 end
  for i = 0, N - 1 do
    local j = i - i // 100 * 100
    a[j] = a[j] + 1
  end
  return a[0]
end

function loops.call()
  local s = 0
  for _ = 0, N - 1 do s = s + twice(1) end
  return s
end

function loops.fornext()
  local s = 0
  for i = 1, 1000 do
    for j = 1, 1000 do
      local k = i + j
      if k % 3 == 0 then
        s = s + 1
      elseif k % 3 == 1 then
        s = s + 2
      else
        s = s + 3
      end
    end
  end
  return s
end

function loops.select()
  local s = 0
  for i = 1, N do
    local k = i % 7
    if k == 0 then s = s + 1
    elseif k == 1 then s = s + 3
    elseif k == 2 then s = s + 5
    elseif k == 3 then s = s - 2
    elseif k == 4 then s = s + 4
    else s = s + 6 end
  end
  return s
end

function loops.bubble()
  local n, v, a = 1500, 1, {}
  for i = 1, n do
    v = (v * 1103 + 12345) % 65536
    a[i] = v % 1000
  end
  for i = 1, n - 1 do
    for j = 1, n - i do
      if a[j] > a[j + 1] then a[j], a[j + 1] = a[j + 1], a[j] end
    end
  end
  local s = 0
  for i = 1, n do s = s + a[i] * i end
  return s
end

local function shape(p)
  local q = p * 3
  q = q - p // 2
  if q > 1000 then q = q - 1000 end
  return q + 1
end

function loops.funcbody()
  local s = 0
  for i = 0, N - 1 do s = s + shape(i % 1000) end
  return s
end

local function fib(p)
  if p < 2 then return p end
  return fib(p - 1) + fib(p - 2)
end

function loops.fibonacci() return fib(25) end

local function shaped(p)
  local q = p * 3
  q = q - p // 2
  if q > 1000 then q = q - 1000 end
  return q
end

function loops.funcret()
  local s = 0
  for i = 0, N - 1 do s = s + shaped(i % 1000) end
  return s
end

local function down(p)
  if p == 0 then return 0 end
  return down(p - 1) + 1
end

function loops.recursion()
  local s = 0
  for _ = 1, 40000 do s = s + down(25) end
  return s
end

function loops.textbuild()
  local u = "abcd"
  for _ = 1, 10 do u = u .. u end
  u = u:sub(1, 4000)
  local c = 0
  for _ = 1, 200 do
    local t = ""
    for _ = 1, 1000 do t = t .. "abcd" end
    if t == u then c = c + 1 end
  end
  return c
end

function loops.gosub()
  local s, i = 0, 0
  local function bump() s = s + i // 1000 end
  while i < N do
    bump()
    i = i + 1
  end
  return s
end

function loops.incdec()
  local s, i = 0, 0
  while i < N do
    i = i + 1
    s = s + 1
    s = s + 1
    s = s - 1
  end
  return s
end

-- Texts kept at the field's width of 12, as the QEL loop keeps them.
local function width12(t) return (t .. string.rep(" ", 12)):sub(1, 12) end

function loops.textcmd()
  local c = 0
  for _ = 1, 200000 do
    local t = width12("abc def")
    t = t:upper()
    local body = t:match("^(.-) *$")
    t = width12(string.rep(" ", 12 - #body) .. body)
    t = width12(t:match("^ *(.*)$"))
    t = t:sub(1, 4) .. "xyz" .. t:sub(8)
    t = width12(t:sub(3))
    if t:match("^(.-) *$") == "C xyz" then c = c + 1 end
  end
  return c
end

function loops.report()
  local v, qty, price, cat = 7, {}, {}, {}
  for k = 1, 1000 do
    v = (v * 1103 + 12345) % 65536
    qty[k] = v % 20 + 1
    price[k] = v // 7 + 99
    cat[k] = v % 4 + 1
  end
  local g, h = 0, 0
  for _ = 1, 500 do
    g = 0
    local sub = {0, 0, 0, 0}
    for k = 1, 1000 do
      local total = qty[k] * price[k]
      if total > 50000 then
        total = total - total // 20
        h = h + 1
      end
      local c = cat[k]
      if c == 1 then sub[1] = sub[1] + total
      elseif c == 2 then sub[2] = sub[2] + total
      elseif c == 3 then sub[3] = sub[3] + total
      else sub[4] = sub[4] + total end
    end
    for i = 1, 4 do g = g + sub[i] end
  end
  return g // 100 + h
end

function loops.strbuild()
  local w = {"alpha", "beta", "gamma", "delta", "eps", "zeta", "eta", "theta", "iota", "kappa"}
  local c = 0
  for i = 1, 100000 do
    local l = ""
    for j = 1, 10 do l = l .. w[(i + j) % 10 + 1] .. "," end
    if l:find("alpha,beta", 1, true) then c = c + 1 end
  end
  return c
end

local start = os.clock()
local result = loops[arg[1]]()
print(string.format("%.1f %s", (os.clock() - start) * 1000, tostring(result)))
