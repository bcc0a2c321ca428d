// Shared by the whole-game suites whose game is one object placed once in one room: the object's
// handlers, the compiled code that serves them (entry i serves handler i) and that room.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/world/handler_code.h"
#include "tools/datapack/datapack.h"

namespace one_object_game {

struct Handler {
  int32_t type = 0, sub = 0;
  CompiledCodeFunction code = nullptr;
};

class ObjectCode {
 public:
  ObjectCode() = default;
  ObjectCode(std::string object, const std::vector<Handler>& handlers) : object_(std::move(object)) {
    std::vector<ObjectHandler> all;
    for (const Handler& h : handlers) all.push_back(ObjectHandler{object_, 0, h.type, h.sub, h.code});
    code_ = HandlerCode(std::move(all));
  }

  // The code table of the handlers; it points into this object and holds until the next call.
  GameCodeDescriptor Descriptor() { return code_.Descriptor(); }
  // The object as the data file holds it, each event naming its handler's code entry.
  datapack::Object Object() const {
    std::vector<datapack::Object> objects(1);
    objects[0].name = object_;
    code_.AddEvents(objects);
    return objects[0];
  }

 private:
  std::string object_;
  HandlerCode code_;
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
