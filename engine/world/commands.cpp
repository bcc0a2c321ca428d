// The run commands behind the instance, collision, motion and room built-ins: events run at once
// or deferred to the end of the batch, searches over a target in its order, moves through the
// position setter, room requests, the screen snapshot and archive extraction.
#include "engine/world/commands.h"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/game_state.h"
#include "engine/world/instance.h"
#include "engine/world/instance_math.h"
#include "engine/world/main_loop.h"
#include "engine/world/object.h"
#include "engine/world/room.h"

namespace {

// Constants ------------------------------------------------------------------
constexpr int32_t kTargetAll = -3;
// Targets at or above this are instance ids. kTargetAll walks the active list, and any other value
// is looked up as an object index.
constexpr int32_t kFirstInstanceId = 100000;
// StepCount gives this many unit steps when the maximum is zero or negative; both MoveContact and
// MoveOutside use it.
constexpr int32_t kContactSteps = 1000;  // a move to contact without a maximum
// Destination paths longer than this are cut to this many characters before the write.
constexpr size_t kUnzipPathLimit = 1023;
// ReadEntry asks zip_fread for at most 64 KiB per call and grows the buffer by at most that much
// at a time.
constexpr zip_uint64_t kUnzipChunk = 1 << 16;

// Module state ---------------------------------------------------------------
char g_message[1024];

// Helpers --------------------------------------------------------------------

bool Candidate(const CInstance* i) { return i->Live(); }

// The first candidate of the target, in its order, that passes the test; null when none does.
template <class Test>
CInstance* FindInTarget(int32_t target, Test test) {
  if (target == kTargetAll) {
    CInstance* next = nullptr;
    // The next link is taken before the test runs, as in ForEachActive.
    for (CInstance* i = Room_FirstActive(); i; i = next) {
      next = i->next_instance;
      if (Candidate(i) && test(i)) return i;
    }
    return nullptr;
  }
  if (target >= kFirstInstanceId) {
    // An id names a single candidate, decided by its test alone; a missing or dead instance gives
    // null.
    CInstance* i = Instance_Lookup(target);
    return i && Candidate(i) && test(i) ? i : nullptr;
  }
  CObject* object = Object_Lookup(target);
  if (!object) return nullptr;
  // Walks the object's instancesRecursive list in its stored order. An index with no object gives
  // null.
  for (CInstance* i : object->instancesRecursive)
    if (Candidate(i) && test(i)) return i;
  return nullptr;
}

// Every candidate of the active list, in order, reading the next one before the visit (a visit
// may run events that add instances).
template <class Visit>
void ForEachActive(Visit visit) {
  CInstance* next = nullptr;
  for (CInstance* i = Room_FirstActive(); i; i = next) {
    next = i->next_instance;
    if (Candidate(i)) visit(i);
  }
}

void ReportNonFatal(const char* text, int32_t number) { ReportError(Command_Message(text, number), false); }

// A sprite counts as existing when its info can be fetched.
bool SpriteExists(int32_t sprite) {
  SpriteInfo info;
  return ResourceService().Sprite_GetInfo(sprite, &info);
}

// The collision commands: the first candidate that passes the test, the caller skipped when
// asked, and nothing at all when the target is the caller's own id.
template <class Test>
CInstance* CollisionSearch(CInstance* self, int32_t target, bool notMe, Test test) {
  // With notMe, asking for the caller's own id finds nothing at once; for any other target the
  // caller is only skipped. For example, self id 100005 with target 100005 returns null without
  // running a test.
  if (notMe && self && target == self->id) return nullptr;
  return FindInTarget(target, [&](CInstance* i) { return !(notMe && i == self) && test(i); });
}

// The candidate at the best squared distance from (x, y); a later one wins only when strictly
// better. Instance ids are not searched.
template <class Better>
CInstance* DistanceSearch(float x, float y, int32_t target, double start, Better better) {
  // Ids give null. For all or an object index, every candidate is visited.
  if (target >= kFirstInstanceId) return nullptr;
  CInstance* best = nullptr;
  double bestDistance = start;
  // The test always returns false, so FindInTarget walks every candidate while this search keeps
  // its own best. When two distances are equal, the earlier candidate stays.
  FindInTarget(target, [&](CInstance* i) {
    const double dx = double(i->x) - x, dy = double(i->y) - y;
    const double d = dx * dx + dy * dy;
    if (better(d, bestDistance)) {
      bestDistance = d;
      best = i;
    }
    return false;
  });
  return best;
}

// Whether the instance at (x, y) meets no instance of the active list (only solid ones when
// solidOnly); the instance is put back where it was.
bool PlaceClear(CInstance* instance, float x, float y, bool solidOnly) {
  // The instance is moved with SetPosition for the test and moved back afterwards, so callers see
  // no change of position.
  const float ox = instance->x, oy = instance->y;
  instance->SetPosition(x, y);
  const CInstance* met = FindInTarget(kTargetAll, [&](CInstance* i) {
    return (!solidOnly || i->solid) && instance->CollisionInstance(i, true);
  });
  instance->SetPosition(ox, oy);
  return met == nullptr;
}

// When all is true, any instance blocks; otherwise only solid ones do, hence the inverted flag.
bool FreeAt(CInstance* instance, float x, float y, bool all) { return PlaceClear(instance, x, y, !all); }

// The sum is made in double and rounded to float once, as the moves use it for each step.
float Add(float a, double b) { return float(double(a) + b); }

// The unit step of a direction in degrees and the number of steps of a maximum distance.
void UnitStep(float direction, double* dx, double* dy) {
  // Example: direction 0 gives (1, 0), and 90 gives about (0, -1) because dy is the negated sine.
  // Both parts are rounded through float.
  const float r = float(double(direction) * kPiSingle / 180.0);
  *dx = float(std::cos(r));
  *dy = -double(float(std::sin(r)));
}
// Example: a maximum of 2.6 gives the step count RoundToInt32 makes of it, while 0 or -5 gives
// kContactSteps steps.
int32_t StepCount(float maximum) { return maximum <= 0 ? kContactSteps : RoundToInt32(maximum); }

// The free position at angle (degrees) and the instance's speed from where it stands.
bool FreeAtAngle(CInstance* instance, double angle, bool all) {
  // Tests the spot one speed length away at that angle, with the same sign rule for y as UnitStep.
  const double r = angle * kPiSingle / 180.0;
  return FreeAt(instance, Add(instance->x, double(instance->speed) * std::cos(r)),
              Add(instance->y, -double(instance->speed) * std::sin(r)), all);
}

// Only records the request in the main loop state; no room changes here.
void SetRoomRequest(int32_t request) { MainLoop().roomRequest = request; }

void RoomError(const char* text) {
  // Reported with the flag that ReportNonFatal leaves false, and then the room request is replaced
  // by the abort request.
  ReportError(text, true);
  SetRoomRequest(kRoomRequestAbort);
}

// An entry name that would leave the destination folder: absolute, or with a ".." part.
bool LeavesFolder(const char* name) {
  // Rejects a leading slash or backslash, and a drive form such as "C:" at the start.
  if (name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':')) return true;
  const char* part = name;
  for (const char* p = name;; ++p) {
    if (*p == '/' || *p == '\\' || *p == '\0') {
      // Each part between separators is checked, and only a part of exactly two dots counts. So
      // "a/../b" leaves the folder, while "a/..b" and "..." do not.
      if (p - part == 2 && part[0] == '.' && part[1] == '.') return true;
      if (*p == '\0') return false;
      part = p + 1;
    }
  }
}

