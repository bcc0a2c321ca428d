#include "tests/game/game_harness.h"

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/services.h"
#include "engine/core/math_builtins.h"
#include "engine/core/variable_access.h"
#include "engine/platform/input.h"
#include "game_vars.h"
#include "engine/world/instance.h"
#include "engine/world/main_loop.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "engine/world/runner.h"
#include "engine/world/world_services.h"
#include "game/game_descriptor.h"

namespace {

GameHarness* g_current = nullptr;
constexpr int32_t kFixedSeed = 12345;

void Descriptor(GameCodeDescriptor* descriptor) {
  Game_GetCodeDescriptor(descriptor);
  Game_InstallIndexCheck();
}

}  // namespace

// Whose turn it is: the game (running steps) or the script (looking at the world between them).
struct GameHarness::Shared {
  std::mutex mutex;
  std::condition_variable turn;
  bool gameTurn = true;
  bool scriptDone = false;
  std::function<bool()> predicate;  // the running request; empty: hand over after this step
  int stepsLeft = 0;
  bool satisfied = false;
};

GameHarness::GameHarness() : shared_(new Shared) {
  char pattern[] = "/tmp/holdout-game-XXXXXX";
  root_ = mkdtemp(pattern);
  saveArea_ = root_ / "data";
  std::filesystem::create_directories(saveArea_);
}

GameHarness::~GameHarness() {
  delete shared_;
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void GameHarness::FrameHook() {
  GameHarness& h = *g_current;
  Shared& s = *h.shared_;
  MainLoop().framePacing = false;
  ++h.steps_;
  h.ReleaseAfterStep();
  std::unique_lock lock(s.mutex);
  if (s.scriptDone) return;
  if (s.predicate) {
    if (s.predicate()) {
      s.satisfied = true;
    } else if (--s.stepsLeft > 0) {
      return;
    }
  }
  s.predicate = nullptr;
  s.gameTurn = false;
  s.turn.notify_all();
  s.turn.wait(lock, [&] { return s.gameTurn || s.scriptDone; });
  if (s.scriptDone) WorldService().Game_End();
}

bool GameHarness::RunUntil(const std::function<bool()>& predicate, int maxSteps) {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  if (ended_ || maxSteps <= 0) return false;
  s.predicate = predicate;
  s.stepsLeft = maxSteps;
  s.satisfied = false;
  s.gameTurn = true;
  s.turn.notify_all();
  s.turn.wait(lock, [&] { return !s.gameTurn; });
  return s.satisfied;
}

int GameHarness::Run(const std::function<void(GameHarness&)>& script, const std::vector<std::string>& arguments) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  setenv("XDG_DATA_HOME", saveArea_.c_str(), 1);
  Math_SetRandomizeSeedForTests(kFixedSeed);
  g_current = this;
  MainLoop_SetFrameHook(&GameHarness::FrameHook);

  Shared& s = *shared_;
  std::thread scriptThread([&] {
    {
      std::unique_lock lock(s.mutex);
      s.turn.wait(lock, [&] { return !s.gameTurn; });
    }
    if (!ended_) script(*this);
    std::lock_guard lock(s.mutex);
    s.scriptDone = true;
    s.gameTurn = true;
    s.turn.notify_all();
  });

  std::vector<std::string> args = {"holdout", "-noerrors", "-debugoutput", (root_ / "console.txt").string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  App_RegisterServices();
  const int code = RunnerMain(int(argv.size()), argv.data(), Descriptor);

  {
    std::lock_guard lock(s.mutex);
    ended_ = true;
    s.gameTurn = false;
    s.turn.notify_all();
  }
  scriptThread.join();
  MainLoop_SetFrameHook(nullptr);
  Math_SetRandomizeSeedForTests(std::nullopt);
  g_current = nullptr;
  return code;
}

void GameHarness::KeyDown(int vk) { IO_OnKeyDown(vk, false); }
void GameHarness::KeyUp(int vk) { IO_OnKeyUp(vk); }
void GameHarness::Key(int vk) {
  IO_OnKeyDown(vk, false);
  keysToRelease_.push_back(vk);
}
void GameHarness::Click(int x, int y, int button) {
  IO_OnMouseMove(x, y);
  IO_OnMouseButtonDown(button, x, y);
  buttonsToRelease_.push_back({button, x, y});
}

void GameHarness::ReleaseAfterStep() {
  for (int vk : keysToRelease_) IO_OnKeyUp(vk);
  for (const auto& [button, x, y] : buttonsToRelease_) IO_OnMouseButtonUp(button, x, y);
  keysToRelease_.clear();
  buttonsToRelease_.clear();
}

Value GameHarness::Var(CInstance* instance, int slot) const {
  Value out = Value::MakeUndefined();
  if (slot >= 0 && slot < var::kCount) Variable_GetValue(instance, GameVariableReferences[slot]->id, kArrayWholeValue, &out);
  return out;
}

Value GameHarness::Global(int slot) const {
  Value out = Value::MakeUndefined();
  if (slot >= 0 && slot < var::kCount) Variable_GetGlobal(GameVariableReferences[slot]->id, kArrayWholeValue, &out);
  return out;
}

int32_t GameHarness::Room() const { return Room_GetCurrent() ? MainLoop().currentRoomIndex : -1; }

std::vector<CInstance*> GameHarness::Instances(int32_t object) const {
  std::vector<CInstance*> found;
  CObject* o = Object_Lookup(object);
  if (!o) return found;
  for (auto* n = o->instancesRecursive.Head(); n; n = n->next) found.push_back(n->item);
  return found;
}

std::string GameHarness::Console() const {
  std::ifstream in(root_ / "console.txt");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
