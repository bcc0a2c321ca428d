// Small helpers of the game's tests: texts and arrays as values, built-in calls on the game's
// thread, and a stand-in for a handler of the code table (to see when and with what it runs).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/function_table.h"
#include "engine/core/value.h"
#include "engine/core/variable_access.h"
#include "engine/platform/dialogs.h"
#include "game/game_descriptor.h"
#include "art_probes.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"

namespace game_test {

inline std::string Text(const GameValue& v) {
  const char* text = Value_GetStringText(&*v);
  return text ? text : "";
}

inline GameValue Str(const std::string& text) { return GameValue(text.c_str()); }

// A two-dimensional array of reals, row by row (rows may differ in length).
inline GameValue Array2D(const std::vector<std::vector<double>>& rows) {
  GameValue array;
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      Value element = Value::MakeReal(rows[r][c]);
      Value_SetArrayElement(&*array, &element, int32_t(r * kArrayRowStride + c));
    }
  return array;
}

// Every in-game hint counted as shown, as if the player had seen them all since the last menu
// visit: for tests that enter a map for what happens on it, so that no hint window freezes it.
inline void MarkHintsSeen(GameHarness& h) { h.SetGlobal(var::tutorial_state, Array2D({std::vector<double>(14, 1)})); }

// The function table's index of a name, searched once per name and game: the search compares the
// name with every script's and built-in's, which a test reading a list of thousands, one built-in
// call an entry, paid thousands of times. Only names found are kept.
inline bool BuiltinIndex(const char* name, int32_t* index) {
  struct Found {
    std::mutex mutex;
    uint64_t run = 0;
    std::unordered_map<std::string, int32_t> indices;
  };
  static Found found;
  std::lock_guard lock(found.mutex);
  if (found.run != GameHarness::RunSerial()) {
    found.indices.clear();
    found.run = GameHarness::RunSerial();
  }
  if (const auto it = found.indices.find(name); it != found.indices.end()) {
    *index = it->second;
    return true;
  }
  if (!Function_Find(name, index)) return false;
  found.indices.emplace(name, *index);
  return true;
}

// Calls a built-in by name, on the thread this runs on (the game's own, inside OnGameThread).
inline GameValue BuiltinHere(const char* name, std::vector<GameValue> arguments = {}, CInstance* self = nullptr) {
  GameValue result;
  int32_t index = -1;
  if (!BuiltinIndex(name, &index)) return result;
  std::vector<Value*> pointers;
  for (GameValue& a : arguments) pointers.push_back(&*a);
  Function_CallByIndex(self, self, *result, int(pointers.size()), index, pointers.data());
  return result;
}

// Calls a built-in by name on the game's thread.
inline GameValue Builtin(GameHarness& h, const char* name, std::vector<GameValue> arguments = {}, CInstance* self = nullptr) {
  GameValue result;
  h.OnGameThread([&] { result = BuiltinHere(name, std::move(arguments), self); });
  return result;
}

// The map's mission-end watcher taken away, for tests that study something else on a map without
// a squad: the watcher would count the squad lost and leave the map 90 steps later. With it go the
// task check of every step and the map's first hint. The mission end's own tests keep it.
inline void WithoutMissionEnd(GameHarness& h) {
  for (CInstance* watcher : h.Instances(res::obj_gameover)) Builtin(h, "instance_destroy", {}, watcher);
}

