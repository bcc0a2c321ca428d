-- The step benchmark's work in Lua 5.4, for comparison with the runner's dispatch: 10,000 tables
-- sharing step and draw methods through a metatable; one pass calls every step, applies the same
-- motion arithmetic and calls every draw. Prints nanoseconds per method call and per instance.
local count = 10000
local passes = tonumber(arg and arg[1]) or 200
local work = 0

local Thing = {}
Thing.__index = Thing

function Thing.new(id, x, y)
  return setmetatable({id = id, x = x, y = y, xprevious = x, yprevious = y, hspeed = 0.0, vspeed = 0.0}, Thing)
end
function Thing:step() work = work + (self.id & 1) end
function Thing:draw() work = work + (self.id & 2) end

local things = {}
for i = 0, count - 1 do things[#things + 1] = Thing.new(100001 + i, (i % 640) * 1.0, (i // 640) * 1.0) end

local function calls()
  for i = 1, count do things[i]:step() end
end

local function whole_step()
  for i = 1, count do things[i]:step() end
  for i = 1, count do
    local t = things[i]
    t.xprevious, t.yprevious = t.x, t.y
    t.x, t.y = t.x + t.hspeed, t.y + t.vspeed
  end
  for i = 1, count do things[i]:draw() end
end

-- The best of five timed runs of the given number of passes, in nanoseconds per pass.
local function best(f)
  local fastest = math.huge
  for _ = 1, 5 do
    local start = os.clock()
    for _ = 1, passes do f() end
    fastest = math.min(fastest, (os.clock() - start) / passes * 1e9)
  end
  return fastest
end

local per_call = best(calls) / count
local per_instance = best(whole_step) / count
print(string.format("lua %s: method call %.1f ns; whole step %.1f ns per instance (work %d)",
                    _VERSION, per_call, per_instance, work))