// An entry stored as a symbolic link (made on a system that keeps Unix modes): its bytes are a
// link target, never a file to write.
bool IsLinkEntry(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  // If the attributes cannot be read, the entry is not treated as a link.
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  constexpr zip_uint32_t kTypeMask = 0170000, kLink = 0120000;
  // The Unix mode sits in the upper 16 bits of the external attributes, and its file type field is
  // compared with the link type.
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kTypeMask) == kLink;
}

// Reads the whole entry; false when it has no bytes or does not open.
bool ReadEntry(zip_t* archive, zip_uint64_t index, std::vector<unsigned char>* bytes) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  // A zero or unknown size returns false, so empty entries and folder entries are never written.
  if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) || stat.size == 0) return false;
  // The save area writes files of up to 2^31 - 1 bytes.
  if (stat.size > zip_uint64_t(std::numeric_limits<int32_t>::max())) {
    OutputConsole.Output("UNZIP: Failed to write compressed file entry :o");
    return false;
  }
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (!file) return false;
  // Grown as bytes arrive rather than trusting the size the archive claims.
  bytes->clear();
  zip_uint64_t done = 0;
  // Each pass extends the buffer by up to one chunk and reads into it. A read of zero bytes, or an
  // error, ends the loop early.
  while (done < stat.size) {
    const zip_uint64_t ask = std::min<zip_uint64_t>(stat.size - done, kUnzipChunk);
    bytes->resize(size_t(done + ask));
    const zip_int64_t got = zip_fread(file, bytes->data() + done, ask);
    if (got <= 0) break;
    if (zip_uint64_t(got) < ask) OutputConsole.Output("read underflow detected");
    done += zip_uint64_t(got);
  }
  zip_fclose(file);
  // Cut to the bytes actually read, which can be fewer than the stated size; such a short result
  // still returns true.
  bytes->resize(size_t(done));
  return true;
}

}  // namespace

