-- The interpreter benchmark's work in Lua 5.4, for comparison: fib by calls, an arithmetic loop on
-- locals, string building and an array loop, each as interpreter_bench.cpp runs it. Prints one
-- line per work, "name nanoseconds-per-run", the best of a few timed batches.
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

local function arithmetic()
  local s, i = 0, 0
  while i < 100000 do
    s = s + i * 2
    i = i + 1
  end
  return s
end

local function strings()
  local s = ""
  local i = 0
  while i < 1000 do
    s = s .. "ab"
    i = i + 1
  end
  return s
end

local function arrays()
  local a = {}
  local i = 0
  while i < 10000 do
    a[i] = i
    i = i + 1
  end
  local s = 0
  i = 0
  while i < 10000 do
    s = s + a[i]
    i = i + 1
  end
  return s
end

local function time(name, f, runs)
  local best = math.huge
  for _ = 1, 5 do
    local start = os.clock()
    for _ = 1, runs do f() end
    local each = (os.clock() - start) / runs
    if each < best then best = each end
  end
  print(string.format("%s %.1f", name, best * 1e9))
end

local works = {fib = function() return fib(20) end, arithmetic = arithmetic, strings = strings, arrays = arrays}

-- "count NAME RUNS": only runs the work, for an instruction counter outside (the program with
-- RUNS 0 gives the counter its fixed cost).
if arg[1] == "count" then
  local f, runs = works[arg[2]], tonumber(arg[3]) or 0
  for _ = 1, runs do f() end
  return
end

time("fib", works.fib, 20)
time("arithmetic", arithmetic, 20)
time("strings", strings, 200)
time("arrays", arrays, 20)
