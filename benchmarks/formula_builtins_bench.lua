-- The work of formula_builtins_bench in Lua, for comparing speeds on one machine:
--   lua5.4 benchmarks/formula_builtins_bench.lua
-- Each case is timed over enough iterations to take about a second; prints ns per iteration.

local function time(name, iterations, work)
  work() -- warm up
  local start = os.clock()
  for _ = 1, iterations do
    work()
  end
  local elapsed = os.clock() - start
  print(string.format("%-24s %12.1f ns", name, elapsed * 1e9 / iterations))
end

local item = { x = 0 }
local items = {}
for i = 1, 1000 do
  items[i] = item
end
local vars = { items = items }

-- map(items, 'obj', 0): a new list of one value per element, the element bound to a name.
local function map_named(list, fn)
  local result = {}
  for index = 1, #list do
    result[index] = fn(list[index], index - 1)
  end
  return result
end

time("map_function", 20000, function()
  return map_named(vars.items, function(obj, index) return 0 end)
end)

-- The same without a function call per element: the least work Lua can do for it.
time("map_function inline", 20000, function()
  local list = vars.items
  local result = {}
  for index = 1, #list do
    result[index] = 0
  end
  return result
end)

-- map(items, x): the element's own x.
time("map_element", 20000, function()
  return map_named(vars.items, function(obj) return obj.x end)
end)

-- "formula array" and "formula array_str": a list value of constants.
time("formula array", 10000000, function()
  return { 4, 5, 8, 12, 17, 0, 19 }
end)

time("formula array_str", 10000000, function()
  return { "stand", "walk", "run", "jump" }
end)
