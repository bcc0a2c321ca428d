/*
 * Serialises the game's state into debugger replies and applies the edits a debugger sends back.
 * Two kinds of entry share it: context writers, which put out a fixed run of sections chosen by
 * flag bits, and readers, which answer a list of ids or references taken from the request. Nearly
 * all of it funnels through Debug_WriteValue, which also records the arrays and objects it sends,
 * so that a later request may name them. That record lasts until Debug_ReleaseHandedOut. Lists of
 * unknown length reserve a count word first and patch it once the entries are written.
 */
#include "engine/debugger/debugger_readouts.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/object_registry.h"
#include "engine/core/script_arguments.h"
#include "engine/core/script_object.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/code.h"
#include "engine/core/vm_check.h"
#include "engine/core/vm_debug.h"
#include "engine/core/console.h"
#include "engine/core/value.h"
#include "engine/core/variable_access.h"
#include "engine/core/vm_core.h"
#include "engine/data/buffer.h"
#include "engine/debugger/debugger.h"
#include "engine/data/ds_grid.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_map.h"
#include "engine/data/ds_priority.h"
#include "engine/data/ds_queue.h"
#include "engine/data/ds_stack.h"
#include "engine/objects/property_iterator.h"
#include "engine/physics/physics_object.h"
#include "engine/render/primitives.h"
#include "engine/render/read_back.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/surfaces.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"
#include "engine/world/instance.h"
#include "engine/world/room.h"

namespace {

// Takes the place of the first count or size when an id names nothing, which keeps a missing
// structure apart from an empty one, whose count is 0.
constexpr uint32_t kAbsent = 0xFFFFFFFFu;

// The arrays this run has handed out, each held (counted) until the link lets go of them, so
// that a reference the debugger sends back names a live array or nothing.
std::unordered_map<uint64_t, RefArray*>& HandedOutArrays() {
  static std::unordered_map<uint64_t, RefArray*> table;
  return table;
}

// The count is raised only when the array is new to the table, so an array sent ten times still
// has one hold, matching the single Value_Free in Debug_ReleaseHandedOut.
void HandOutArray(RefArray* array) {
  if (!array) return;
  auto [it, added] = HandedOutArrays().emplace(uint64_t(reinterpret_cast<uintptr_t>(array)), array);
  if (added) ++array->refCount;
}

uint64_t Reference(const void* p) { return uint64_t(int64_t(intptr_t(p))); }

// The script objects this run has handed out, with the entry of the object list each held when
// it went out. Objects are the collector's, so none is held: a reference names a live object only
// while that entry still holds the very object, which is asked without following the reference.
std::unordered_map<uint64_t, int32_t>& HandedOutObjects() {
  static std::unordered_map<uint64_t, int32_t> table;
  return table;
}

// Sending an object again overwrites its entry with the current list index. An object without a
// list index is not recorded, so its reference still goes out but a later request for it is
// answered as absent.
void HandOutObject(QXObjectBase* object) {
  if (object && object->list_index >= 0) HandedOutObjects()[Reference(object)] = object->list_index;
}

// Goes from the reference to the remembered list index, then compares the address found there with
// the reference. If the entry is empty or now holds another object the result is null, and the
// possibly dead address itself is only compared, not read.
QXObjectBase* HandedOutObject(uint64_t reference) {
  auto it = HandedOutObjects().find(reference);
  if (it == HandedOutObjects().end()) return nullptr;
  QXObjectBase* live = GlobalObjectList_Get(it->second);
  return live && Reference(live) == reference ? live : nullptr;
}

}  // namespace

// Wraps each held array in a temporary Value so that Value_Free gives back the hold taken in
// HandOutArray. Both tables are emptied afterwards, so references sent earlier stop resolving. The
// object table needs no release because it holds nothing.
void Debug_ReleaseHandedOut() {
  for (auto& [key, array] : HandedOutArrays()) {
    Value v{};
    v.arr = array;
    v.kind = uint32_t(ValueKind::Array);
    v.flags = 0;
    Value_Free(&v);
  }
  HandedOutArrays().clear();
  HandedOutObjects().clear();
}

// Writes the kind word and then a payload whose size depends on the kind: 8 bytes for numbers and
// references, 4 for Int32, text for strings. Kinds that reach the default have no payload, so the
// kind word alone must tell the reader that nothing follows.
void Debug_WriteValue(DebugReply& out, const Value* value) {
  out.U32(value->kind);
  switch (value->Kind()) {
    case ValueKind::Real:
    case ValueKind::Bool:
      out.F64(value->real);
      break;
    case ValueKind::String:
      out.String(value->str ? value->str->text : nullptr);
      break;
    case ValueKind::Array:
      // Recorded before the reference goes out, so that Debug_ReadArrays can find it. Only the
      // reference is sent, which also keeps arrays that contain themselves from recursing.
      HandOutArray(value->arr);
      out.U64(Reference(value->arr));
      break;
    case ValueKind::Object:
      HandOutObject(value->obj);
      out.U64(Reference(value->obj));
      break;
    case ValueKind::Pointer:
      out.U64(Reference(value->ptr));
      break;
    case ValueKind::Int32:
      out.S32(value->i32);
      break;
    case ValueKind::Int64:
      out.U64(uint64_t(value->i64));
      break;
    default:
      break;
  }
}

