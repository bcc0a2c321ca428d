// Shared by the whole-game suites: the compiled code of a table of object event handlers (entry i
// serves handler i) with the events that name it, and the runner's main run on such a game.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/game_code.h"
#include "engine/world/runner.h"
#include "tools/datapack/datapack.h"

struct ObjectHandler {
  std::string object;
  int32_t objectIndex = 0;
  int32_t type = 0, sub = 0;
  CompiledCodeFunction code = nullptr;
};

class HandlerCode {
 public:
  HandlerCode() = default;
  explicit HandlerCode(std::vector<ObjectHandler> handlers) : handlers_(std::move(handlers)) {}

  // The code table of the handlers; it points into this object and holds until the next call.
  GameCodeDescriptor Descriptor() {
    names_.clear();
    entries_.clear();
    for (const ObjectHandler& h : handlers_)
      names_.push_back(Code_ObjectEventTraceName(h.object.c_str(), h.type, h.sub));
    for (size_t i = 0; i < handlers_.size(); ++i)
      entries_.push_back(CompiledCodeEntry{names_[i].c_str(), handlers_[i].code, nullptr});
    GameCodeDescriptor d;
    d.compiledCodeCount = int32_t(entries_.size());
    d.codeTable = entries_.data();
    return d;
  }
  // Gives each handler's object (by its index) the handler's event, naming its code entry; only
  // the handlers keep picks, when it is given.
  void AddEvents(std::vector<datapack::Object>& objects,
                 const std::function<bool(const ObjectHandler&)>& keep = nullptr) const {
    for (size_t i = 0; i < handlers_.size(); ++i) {
      const ObjectHandler& h = handlers_[i];
      if (keep && !keep(h)) continue;
      objects[size_t(h.objectIndex)].events[size_t(h.type)].push_back(datapack::ObjectEvent{h.sub, int32_t(i)});
    }
  }

 private:
  std::vector<ObjectHandler> handlers_;
  std::vector<std::string> names_;
  std::vector<CompiledCodeEntry> entries_;
};

// The runner's main on the game the descriptor gives, its console written to the file given
// (error dialogs off when noErrors); its exit code.
inline int RunGame(GetGameCodeDescriptorFunction descriptor, const std::string& console, bool noErrors) {
  std::vector<std::string> args = {"holdout"};
  if (noErrors) args.push_back("-noerrors");
  args.insert(args.end(), {"-debugoutput", console});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return RunnerMain(int(argv.size()), argv.data(), descriptor);
}
