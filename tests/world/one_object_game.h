// Shared by the whole-game suites whose game is one object placed once in one room: the object's
// handlers, the compiled code that serves them (entry i serves handler i) and that room.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/game_code.h"
#include "tools/datapack/datapack.h"

namespace one_object_game {

struct Handler {
  int32_t type = 0, sub = 0;
  CompiledCodeFunction code = nullptr;
};

class ObjectCode {
 public:
  ObjectCode() = default;
  ObjectCode(std::string object, std::vector<Handler> handlers)
      : object_(std::move(object)), handlers_(std::move(handlers)) {}

  // The code table of the handlers; it points into this object and holds until the next call.
  GameCodeDescriptor Descriptor() {
    names_.clear();
    entries_.clear();
    for (const Handler& h : handlers_) names_.push_back(Code_ObjectEventTraceName(object_.c_str(), h.type, h.sub));
    for (size_t i = 0; i < handlers_.size(); ++i)
      entries_.push_back(CompiledCodeEntry{names_[i].c_str(), handlers_[i].code, nullptr});
    GameCodeDescriptor d;
    d.compiledCodeCount = int32_t(entries_.size());
    d.codeTable = entries_.data();
    return d;
  }
  // The object as the data file holds it, each event naming its handler's code entry.
  datapack::Object Object() const {
    datapack::Object object;
    object.name = object_;
    for (size_t i = 0; i < handlers_.size(); ++i)
      object.events[size_t(handlers_[i].type)].push_back(datapack::ObjectEvent{handlers_[i].sub, int32_t(i)});
    return object;
  }

 private:
  std::string object_;
  std::vector<Handler> handlers_;
  std::vector<std::string> names_;
  std::vector<CompiledCodeEntry> entries_;
};

// A header for a game that starts in its room 0; its last instance id is the one placed there.
inline datapack::Header HeaderOfOne(const char* gameName) {
  datapack::Header h;
  h.gameName = gameName;
  h.lastInstanceId = 100001;
  h.roomOrder = {0};
  return h;
}

// The object and the room it is placed in once (object 0, as instance 100001).
inline void WriteObjectAndRoom(datapack::GameDataWriter& out, const ObjectCode& code, const char* room, int32_t speed) {
  datapack::WriteObjects(out, {code.Object()});
  datapack::Room r;
  r.name = room;
  r.speed = speed;
  r.instances = {datapack::RoomInstance{}};
  datapack::WriteRooms(out, {r});
}

}  // namespace one_object_game