const char* Command_Message(const char* text, int32_t number) {
  // Writes the text and then the number into the one shared buffer, cut to 1023 characters, so the
  // returned pointer holds only until the next call. For example ("Unexisting room number: ", 7)
  // gives "Unexisting room number: 7", and a null text gives just the number.
  std::snprintf(g_message, sizeof g_message, "%s%d", text ? text : "", number);
  return g_message;
}

// Instance lifecycle ------------------------------------------------------------------------

CInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y) {
  CRoom* room = Room_GetCurrent();
  // The object is checked before the room, so a missing object is reported even when no room is
  // current.
  if (!Object_Exists(objectIndex)) {
    ReportNonFatal("Creating instance for non-existing object: ", objectIndex);
    return nullptr;
  }
  if (!room) return nullptr;
  CInstance* instance = room->AddInstance(x, y, objectIndex);
  // The new instance is both self and other. create_done is set only after the create event
  // returns.
  Perform_Event(instance, instance, instance->object_index, kEventCreate, 0);
  instance->create_done = true;
  return instance;
}

void Command_InstanceDestroy(CInstance* instance) {
  if (!instance || instance->destroy_done) return;
  // Set before the event, so a destroy event that destroys the same instance again returns at the
  // check above. The instance is only marked here, not removed.
  instance->destroy_done = true;
  Perform_Event(instance, instance, instance->object_index, kEventDestroy, 0);
  instance->SetMarked(true);
}

void Command_InstanceChange(CInstance* instance, int32_t objectIndex, bool performEvents) {
  if (!instance) return;
  if (!Object_Exists(objectIndex)) {
    ReportNonFatal("Asking to change into non-existing object: ", objectIndex);
    return;
  }
  // Changing into the same object does nothing, and no events run.
  if (objectIndex == instance->object_index) return;
  if (performEvents && !instance->destroy_done)
    Perform_Event(instance, instance, instance->object_index, kEventDestroy, 0);
  instance->ChangeObject(objectIndex);
  if (performEvents) Perform_Event(instance, instance, instance->object_index, kEventCreate, 0);
}

void Command_SetSprite(CInstance* instance, int32_t sprite) {
  // The sprite is checked first, so a bad sprite is reported even when the instance is null.
  if (!SpriteExists(sprite)) {
    ReportNonFatal("Setting instance to non-existing sprite: ", sprite);
    return;
  }
  if (instance) instance->SetSpriteIndex(sprite);
}

// Counting and searching ---------------------------------------------------------------------

