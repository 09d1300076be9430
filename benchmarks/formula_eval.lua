-- The evaluation that formula_bench's BM_formula_evaluate_slots measures, in Lua 5.4: the same
-- expression compiled once into a function over table fields, called again and again.
-- Run by hand: lua5.4 benchmarks/formula_eval.lua  (Lua is never needed to build or test.)
local f = load("local t = ... return t.x*2 + t.y - 3")
local t = {x = 5, y = 7}
local n = 20000000

local function time(body)
  local best = math.huge
  for _ = 1, 5 do
    local start = os.clock()
    body()
    best = math.min(best, os.clock() - start)
  end
  return best
end

local sum = 0
local calls = time(function() for _ = 1, n do sum = sum + f(t) end end)
local loop = time(function() for _ = 1, n do sum = sum + 14 end end)
print(string.format("lua call of x*2 + y - 3: %.1f ns (loop alone %.1f ns)",
                    calls / n * 1e9, loop / n * 1e9))