// A negative first asks for everything and gets all or nothing; otherwise a window of at most cap
// entries is sent. With total 10 and cap 5: first -1 gives 0, first 4 gives 5, first 8 gives 2,
// and first 12 gives 0 because the negative remainder is clamped.
int32_t Debug_RangeSent(int32_t total, int32_t first, int32_t cap) {
  if (first < 0) return total <= cap ? total : 0;
  const int64_t left = int64_t(total) - first;
  return int32_t(std::clamp<int64_t>(left, 0, cap));
}

// Writes the total and the number sent, so the reader can tell that entries were held back. The
// range must be worked out before first is raised to 0, since -1 and 0 ask for different things.
// Callers then loop from the adjusted first.
int32_t Debug_WriteRangeCount(DebugReply& out, int32_t total, int32_t* first) {
  const int32_t sent = Debug_RangeSent(total, *first, kDebugRangeCap);
  if (*first < 0) *first = 0;
  out.U32(uint32_t(total));
  out.U32(uint32_t(sent));
  return sent;
}

// Takes the pending console text: it is cleared once written, so the next reply carries only what
// was added since.
void Debug_WriteOutputText(DebugReply& out) {
  out.String(Debug_OutputText().c_str());
  Debug_OutputText().clear();
}

void Debug_WriteErrorText(DebugReply& out) {
  out.String(Debug_ErrorText().c_str());
  Debug_ErrorText().clear();
}

namespace {

// Writes pairs of variable id and value behind a patched count. The id is base plus the slot
// index, so slot 3 with base 200000 goes out as 200003. Callers use base 100000 for instance
// variables and 200000 for locals, which keeps them apart from the globals numbered from 0.
void WriteVariableSlots(DebugReply& out, const Value* values, bool on, int32_t base, int32_t count) {
  const int64_t place = out.Placeholder();
  uint32_t n = 0;
  if (on && values)
    for (int32_t i = 0; i < count; ++i) {
      // A slot with all the kind bits set is neither written nor counted, so the ids sent can have
      // gaps.
      if ((values[i].kind & kValueKindMask) == kValueKindMask) continue;
      out.S32(base + i);
      Debug_WriteValue(out, &values[i]);
      ++n;
    }
  out.Patch(place, n);
}

// The physics group: 18 fields from the body, zeros without one.
void WritePhysics(DebugReply& out, CInstance* instance) {
  const auto* body = static_cast<const CPhysicsObject*>(instance->physics_object);
  // Yields 0 without a body, and also when GetVariable reports failure, whatever it may have left
  // in v. The field is written in either case, so the group keeps its length.
  auto get = [&](PhysicsVariable which) {
    double v = 0;
    if (body && !body->GetVariable(which, 0, &v)) v = 0;
    return v;
  };
  auto word = [&](PhysicsVariable which) { out.U32(get(which) != 0 ? 1 : 0); };
  auto real = [&](PhysicsVariable which) { out.F32(float(get(which))); };
  word(PhysicsVariable::Active);
  word(PhysicsVariable::FixedRotation);
  real(PhysicsVariable::AngularVelocity);
  real(PhysicsVariable::LinearVelocityX);
  real(PhysicsVariable::LinearVelocityY);
  real(PhysicsVariable::SpeedX);
  real(PhysicsVariable::SpeedY);
  real(PhysicsVariable::PositionX);
  real(PhysicsVariable::PositionY);
  real(PhysicsVariable::Rotation);
  word(PhysicsVariable::Bullet);
  real(PhysicsVariable::CentreOfMassX);
  real(PhysicsVariable::CentreOfMassY);
  word(PhysicsVariable::Dynamic);
  word(PhysicsVariable::Kinematic);
  real(PhysicsVariable::Inertia);
  real(PhysicsVariable::Mass);
  word(PhysicsVariable::Sleeping);
}

}  // namespace