int32_t Command_InstanceNumber(int32_t target) {
  int32_t count = 0;
  // The test counts each candidate and returns false, so every candidate of the target is visited.
  FindInTarget(target, [&](CInstance*) {
    ++count;
    return false;
  });
  // The extra count applies only to an object index that exists, never to all or to an id.
  if (target != kTargetAll && target < kFirstInstanceId && Object_Exists(target)) {
    // Instances changing into the object count already.
    for (void* item : PendingObjectChanges) {
      auto* i = static_cast<CInstance*>(item);
      if (i->object_index == target && Candidate(i)) ++count;
    }
  }
  return count;
}

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe) {
  return CollisionSearch(self, target, notMe, [&](CInstance* i) { return i->CollisionPoint(x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe) {
  return CollisionSearch(self, target, notMe,
                         [&](CInstance* i) { return i->CollisionRectangle(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe) {
  return CollisionSearch(self, target, notMe,
                         [&](CInstance* i) { return i->CollisionEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe) {
  return CollisionSearch(self, target, notMe, [&](CInstance* i) { return i->CollisionLine(x1, y1, x2, y2, precise); });
}

CInstance* Command_InstancePosition(float x, float y, int32_t target) {
  // Always precise, and no caller is skipped.
  return FindInTarget(target, [&](CInstance* i) { return i->CollisionPoint(x, y, true); });
}

// A found instance converts to true.
bool Command_PositionOccupied(float x, float y, int32_t target) { return Command_InstancePosition(x, y, target); }

CInstance* Command_InstanceNearest(float x, float y, int32_t target) {
  // Starts at the largest float, so a candidate at a smaller squared distance replaces it.
  return DistanceSearch(x, y, target, std::numeric_limits<float>::max(), [](double d, double best) { return d < best; });
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target) {
  // Starts at -1, so the first candidate always wins, even at distance 0.
  return DistanceSearch(x, y, target, -1, [](double d, double best) { return d > best; });
}

CInstance* Command_InstancePlace(CInstance* instance, float x, float y, int32_t target) {
  if (!instance) return nullptr;
  // The same move, test and restore as PlaceClear, but limited to the target and returning the
  // instance met.
  const float ox = instance->x, oy = instance->y;
  instance->SetPosition(x, y);
  CInstance* met = FindInTarget(target, [&](CInstance* i) { return instance->CollisionInstance(i, true); });
  instance->SetPosition(ox, oy);
  return met;
}

bool Command_PlaceMeeting(CInstance* instance, float x, float y, int32_t target) {
  return Command_InstancePlace(instance, x, y, target) != nullptr;
}

// A null instance counts as both empty and free.
bool Command_PlaceEmpty(CInstance* instance, float x, float y) { return !instance || PlaceClear(instance, x, y, false); }
bool Command_PlaceFree(CInstance* instance, float x, float y) { return !instance || PlaceClear(instance, x, y, true); }

void Command_PositionDestroy(float x, float y) {
  // Every candidate under the point has Command_InstanceDestroy run on it. A destroyed instance is
  // only marked, so the walk continues past it.
  ForEachActive([&](CInstance* i) {
    if (i->CollisionPoint(x, y, true)) Command_InstanceDestroy(i);
  });
}

void Command_PositionChange(float x, float y, int32_t objectIndex, bool performEvents) {
  // The object is checked once before the walk, so a bad object changes nothing.
  if (!Object_Exists(objectIndex)) {
    ReportNonFatal("Asking to change into non-existing object: ", objectIndex);
    return;
  }
  ForEachActive([&](CInstance* i) {
    if (i->CollisionPoint(x, y, true)) Command_InstanceChange(i, objectIndex, performEvents);
  });
}

// Moving --------------------------------------------------------------------------------------

void Command_MoveSnap(CInstance* instance, float hsnap, float vsnap) {
  float x = instance->x, y = instance->y;
  // Rounds to the nearest multiple, ties to even under the default rounding mode. For example x 13
  // with hsnap 8 gives 1.625, rounded to 2, so 16. A snap of 0 or less leaves that axis as it is.
  if (hsnap > 0) x = float(std::nearbyint(double(x) / hsnap) * hsnap);
  if (vsnap > 0) y = float(std::nearbyint(double(y) / vsnap) * vsnap);
  instance->SetPosition(x, y);
}

void Command_MoveWrap(CInstance* instance, bool horizontal, bool vertical) {
  CRoom* room = Room_GetCurrent();
  if (!room) return;
  SpriteInfo sprite;
  double w = 0, h = 0;
  // Without sprite info, the sprite size counts as 0.
  if (ResourceService().Sprite_GetInfo(instance->sprite_index, &sprite)) {
    w = double(sprite.width) * instance->image_xscale;
    h = double(sprite.height) * instance->image_yscale;
  }
  float x = instance->x, y = instance->y;
  if (horizontal) {
    // Wraps only an instance moving out through that side. With room width 640 and scaled sprite
    // width 32, x -5 moving left becomes 667, and x 650 moving right becomes -22.
    if (instance->hspeed < 0 && x < 0) x = float(double(room->width) + x + w);
    if (instance->hspeed > 0 && x >= float(room->width)) x = float(double(x) - room->width - w);
  }
  if (vertical) {
    if (instance->vspeed < 0 && y < 0) y = float(double(room->height) + y + h);
    if (instance->vspeed > 0 && y >= float(room->height)) y = float(double(y) - room->height - h);
  }
  instance->SetPosition(x, y);
}

void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed) {
  // The speed vector is first set to the full offset to the point, and then SetSpeed applies the
  // requested speed.
  instance->SetHSpeed(float(double(x) - instance->x));
  instance->SetVSpeed(float(double(y) - instance->y));
  instance->SetSpeed(speed);
}

void Command_MoveContact(CInstance* instance, float direction, float maximum, bool all) {
  double dx = 0, dy = 0;
  UnitStep(direction, &dx, &dy);
  // An instance that is already blocked does not move.
  if (!FreeAt(instance, instance->x, instance->y, all)) return;
  // Each step is tested before it is taken, so the instance stops at the last free spot before
  // contact, or when the steps run out.
  for (int32_t k = StepCount(maximum); k > 0; --k) {
    const float nx = Add(instance->x, dx), ny = Add(instance->y, dy);
    if (!FreeAt(instance, nx, ny, all)) return;
    instance->SetPosition(nx, ny);
  }
}

bool Command_MoveOutside(CInstance* instance, float direction, float maximum, bool all) {
  double dx = 0, dy = 0;
  UnitStep(direction, &dx, &dy);
  bool free = FreeAt(instance, instance->x, instance->y, all);
  // Steps until free or out of steps. The moves made stay even when no free spot was reached, and
  // the result tells which case happened.
  for (int32_t k = StepCount(maximum); !free && k > 0; --k) {
    instance->SetPosition(Add(instance->x, dx), Add(instance->y, dy));
    free = FreeAt(instance, instance->x, instance->y, all);
  }
  return free;
}

void Command_MoveBounce(CInstance* instance, bool advanced, bool all) {
  bool collided = false;
  // A blocked instance goes back to its previous position, and the bounce counts as a collision.
  if (!FreeAt(instance, instance->x, instance->y, all)) {
    instance->SetPosition(instance->xprevious, instance->yprevious);
    collided = true;
  }
  if (!advanced) {
    const float x = instance->x, y = instance->y;
    // Tests one step along each axis, and along the diagonal, from where the instance now stands.
    const bool h = FreeAt(instance, Add(x, instance->hspeed), y, all);
    const bool v = FreeAt(instance, x, Add(y, instance->vspeed), all);
    const bool d = FreeAt(instance, Add(x, instance->hspeed), Add(y, instance->vspeed), all);
    if (!h) instance->SetHSpeed(-instance->hspeed);
    if (!v) instance->SetVSpeed(-instance->vspeed);
    // Both axes free but the diagonal blocked means a corner, so both speeds reverse.
    if (h && v && !d) {
      instance->SetHSpeed(-instance->hspeed);
      instance->SetVSpeed(-instance->vspeed);
    }
    return;
  }
  // The nearest free directions on either side, in steps of 10 degrees; the new direction is
  // the mirror of the old about the middle of the two.
  const double a0 = std::nearbyint(double(instance->direction) / 10) * 10;
  // If no free angle is found on this side, the bound 350 degrees away from a0 is used; the same
  // holds for counter below.
  double clockwise = a0 - 350;
  for (int32_t k = 1; k <= 35; ++k) {
    if (FreeAtAngle(instance, a0 - 10 * k, all)) {
      clockwise = a0 - 10 * k;
      break;
    }
    // Any blocked angle before the first free one counts as a collision.
    collided = true;
  }
  double counter = a0 + 350;
  for (int32_t k = 1; k <= 35; ++k) {
    if (FreeAtAngle(instance, a0 + 10 * k, all)) {
      // A free angle on this side with no collision noted so far, from the start position or the
      // clockwise search, leaves the direction unchanged.
      if (!collided) return;
      counter = a0 + 10 * k;
      break;
    }
    collided = true;
  }
  // Example: a0 0, first free clockwise angle -40 and counterclockwise 60 give -40 + 60 + 180 - 0
  // = 200, the mirror of 0 about 10 turned by 180.
  instance->SetDirection(float(clockwise + counter + 180 - a0));
}

// Rooms and the game ----------------------------------------------------------------------------

void Command_RoomGoto(int32_t room) {
  SetRoomRequest(room);
  // The request and transition kind are set first, so for a missing room the abort set by
  // RoomError replaces the request.
  GameState().transitionKind = 0;
  if (!Room_Exists(room)) RoomError(Command_Message("Unexisting room number: ", room));
}

void Command_RoomGotoPrevious() {
  const int32_t current = MainLoop().currentRoomIndex;
  // At the first room the abort request is made instead of a move; Command_RoomGotoNext does the
  // same at the last room.
  if (current == Room_First()) {
    RoomError("Moving to previous room before the first room.");
    return;
  }
  Command_RoomGoto(Room_Previous(current));
}

void Command_RoomGotoNext() {
  const int32_t current = MainLoop().currentRoomIndex;
  if (current == Room_Last()) {
    RoomError("Moving to next room after the last room.");
    return;
  }
  Command_RoomGoto(Room_Next(current));
}

// Requests the current index again, so the existence check in Command_RoomGoto still applies.
void Command_RoomRestart() { Command_RoomGoto(MainLoop().currentRoomIndex); }

void Command_GameEnd() { SetRoomRequest(kRoomRequestEndGame); }
void Command_GameRestart() { SetRoomRequest(kRoomRequestRestart); }

// Snapshot and archives -----------------------------------------------------------------------

void Command_SaveScreen(const char* name) {
  // A null or empty name is reported, and the screen is not read.
  if (!name || !*name) {
    ReportError("Trying to save screen to empty image file name.", false);
    return;
  }
  RenderServices& render = RenderService();
  int width = render.GR_Window_GetWidth(), height = render.GR_Window_GetHeight();
  // Reads the whole window. The call may change width and height, and those new values are used
  // for the swap and the write.
  uint32_t* pixels = render.GR_ReadScreenPixels(width, height, 0, 0, &width, &height);
  if (!pixels) return;
  // Read back as blue, green, red, alpha; the image file wants red first.
  auto* bytes = reinterpret_cast<unsigned char*>(pixels);
  // Swaps bytes 0 and 2 of each 4-byte pixel; green and alpha stay where they are.
  for (size_t p = 0, n = size_t(width) * size_t(height); p < n; ++p) std::swap(bytes[4 * p], bytes[4 * p + 2]);
  render.write_png_file(name, bytes, width, height);
  // The pixel block is released with MemoryManager::Free after the write.
  MemoryManager::Free(pixels);
}

int32_t Command_ZipUnzip(const char* archivePath, const char* folder) {
  int error = 0;
  // A null path, or an archive that does not open, gives 0 after a console message.
  zip_t* archive = archivePath ? zip_open(archivePath, ZIP_RDONLY, &error) : nullptr;
  if (!archive) {
    OutputConsole.Output("Unable to open %s for decompression", archivePath ? archivePath : "");
    return 0;
  }
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  std::vector<unsigned char> bytes;
  for (zip_int64_t index = 0; index < count; ++index) {
    const char* name = zip_get_name(archive, zip_uint64_t(index), 0);
    if (!name) continue;
    // Every file lands below the folder, whatever the archive names it.
    if (LeavesFolder(name)) {
      OutputConsole.Output("UNZIP: Skipping entry outside the destination folder: %s\n", name);
      continue;
    }
    if (IsLinkEntry(archive, zip_uint64_t(index))) {
      OutputConsole.Output("UNZIP: Skipping link entry: %s\n", name);
      continue;
    }
    // One buffer is reused for every entry. Entries that fail to read are skipped without a
    // message from this loop.
    if (!ReadEntry(archive, zip_uint64_t(index), &bytes)) continue;
    // The name is joined under the folder with "/", so a null folder gives a path of the form
    // "/name".
    std::string path = std::string(folder ? folder : "") + "/" + name;
    if (path.size() > kUnzipPathLimit) path.resize(kUnzipPathLimit);
    if (!PlatformService().LoadSave_WriteFile(path.c_str(), bytes.data(), int32_t(bytes.size())))
      OutputConsole.Output("UNZIP: Failed to write compressed file entry :o");
  }
  // Closes the archive opened read-only, saving nothing back.
  zip_discard(archive);
  // Returns the number of entries in the archive, skipped ones included.
  return int32_t(count);
}
