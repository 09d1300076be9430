-- The evaluations of expression_bench in Lua: each case is the same expression compiled once into a
-- function over a table holding x = 5, y = 7, kind = 'heart' and 50 items, then called again and
-- again. Each checks that it
-- computes the value the formula gives. Runs under Lua 5.4 and LuaJIT (luajit -joff for its
-- interpreter alone); Lua is never needed to build or test:
--   lua5.4 benchmarks/expression_bench.lua [repetitions]
-- Prints one line per case: its name and the median time of one call in nanoseconds.

local cases = {
  {"slot_integer_nodes", 14, "return function(t) return t.x*2 + t.y - 3 end"},
  {"name_integer_nodes", 14, "return function(t) return t.x*2 + t.y - 3 end"},
  {"user_function", 14, [[
    local function f(a, b) return a*2 + b - 3 end
    return function(t) return f(t.x, t.y) end]]},
  {"recursive_function", 6765, [[
    local function fib(n) if n < 2 then return n end return fib(n-1) + fib(n-2) end
    return function(t) return fib(t.x*4) end]]},
  {"where_clause", 20, "return function(t) local a = t.x*2 return a + a end"},
  {"where_two_bindings", 42, [[
    return function(t) local a, b = t.x + 1, t.y - 1 return a*b + a end]]},
  {"string_building", "hero_5_7", "return function(t) return 'hero_' .. t.x .. '_' .. t.y end"},
  {"list_member", 2, "return function(t) return #{t.x, t.y} end"},
  {"string_if_chain", 5, [[
    return function(t)
      if t.kind == 'coin' then return 10 elseif t.kind == 'gem' then return 50
      elseif t.kind == 'key' then return 100 elseif t.kind == 'heart' then return 5 end
      return 0
    end]]},
  {"string_switch", 5, [[
    return function(t)
      local k = t.kind
      if k == 'coin' then return 10 elseif k == 'gem' then return 50
      elseif k == 'key' then return 100 elseif k == 'heart' then return 5 end
      return 0
    end]]},
  {"filter_on_field", 13, [[
    return function(t)
      local kept = {}
      for _, it in ipairs(t.items) do
        if it.kind == 'coin' then kept[#kept + 1] = it end
      end
      return #kept
    end]]},
}

local repetitions = tonumber(arg and arg[1]) or 7
local only = arg and arg[2]
local kinds = {'coin', 'gem', 'key', 'heart'}
local items = {}
for i = 0, 49 do items[i + 1] = {kind = kinds[i % 4 + 1], value = i} end
local vars = {x = 5, y = 7, kind = 'heart', items = items}

-- Seconds for n calls.
local function run(f, n)
  local start = os.clock()
  for _ = 1, n do f(vars) end
  return os.clock() - start
end

for _, case in ipairs(cases) do
  local name, expected, source = case[1], case[2], case[3]
  if not only or only == name then
    local f = assert(load(source))()
    assert(f(vars) == expected, name .. " computes " .. tostring(f(vars)))
    -- Enough calls for about a fifth of a second.
    local n = 1000
    while run(f, n) < 0.2 do n = n * 2 end
    local times = {}
    for i = 1, repetitions do times[i] = run(f, n) / n * 1e9 end
    table.sort(times)
    print(string.format("%s %.2f", name, times[math.floor((repetitions + 1) / 2)]))
  end
end