// The fields go out untagged and in a fixed order, so the reader finds each by position. Adding,
// dropping or reordering one shifts everything after it, including the variable slots at the end.
void Debug_WriteInstance(DebugReply& out, CInstance* i) {
  out.U32(uint32_t(i->id));
  out.U32(uint32_t(i->object_index));
  for (float v : {i->x, i->y, i->direction, i->friction, i->gravity, i->gravity_direction, i->hspeed, i->vspeed,
                  i->speed, i->xprevious, i->yprevious})
    out.F32(v);
  out.U32(uint32_t(i->sprite_index));
  out.F32(i->image_alpha);
  out.F32(i->image_angle);
  out.U32(i->image_blend);
  out.F32(i->image_index);
  out.U32(uint32_t(i->GetImageNumber()));
  out.F32(i->image_speed);
  out.F32(i->image_xscale);
  out.F32(i->image_yscale);
  // Twelve alarm words go out whatever kAlarmCount is; those beyond it are 0, and any beyond
  // twelve are left out.
  for (int a = 0; a < 12; ++a) out.U32(uint32_t(a < kAlarmCount ? i->GetAlarm(a) : 0));
  out.U32(uint32_t(i->path_index));
  out.F32(i->path_position);
  out.F32(i->path_positionprevious);
  out.U32(uint32_t(i->path_endaction));
  out.F32(i->path_scale);
  out.F32(i->path_speed);
  out.F32(i->path_orientation);
  out.F32(i->xstart);
  out.F32(i->ystart);
  out.U32(i->persistent ? 1 : 0);
  out.F32(i->depth);
  out.U32(i->visible ? 1 : 0);
  out.S32(i->mask_index);
  out.U32(i->solid ? 1 : 0);
  // The box is recomputed lazily, so it has to be refreshed before its four edges are read. This
  // means that a read-out can update the instance.
  if (i->bbox_dirty) i->ComputeBoundingBox();
  out.S32(i->bbox_top);
  out.S32(i->bbox_bottom);
  out.S32(i->bbox_left);
  out.S32(i->bbox_right);
  SpriteInfo sprite;
  // Size and origin are sent after scaling: a sprite 32 wide with image_xscale 2 goes out as 64,
  // and a negative scale gives negative numbers. Without a sprite, or when its info cannot be had,
  // four zeros hold the place.
  if (i->sprite_index >= 0 && ResourceService().Sprite_GetInfo(i->sprite_index, &sprite)) {
    out.F32(float(sprite.width) * i->image_xscale);
    out.F32(float(sprite.height) * i->image_yscale);
    out.F32(float(sprite.xOrigin) * i->image_xscale);
    out.F32(float(sprite.yOrigin) * i->image_yscale);
  } else {
    for (int k = 0; k < 4; ++k) out.F32(0);
  }
  WritePhysics(out, i);
  out.U32(uint32_t(i->timeline_index));
  out.U32(i->timeline_running ? 1 : 0);
  out.F32(i->timeline_speed);
  out.F32(i->timeline_position);
  out.U32(i->timeline_loop ? 1 : 0);
  WriteVariableSlots(out, i->slots, true, 100000, i->slot_count);
}

// Same shape as WriteVariableSlots with ids starting at 0. When switched off, or without a global
// object, a count of 0 is still written so that the next section stays where the reader expects
// it.
void Debug_WriteGlobals(DebugReply& out, bool on) {
  QXObjectBase* global = Variable_GlobalObject();
  const int64_t place = out.Placeholder();
  uint32_t n = 0;
  if (on && global && global->slots)
    for (int32_t s = 0; s < global->slot_count; ++s) {
      const Value& v = global->slots[s];
      if ((v.kind & kValueKindMask) == kValueKindMask) continue;
      out.S32(s);
      Debug_WriteValue(out, &v);
      ++n;
    }
  out.Patch(place, n);
}

// The order here is list, stack, map, queue, priority, grid. It differs from the kind numbers that
// requests use, where map is 1 and stack is 2.
void Debug_WriteDSCounts(DebugReply& out) {
  out.U32(uint32_t(DsListTable().Count()));
  out.U32(uint32_t(DsStackTable().Count()));
  out.U32(uint32_t(DsMapTable().Count()));
  out.U32(uint32_t(DsQueueTable().Count()));
  out.U32(uint32_t(DsPriorityTable().Count()));
  out.U32(uint32_t(DsGridTable().Count()));
}

// Walks the current room's active list and sends an id and an object index for each instance. With
// the flag off or no current room, only the count 0 goes out.
void Debug_WriteInstanceList(DebugReply& out, bool on) {
  const int64_t place = out.Placeholder();
  uint32_t n = 0;
  CRoom* room = Room_GetCurrent();
  if (on && room)
    for (CInstance* i = room->active.first; i; i = i->next_instance) {
      out.U32(uint32_t(i->id));
      out.U32(uint32_t(i->object_index));
      ++n;
    }
  out.Patch(place, n);
}

// The context for a running game: globals on bit 8, structure counts in any case, instances on bit
// 1. A cleared bit shortens a section to its zero count but does not remove it.
void Debug_WriteShortContext(DebugReply& out, int32_t flags) {
  Debug_WriteGlobals(out, (flags & 8) != 0);
  Debug_WriteDSCounts(out);
  Debug_WriteInstanceList(out, (flags & 1) != 0);
}

// Readers -----------------------------------------------------------------------------------------

void Debug_ReadInstances(DebugReply& out, DebugRequest& in) {
  const uint32_t n = in.U32();
  const int64_t place = out.Placeholder();
  uint32_t done = 0;
  // The count n comes from the request, so the loop also stops when fewer than 4 bytes are left.
  // The patched count is the number answered, which can be smaller than n.
  for (; done < n && in.Has(4); ++done) {
    const int32_t id = in.S32();
    out.U32(uint32_t(id));
    CInstance* instance = Instance_Lookup(id);
    // A marked instance is reported like an id that does not exist: a 0 and no fields.
    if (instance && !instance->Marked()) {
      out.U32(1);
      Debug_WriteInstance(out, instance);
    } else {
      out.U32(0);
    }
  }
  out.Patch(place, done);
}

void Debug_WriteDrawState(DebugReply& out, bool on) {
  if (!on) return out.U32(0);
  // The 35 words that follow are 32 render states, the draw colour, the alpha and the 3D flag.
  // This number must change along with them.
  out.U32(35);
  for (int k = 0; k < 32; ++k) out.U32(RenderStates().GetRenderState(k));
  out.U32(GR_Draw_GetColour());
  // Alpha goes out as 0 to 255, rounded to nearest: 0.5 becomes 127.5 + 0.5 = 128. Clamping first
  // keeps values outside 0 to 1 from leaving that range.
  out.U32(uint32_t(std::clamp(GR_Draw_GetAlpha(), 0.0f, 1.0f) * 255.0f + 0.5f));
  out.U32(Transforms().mode3D ? 1 : 0);
}

