-- The loops of the language comparison in Lua 5.4; prints the loop's time in milliseconds.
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
  for i = 0, N - 1 do x = x + i * 0.5 / 3.0 end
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

local start = os.clock()
loops[arg[1]]()
print(string.format("%.1f", (os.clock() - start) * 1000))