// Runs steps until the predicate holds or the real-time limit has passed, for what other threads
// do in their own time (audio voices, the stream decoder): the steps of a test run unpaced, so a
// bound by steps says nothing about the time they took. True when the predicate holds. The steps
// are paced meanwhile (a few milliseconds each): what is waited for runs in real time, and a
// game stepping flat out only took a core from the tests beside it.
inline bool RunUntilWithin(GameHarness& h, const std::function<bool()>& predicate, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  h.RunUntil(
      [&] {
        if (predicate()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        return std::chrono::steady_clock::now() >= deadline;
      },
      std::numeric_limits<int>::max());
  return predicate();
}

// A built-in handed to a recorder; the handler it replaced stays here, so that the recorder can
// pass each call on.
struct BuiltinHook {
  const char* name;
  BuiltinHandler recorder;
  BuiltinHandler original = nullptr;
};

// Puts the recorders of the hooks in place of their built-ins while it lives, and the built-ins
// back at the end.
class BuiltinHooks {
 public:
  explicit BuiltinHooks(std::vector<BuiltinHook>& hooks) : hooks_(hooks) {
    for (BuiltinHook& hook : hooks_) {
      int32_t index = -1;
      if (!Function_Find(hook.name, &index)) continue;
      const BuiltinFunction* entry = nullptr;
      int32_t count = 0, flag = 0;
      Function_GetInfo(index, &entry, &hook.original, &count, &flag);
      Function_Replace(hook.name, hook.recorder);
    }
  }
  ~BuiltinHooks() {
    for (BuiltinHook& hook : hooks_)
      if (hook.original) Function_Replace(hook.name, hook.original);
  }
  BuiltinHooks(const BuiltinHooks&) = delete;
  BuiltinHooks& operator=(const BuiltinHooks&) = delete;

 private:
  std::vector<BuiltinHook>& hooks_;
};

// What the console gained since the mark was taken.
struct ConsoleMark {
  GameHarness& h;
  size_t at;
  explicit ConsoleMark(GameHarness& harness) : h(harness), at(harness.Console().size()) {}
  std::string Since() const { return h.Console().substr(at); }
};

// The texts of the messages the game shows while it lives, each answered at once. One at a time.
class MessageRecorder {
 public:
  MessageRecorder() {
    Texts().clear();
    Dialog_SetHook(&Record);
  }
  ~MessageRecorder() { Dialog_SetHook(nullptr); }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;
  const std::vector<std::string>& Messages() const { return Texts(); }

 private:
  static std::vector<std::string>& Texts() {
    static std::vector<std::string> texts;
    return texts;
  }
  static DialogAnswer Record(const DialogQuery& query) {
    Texts().push_back(query.text);
    return DialogAnswer{};
  }
};

// A pixel (0xAARRGGBB) of a placeholder sprite's frame drawn at full alpha: its res::fill colour
// (blue-green-red), brightened by the placeholder's step for each frame after the first.
inline uint32_t SpriteFramePixel(unsigned fill, int frame = 0, int frames = 1) {
  const int step = frames > 1 ? std::min(20, 120 / (frames - 1)) * frame : 0;
  auto lift = [&](unsigned c) { return uint32_t(std::min(255, int(c) + step)); };
  return 0xFF000000u | lift(fill & 0xFF) << 16 | lift(fill >> 8 & 0xFF) << 8 | lift(fill >> 16 & 0xFF);
}

// The colour (0xAARRGGBB, opaque) the art note of a drawn sprite gives at its probe in a frame.
inline uint32_t ProbePixel(const res::Probe& p, int frame = 0) {
  const unsigned c = p.colour[frame >= 0 && frame < p.frames ? frame : 0];
  return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// How many times a piece stands in a text.
inline size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The pointer's room position (mouse_x, mouse_y), as the game reads it.
inline std::pair<double, double> Mouse(GameHarness& h) {
  std::pair<double, double> at;
  h.OnGameThread([&] {
    Value v = Value::MakeUndefined();
    Variable_GetValue(nullptr, Variable_FindBuiltin("mouse_x"), kArrayWholeValue, &v);
    at.first = v.real;
    Variable_GetValue(nullptr, Variable_FindBuiltin("mouse_y"), kArrayWholeValue, &v);
    at.second = v.real;
  });
  return at;
}

// Replaces the function of one code table entry (by trace name) while it lives. Take it inside
// the harness's script, before the handler can run.
class HandlerStandIn {
 public:
  HandlerStandIn(const std::string& traceName, CompiledCodeFunction code) { Swap(traceName, code, nullptr); }
  HandlerStandIn(const std::string& traceName, CompiledScriptFunction script) { Swap(traceName, nullptr, script); }
  ~HandlerStandIn() {
    if (entry_) *entry_ = saved_;
  }
  HandlerStandIn(const HandlerStandIn&) = delete;
  HandlerStandIn& operator=(const HandlerStandIn&) = delete;
  bool Found() const { return entry_ != nullptr; }
  // The script the stand-in replaced, for a stand-in that records and passes the call on.
  CompiledScriptFunction OriginalScript() const { return saved_.script; }
  // The event handler the stand-in replaced, for one that records and passes the event on.
  CompiledCodeFunction OriginalCode() const { return saved_.code; }

 private:
  void Swap(const std::string& traceName, CompiledCodeFunction code, CompiledScriptFunction script) {
    GameCodeDescriptor d;
    Game_GetCodeDescriptor(&d);
    for (int32_t i = 0; i < d.compiledCodeCount; ++i)
      if (d.codeTable[i].traceName && traceName == d.codeTable[i].traceName) {
        entry_ = &d.codeTable[i];
        saved_ = *entry_;
        if (code) entry_->code = code;
        if (script) entry_->script = script;
        return;
      }
  }
  CompiledCodeEntry* entry_ = nullptr;
  CompiledCodeEntry saved_{};
};

}  // namespace game_test