void Debug_WriteSurfaces(DebugReply& out, bool on) {
  if (!on) return out.U32(0);
  const int32_t textures = int32_t(Textures().slots.size());
  // The texture slot count doubles as the section's switch. When it is 0 nothing follows, just as
  // when the flag is off; otherwise the application surface's id and the list of surface ids come
  // next.
  out.S32(textures);
  if (textures < 1) return;
  out.S32(AppSurface().id);
  const int64_t place = out.Placeholder();
  uint32_t n = 0;
  HashIterator<SurfaceRecord> it = Surfaces().table.GetIterator();
  for (SurfaceRecord* s = it.Current(); s; s = it.Next()) {
    out.U32(uint32_t(s->id));
    ++n;
  }
  out.Patch(place, n);
}

// The full context, sent while the game is paused.
void Debug_WriteVMContext(DebugReply& out, int32_t flags) {
  // With code running, the block holds its reference, offset, self and other ids, locals (bit 16),
  // the whole self instance (bit 32) and the call stack (bit 64).
  const VMContext* c = VMCurrentContext;
  if (c && c->code) {
    out.U64(Reference(c->code));
    out.U32(uint32_t(c->currentOffset));
    out.U32(c->self ? uint32_t(c->self->id) : 0);
    out.U32(c->other ? uint32_t(c->other->id) : 0);
    const QXObjectBase* locals = c->locals;
    WriteVariableSlots(out, locals ? locals->slots : nullptr, (flags & 16) != 0, 200000, locals ? locals->slot_count : 0);
    if ((flags & 32) && c->self) {
      out.U32(1);
      Debug_WriteInstance(out, c->self);
    } else {
      out.U32(0);
    }
    Debug_WriteCallStack(out, (flags & 64) != 0);
  } else {
    // An all-ones reference stands for no running code. The whole block for code, locals, self and
    // call stack is then left out, and the reader goes straight on to the globals.
    out.U64(~uint64_t(0));
  }
  Debug_WriteGlobals(out, (flags & 8) != 0);
  Debug_WriteOutputText(out);
  Debug_WriteDSCounts(out);
  Debug_WriteInstanceList(out, (flags & 1) != 0);
  Debug_WriteDrawState(out, (flags & 2) != 0);
  Debug_WriteSurfaces(out, (flags & 4) != 0);
  Debug_WriteErrorText(out);
}

// The first word tells the reader which layout follows: 0 for the short context of a running game,
// 1 for the full one while paused. The pending output and error text are taken only in the paused
// case.
void Debug_ReadContext(DebugReply& out, DebugRequest& in) {
  const int32_t flags = in.S32();
  if (!Debug_IsPaused()) {
    out.U32(0);
    return Debug_WriteShortContext(out, flags);
  }
  out.U32(1);
  out.U32(Debug_HeapInUse());
  out.U64(0);
  Debug_WriteVMContext(out, flags);
}

void Debug_ReadArrays(DebugReply& out, DebugRequest& in) {
  const uint32_t n = in.U32();
  const int64_t place = out.Placeholder();
  uint32_t done = 0;
  // An entry is 12 bytes, an 8 byte reference and a 4 byte first row, so a cut-off last entry is
  // not answered.
  for (; done < n && in.Has(12); ++done) {
    const uint64_t reference = in.U64();
    int32_t first = in.S32();
    out.U64(reference);
    auto it = HandedOutArrays().find(reference);
    // Only a reference found in the table is followed; an unknown one answers with 0 rows, just
    // like an empty array. The pointer is copied out of the iterator here because writing the rows
    // below can add nested arrays to the same table, and a rehash would invalidate it.
    const RefArray* array = it == HandedOutArrays().end() ? nullptr : it->second;
    const int32_t rows = array && array->rows ? array->rowCount : 0;
    const int32_t sent = Debug_RangeSent(rows, first, kDebugArrayRowCap);
    if (first < 0) first = 0;
    out.U32(uint32_t(rows));
    out.U32(uint32_t(first));
    out.U32(uint32_t(sent));
    for (int32_t r = first; r < first + sent; ++r) {
      const ArrayRow& row = array->rows[r];
      out.U32(uint32_t(row.length));
      for (int32_t k = 0; k < row.length; ++k) Debug_WriteValue(out, &row.values[k]);
    }
  }
  out.Patch(place, done);
}

namespace {

template <class T>
T* Structure(DsIdTable<T>& table, uint32_t id) {
  // Ids above the int32 range are turned away before the cast, which would otherwise make them
  // negative indices.
  return id <= 0x7FFFFFFFu ? table.Get(int32_t(id)) : nullptr;
}

void WriteValues(DebugReply& out, const std::vector<const Value*>& values, int32_t first) {
  int32_t total = int32_t(values.size());
  const int32_t sent = Debug_WriteRangeCount(out, total, &first);
  for (int32_t k = first; k < first + sent; ++k) Debug_WriteValue(out, values[size_t(k)]);
}

// Sends width, height and a column count, then the cells column by column. A negative first asks
// for the whole grid; otherwise first names the single column wanted. On a 3 by 2 grid, first 1
// sends the cells (1,0) and (1,1), and first 3 sends none.
void WriteGrid(DebugReply& out, const CDS_Grid& grid, int32_t first) {
  const int32_t w = grid.Width(), h = grid.Height();
  out.U32(uint32_t(w));
  out.U32(uint32_t(h));
  int32_t from = 0, columns = 0;
  if (first < 0) {
    // All or nothing, as in Debug_RangeSent: a grid over the cell cap sends 0 columns, and the
    // reader can still ask column by column. The product is taken in 64 bits so that large sides
    // do not overflow.
    columns = int64_t(w) * h <= kDebugGridCellCap ? w : 0;
  } else if (first < w) {
    from = first;
    columns = 1;
  }
  if (h <= 0) columns = std::min(columns, w);
  out.U32(uint32_t(columns));
  for (int32_t c = from; c < from + columns; ++c)
    for (int32_t r = 0; r < h; ++r) Debug_WriteValue(out, grid.Cell(c, r));
}

// The Values of a structure in the read-out's order (pairs for maps and priority queues).
bool CollectStructure(uint32_t kind, uint32_t id, std::vector<const Value*>* values) {
  // The pointers collected point into the live structure, not at copies. They are good only until
  // it changes, and Debug_EditDataStructure relies on this to write through them.
  switch (kind) {
    case 0: {
      const CDS_List* list = Structure(DsListTable(), id);
      if (!list) return false;
      for (int32_t k = 0; k < list->Size(); ++k) values->push_back(list->GetItem(k));
      return true;
    }
    case 1: {
      const CDS_Map* map = Structure(DsMapTable(), id);
      if (!map) return false;
      // Keys land at even positions and values at odd ones, so pair k is at 2k and 2k + 1.
      map->ForEach([&](const MapPair* p) {
        values->push_back(&p->key);
        values->push_back(&p->value);
      });
      return true;
    }
    case 2: {
      const CDS_Stack* stack = Structure(DsStackTable(), id);
      if (!stack) return false;
      stack->ForEach([&](const Value& v) { values->push_back(&v); });
      std::reverse(values->begin(), values->end());  // from the top down
      return true;
    }
    case 3: {
      const CDS_Queue* queue = Structure(DsQueueTable(), id);
      if (!queue) return false;
      queue->ForEach([&](const Value& v) { values->push_back(&v); });
      return true;
    }
    case 4: {
      const CDS_Priority* priority = Structure(DsPriorityTable(), id);
      if (!priority) return false;
      // Callers read the entries two by two: the item at 2k and its priority at 2k + 1.
      priority->ForEach([&](const Value& v) { values->push_back(&v); });
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

void Debug_ReadDataStructures(DebugReply& out, DebugRequest& in) {
  const uint32_t n = in.U32();
  const int64_t place = out.Placeholder();
  uint32_t done = 0;
  // Each 12 byte entry is echoed as kind, id and first row before its contents, so the reader can
  // match answers to requests. The continue statements still count the entry.
  for (; done < n && in.Has(12); ++done) {
    const uint32_t kind = in.U32();
    const uint32_t id = in.U32();
    int32_t first = in.S32();
    out.U32(kind);
    out.U32(id);
    // The echo shows a negative first as 0, but the variable keeps its sign because the range
    // functions below need it to recognise a request for everything.
    out.U32(uint32_t(std::max(first, 0)));
    if (kind > 5) continue;  // nothing for a kind we do not know
    if (kind == 5) {
      const CDS_Grid* grid = Structure(DsGridTable(), id);
      if (grid) WriteGrid(out, *grid, first);
      else out.U32(kAbsent);
      continue;
    }
    std::vector<const Value*> values;
    if (!CollectStructure(kind, id, &values)) {
      out.U32(kAbsent);
      continue;
    }
    if (kind == 1 || kind == 4) {
      // Pairs: counted and sent by the pair.
      const int32_t total = int32_t(values.size() / 2);
      const int32_t sent = Debug_WriteRangeCount(out, total, &first);
      // The range counts pairs, while values holds two entries for each. A map of 3 pairs has 6
      // entries; with first 1 the loop sends the entries 2, 3 and 4, 5.
      for (int32_t k = first; k < first + sent; ++k) {
        Debug_WriteValue(out, values[size_t(2 * k)]);
        if (kind == 1) {
          Debug_WriteValue(out, values[size_t(2 * k + 1)]);
        } else {
          const Value* p = values[size_t(2 * k + 1)];
          // A priority goes out as a bare double without a kind word, unlike the item before it.
          // Kinds that are not numbers are sent as 0.
          out.F64(p->Kind() == ValueKind::Real || p->Kind() == ValueKind::Bool ? p->real
                  : p->Kind() == ValueKind::Int32                          ? double(p->i32)
                  : p->Kind() == ValueKind::Int64                          ? double(p->i64)
                                                                           : 0.0);
        }
      }
      continue;
    }
    WriteValues(out, values, first);
  }
  out.Patch(place, done);
}

void Debug_ReadBuffers(DebugReply& out, DebugRequest& in) {
  const int32_t n = in.S32();
  const int64_t place = out.Placeholder();
  uint32_t done = 0;
  // Both sides are widened to signed 64 bits so that a negative n gives no entries. Compared as
  // unsigned, -1 would mean over four billion.
  for (; int64_t(done) < int64_t(n) && in.Has(8); ++done) {
    const int32_t id = in.S32();
    const uint32_t page = in.U32();
    out.U32(uint32_t(id));
    IBuffer* buffer = GetBufferById(id);
    if (!buffer) {
      out.U32(kAbsent);
      continue;
    }
    const int64_t size = std::max<int64_t>(buffer->size, 0);
    int64_t offset = int64_t(page) * kDebugBufferPage;
    // A page past the end falls back to the last one that has data. With a page size P and 2P + 1
    // bytes, page 9 gives offset 2P and count 1; with exactly 2P bytes it gives offset P and a
    // full page. An empty buffer gives offset 0 and count 0.
    if (offset >= size) offset = size > 0 ? (size - 1) / kDebugBufferPage * kDebugBufferPage : 0;
    const int64_t count = std::min<int64_t>(size - offset, kDebugBufferPage);
    out.U32(uint32_t(size));
    out.U32(uint32_t(buffer->kind));
    out.U32(uint32_t(buffer->alignment));
    out.U32(uint32_t(buffer->Position()));
    out.U32(uint32_t(offset));
    out.U32(uint32_t(count));
    if (count > 0) out.Bytes(buffer->data + offset, count);
  }
  out.Patch(place, done);
}

// Replaces one existing element and replies 1 if it was found, else 0; nothing is added or
// resized. The request is kind, id, index, second, type and the new value. Only grids use second,
// as the row with index as the column, but it is present for the other kinds too.
void Debug_EditDataStructure(DebugReply& out, DebugRequest& in) {
  const uint32_t kind = in.U32();
  const uint32_t id = in.U32();
  const uint32_t index = in.U32();
  const uint32_t second = in.U32();
  const uint32_t type = in.U32();
  Value value = Value::MakeReal(0);
  if (type == 1) {
    const std::string text = in.String();
    Value_SetStringBytes(&value, text.data(), text.size());
  } else {
    value = Value::MakeReal(in.F64());
  }
  Value* target = nullptr;
  // One check after all the reads is enough: a request marked bad leaves target null, so nothing
  // is changed and the reply is 0.
  if (!in.bad) {
    if (kind == 5) {
      CDS_Grid* grid = Structure(DsGridTable(), id);
      if (grid && index < uint32_t(std::max(grid->Width(), 0)) && second < uint32_t(std::max(grid->Height(), 0)))
        target = grid->WritableCell(int32_t(index), int32_t(second));
    } else {
      std::vector<const Value*> values;
      if (kind <= 4 && CollectStructure(kind, id, &values)) {
        // Maps and priority queues change the value of their index-th pair.
        const bool pairs = kind == 1 || kind == 4;
        // Computed in 64 bits because index comes from the request: 0x80000000 doubled in 32 bits
        // would wrap to 0 and hit the first pair. For stacks, index 0 is the top, following the
        // order of CollectStructure.
        const uint64_t at = pairs ? uint64_t(index) * 2 + (kind == 1 ? 1 : 0) : index;
        if (at < values.size()) target = const_cast<Value*>(values[size_t(at)]);
      }
    }
  }
  if (target) target->Assign(&value);
  // The value read from the request is released here whether or not a target was found.
  if (value.NeedsRelease()) Value_Free(&value);
  out.U32(target ? 1 : 0);
}

// Script objects, call frames, textures ---------------------------------------------------------

void Debug_WriteObjectProperties(DebugReply& out, QXObjectBase* object) {
  const int64_t place = out.Placeholder();
  uint32_t n = 0;
  PropertyIterator walk;
  walk.Init(object, 0);
  Value name = Value::MakeUnset(), value = Value::MakeUnset();
  while (walk.Step(&name, &value)) {
    // Unset properties are skipped and not counted. A name that is not a string is sent as a null
    // text, so the value after it keeps its place.
    if (!value.Is(ValueKind::Unset)) {
      out.String(name.Is(ValueKind::String) ? Value_GetStringText(&name) : nullptr);
      Debug_WriteValue(out, &value);
      ++n;
    }
    // Name and value are released every round, also for skipped properties, and then reset to
    // Unset so that the next Step does not start from values already freed.
    if (name.NeedsRelease()) Value_Free(&name);
    if (value.NeedsRelease()) Value_Free(&value);
    name = value = Value::MakeUnset();
  }
  out.Patch(place, n);
}

void Debug_ReadObjects(DebugReply& out, DebugRequest& in) {
  const uint32_t n = in.U32();
  const int64_t place = out.Placeholder();
  uint32_t done = 0;
  for (; done < n && in.Has(8); ++done) {
    const uint64_t reference = in.U64();
    out.U64(reference);
    // Only what this run handed out and is still alive is read; anything else is absent.
    QXObjectBase* object = reference ? HandedOutObject(reference) : nullptr;
    if (!object) {
      out.U32(0);
      continue;
    }
    out.U32(1);
    // Arrays and objects among the properties go out as references and are recorded on the way, so
    // the debugger can open nested ones with further requests.
    Debug_WriteObjectProperties(out, object);
  }
  out.Patch(place, done);
}

// Returns a copy of the bytecode with the words that applied breakpoints have overwritten put
// back. The live code keeps its breakpoints. Null code or a size of 0 or less gives an empty
// result.
std::vector<uint8_t> Debug_UnpatchedCode(const uint8_t* code, int32_t size) {
  if (!code || size <= 0) return {};
  std::vector<uint8_t> copy(code, code + size);
  const VMBreakpoint* table = VM_Breakpoints();
  for (int32_t k = 0; table && k < kVMBreakpointCount; ++k) {
    const VMBreakpoint& p = table[k];
    if (p.address == -1 || !p.applied) continue;
    const intptr_t at = p.address - reinterpret_cast<intptr_t>(code);
    // The table covers breakpoints in all code, so one belonging elsewhere gives an offset outside
    // this block and is skipped. The full 4 byte word must fit: in 16 bytes of code, offset 12 is
    // restored and 13 is not.
    if (at >= 0 && at + 4 <= intptr_t(size)) std::memcpy(copy.data() + at, &p.savedWord, 4);
  }
  return copy;
}

namespace {

// One item of the interpreter's untyped stack as a Value to write (nothing is taken over).
bool TypedItem(uint8_t type, const uint8_t* at, Value* v) {
  *v = Value::MakeUndefined();
  switch (type) {
    case kVMDouble: *v = Value::MakeReal(VM_Read<double>(at)); return true;
    case kVMFloat: *v = Value::MakeReal(VM_Read<float>(at)); return true;
    // Clearing all eight bytes first leaves no stale upper half beside the 4 byte member.
    case kVMInt32: v->i64 = 0; v->i32 = VM_Read<int32_t>(at); v->kind = uint32_t(ValueKind::Int32); return true;
    case kVMInt64: v->i64 = VM_Read<int64_t>(at); v->kind = uint32_t(ValueKind::Int64); return true;
    case kVMBool: v->real = VM_Read<int32_t>(at) != 0; v->kind = uint32_t(ValueKind::Bool); return true;
    // The 16 bytes are copied as they stand, without raising a reference count. The result borrows
    // from the stack and must not be freed.
    case kVMValue: std::memcpy(static_cast<void*>(v), at, 16); return true;
    case kVMString:
    case kVMDebugString:
      v->i64 = 0;
      v->str = VM_StringPeek(VM_Read<uint32_t>(at));
      v->kind = uint32_t(ValueKind::String);
      return true;
    default: return false;  // a with frame holds no value
  }
}

// The values a caller holds on the stack between from and to while its call at callOffset runs:
// its typed stack after the call, less the call's result. Nothing when the types do not account
// for exactly those bytes.
void WriteHeldValues(DebugReply& out, const CCode* caller, int32_t returnOffset, const uint8_t* from,
                     const uint8_t* to) {
  std::vector<Value> held;
  std::vector<uint8_t> types;
  const VMBuffer* b = caller->bytecode.get();
  // The type analysis has to see the real instructions, so it works on code without breakpoint
  // words. The bytecode must exist here; Debug_WriteCallStack checks that before calling.
  const std::vector<uint8_t> code = Debug_UnpatchedCode(b->data, b->size);
  if (from && to && from <= to && returnOffset >= 0 &&
      VM_StackTypesAt(code.data(), uint32_t(code.size()), uint32_t(returnOffset), &types) && !types.empty()) {
    // The types describe the stack after the call has returned, with its result on top. While the
    // callee is still running that result is not there, so its type is dropped.
    types.pop_back();
    int64_t bytes = 0;
    for (uint8_t t : types) bytes += t == kVMCheckWithItem ? kVMWithFrameSize : VMTypeSize(t);
    // The sizes must add up to exactly the bytes between from and to. If they differ, reading on
    // would take items at wrong offsets, so a count of 0 is sent instead.
    if (bytes == to - from) {
      // The top item lies lowest; the values go out bottom first, as they were pushed.
      const uint8_t* at = from;
      // Walks the types from the top down while the address rises. For an int32 pushed before a
      // double, the double is read at from and the int32 after it; the reversal below restores the
      // push order. With frames are stepped over by their size but not sent.
      for (size_t i = types.size(); i-- > 0;) {
        Value v;
        if (TypedItem(types[i], at, &v)) held.push_back(v);
        at += types[i] == kVMCheckWithItem ? kVMWithFrameSize : VMTypeSize(types[i]);
      }
      std::reverse(held.begin(), held.end());
    }
  }
  out.U32(uint32_t(held.size()));
  for (const Value& v : held) Debug_WriteValue(out, &v);
}

}  // namespace

// Writes the current call's arguments, then one entry per calling frame from the innermost
// outwards: code reference, return offset, self and other ids, held values and locals. When
// switched off or without a context, all ones replace the argument count and nothing follows.
void Debug_WriteCallStack(DebugReply& out, bool on) {
  const VMContext* c = VMCurrentContext;
  if (!on || !c) return out.U32(0xFFFFFFFFu);
  const ArgumentBlock& args = CurrentArguments;
  const int32_t argc = args.values ? std::max(args.count, 0) : 0;
  out.U32(uint32_t(argc));
  for (int32_t i = 0; i < argc; ++i) Debug_WriteValue(out, &args.values[i]);
  const int64_t place = out.Placeholder();
  uint32_t frames = 0;
  // Frame positions are stored as distances back from the high end of the stack block. With a
  // stackSize of 4096, a saved distance of 256 means the frame at end - 256.
  const uint8_t* end = c->stack ? c->stack + c->stackSize : nullptr;
  const uint8_t* fp = c->framePointer;
  for (int32_t d = 0; d < c->depth && fp && end; ++d) {
    // A frame outside the run's stack block is never read.
    if (fp < c->stack || fp + sizeof(VMFrame) > end) break;
    VMFrame f;
    std::memcpy(static_cast<void*>(&f), fp, sizeof f);
    const CCode* caller = f.savedCode;
    if (!caller || !caller->bytecode || !caller->bytecode->data) break;
    // A distance outside the block gives null. The present frame is still written, though without
    // held values, and the walk then ends because fp becomes null.
    const uint8_t* callerFp = f.savedFrameDistance < 0 || f.savedFrameDistance > c->stackSize
                                  ? nullptr
                                  : end - f.savedFrameDistance;
    out.U64(Reference(caller->bytecode->data));
    out.U32(uint32_t(f.savedPc));
    out.U32(f.savedSelf ? uint32_t(f.savedSelf->id) : 0);
    out.U32(f.savedOther ? uint32_t(f.savedOther->id) : 0);
    // Finds where the caller's own stack items begin, past the frame and the arguments at 16 bytes
    // each. With 2 arguments and no shift that is sizeof(VMFrame) + 32 above fp. The items run
    // from there up to the caller's frame pointer.
    const int64_t above = int64_t(sizeof(VMFrame)) + 16 * int64_t(std::max(f.argumentCount, 0)) + f.argumentShift;
    const uint8_t* from = above >= 0 && above <= end - fp ? fp + above : nullptr;
    WriteHeldValues(out, caller, f.savedPc, from, callerFp && callerFp <= end ? callerFp : nullptr);
    // The caller's own locals: the frame saved them.
    const QXObjectBase* locals = f.savedLocals;
    WriteVariableSlots(out, locals ? locals->slots : nullptr, true, 200000, locals ? locals->slot_count : 0);
    ++frames;
    fp = callerFp;
  }
  out.Patch(place, frames);
}

void Debug_ReadTextures(DebugReply& out, DebugRequest& in) {
  const int32_t n = in.S32();
  const int64_t place = out.Placeholder();
  uint32_t done = 0;
  for (; int64_t(done) < int64_t(n) && in.Has(8); ++done) {
    const uint32_t id = in.U32();
    const uint32_t kind = in.U32();
    int32_t textureId = -1, surfaceId = -1, width = 0, height = 0;
    // Kind 0 names a surface, from which texture, id and size are taken; any other kind names a
    // texture directly, whose size is read from its object below and whose surface id stays -1.
    if (id <= 0x7FFFFFFFu) {
      if (kind == 0) {
        if (const SurfaceRecord* s = GR_Surface_Get(int32_t(id))) {
          textureId = s->texture;
          surfaceId = s->id;
          width = s->width;
          height = s->height;
        }
      } else if (GR_Texture_Exists(int32_t(id))) {
        textureId = int32_t(id);
      }
    }
    GRTexture* texture = textureId >= 0 ? GR_Texture_GetObject(textureId) : nullptr;
    if (texture && kind != 0) {
      width = texture->Width();
      height = texture->Height();
    }
    const int64_t bytes = int64_t(width) * height * 4;
    // Any entry that cannot be answered is a single -1 where the texture id would be, with no size
    // or pixels after it.
    if (!texture || width <= 0 || height <= 0) {
      out.S32(-1);
      continue;
    }
    // The device belongs to the game's thread: during a modal dialog (the keep-alive thread
    // answering) there are no pixels to read.
    if (!Debug_OnGameThread()) {
      RunnerConsole.Output("Debugger read-out of texture %d refused while a dialog holds the game\n", textureId);
      out.S32(-1);
      continue;
    }
    // The 20 bytes are the five words written before the pixels: texture, surface, width, height
    // and byte count. The check comes before the read, so a picture that cannot be sent is not
    // fetched at all.
    if (out.at + 20 + bytes > kDebugMaxReply) {
      RunnerConsole.Output("Debugger read-out of texture %d (%d x %d) refused: past the reply's %lld bytes\n", textureId,
                           width, height, static_cast<long long>(kDebugMaxReply));
      out.S32(-1);
      continue;
    }
    uint32_t* pixels = GR_Texture_ReadPixels(texture, 0, 0, width, height);
    if (!pixels) {
      out.S32(-1);  // nothing to read it with
      continue;
    }
    out.S32(textureId);
    out.S32(surfaceId);
    out.U32(uint32_t(width));
    out.U32(uint32_t(height));
    out.U32(uint32_t(bytes));
    out.Bytes(pixels, bytes);
    // The pixel block belongs to this function once read, and it is freed only after its bytes are
    // in the reply.
    MemoryManager::Free(pixels);
  }
  out.Patch(place, done);
}
