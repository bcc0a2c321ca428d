// The skeleton built-ins: thin handlers over CSkeletonInstance and CSkeletonSprite that choose
// the target, read the arguments and set the result.
#include "engine/resources/skeleton_builtins.h"

#include <string>

#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value.h"
#include "engine/data/ds_list.h"
#include "engine/resources/skeleton.h"
#include "engine/resources/sprite.h"
#include "engine/world/instance.h"

namespace {

// Opens a handler: SKELETON_BUILTIN(skeleton_skin_get) becomes void F_skeleton_skin_get(result,
// self, other, argc, args), and the braces after it are the body. All handlers share this
// signature so that kSkeletonFunctions can hold them as BuiltinHandler; most of them use only some
// of the parameters, hence the maybe_unused marks.
#define SKELETON_BUILTIN(name)                                                                                     \
  void F_##name([[maybe_unused]] Value& result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
                [[maybe_unused]] int argc, [[maybe_unused]] Value* args)

// Null when there is no calling instance or when it has no skeleton, so one test in a handler
// covers both. The cast is not checked at run time: what GetSkeletonInstance returns has to be a
// CSkeletonInstance.
CSkeletonInstance* SelfSkeleton(CInstance* self) {
  return self ? static_cast<CSkeletonInstance*>(self->GetSkeletonInstance()) : nullptr;
}

// The text travels as a C string, so it ends at its first zero byte.
void SetText(Value& result, const std::string& text) { Value_SetString(&result, text.c_str()); }

// The skeletal sprite of an index, else null.
CSkeletonSprite* SkeletalSprite(int32_t index) {
  CSprite* s = Sprite_Get(index);
  // Null for an index without a sprite, for a sprite of another kind, and for a skeletal sprite
  // whose data did not read, since that one stays in the table without a skeleton.
  return s && s->kind == kSpriteSkeletal ? s->skeleton.get() : nullptr;
}

// Self's skeleton, after the default result is set; null stops the handler.
CSkeletonInstance* Target(Value& result, CInstance* self, double fallback) {
  // Setting the fallback first lets a handler simply return when the pointer is null. The fallback
  // differs by built-in: without a skeleton skeleton_skin_set leaves -1, skeleton_animation_set
  // leaves 0.
  result.SetReal(fallback);
  return SelfSkeleton(self);
}
// The counterpart of Target for built-ins that answer text: the result is already a string when no
// skeleton is found, so a script gets the same type either way.
CSkeletonInstance* TextTarget(Value& result, CInstance* self) {
  SetText(result, "");
  return SelfSkeleton(self);
}

SKELETON_BUILTIN(skeleton_animation_set) {
  CSkeletonInstance* s = Target(result, self, 0);
  if (!s) return;
  s->SetAnimation(GetArgString(args, 0));
  // Restarts the instance's frame position along with the new animation. No null test on self is
  // needed: SelfSkeleton gives a skeleton only for a non-null self.
  self->image_index = 0;
  result.SetReal(1);
}

SKELETON_BUILTIN(skeleton_animation_set_ext) {
  CSkeletonInstance* s = Target(result, self, -1);
  if (!s) return;
  const char* name = GetArgString(args, 0);
  // Argument 1 is the track. Unlike skeleton_animation_set, this leaves image_index alone, so
  // setting a further track does not restart the instance's frame position.
  s->SetAnimationExt(name, GetArgInt32(args, 1));
  result.SetReal(1);
}

// skeleton_animation_get() and skeleton_animation_get_ext(track): the track only when given.
SKELETON_BUILTIN(skeleton_animation_get) {
  CSkeletonInstance* s = TextTarget(result, self);
  if (!s) return;
  // One handler serves both names. With any argument count other than 1 it asks for track 0 and
  // does not touch args.
  SetText(result, s->GetAnimation(argc == 1 ? GetArgInt32(args, 0) : 0));
}

SKELETON_BUILTIN(skeleton_animation_get_duration) {
  CSkeletonInstance* s = Target(result, self, 0);
  if (!s) return;
  result.SetReal(s->GetAnimationDuration(GetArgString(args, 0)));
}

SKELETON_BUILTIN(skeleton_animation_clear) {
  CSkeletonInstance* s = Target(result, self, 0);
  // The result stays 0 whether or not there was a skeleton to clear.
  if (s) s->ClearTrack(GetArgInt32(args, 0));
}

SKELETON_BUILTIN(skeleton_animation_mix) {
  // The only one that reads its arguments before it looks for a skeleton.
  result.SetReal(-1);
  // Both names are copied into strings, so neither depends on the pointers GetArgString returned
  // while the later arguments are read.
  const std::string from = GetArgString(args, 0), to = GetArgString(args, 1);
  const float duration = GetArgFloat(args, 2);
  CSkeletonInstance* s = SelfSkeleton(self);
  if (!s) return;
  s->SetMix(from.c_str(), to.c_str(), duration);
  result.SetReal(1);
}

SKELETON_BUILTIN(skeleton_skin_set) {
  CSkeletonInstance* s = Target(result, self, -1);
  if (!s) return;
  s->SetSkin(GetArgString(args, 0));
  result.SetReal(1);
}

SKELETON_BUILTIN(skeleton_skin_get) {
  if (CSkeletonInstance* s = TextTarget(result, self)) SetText(result, s->GetSkin());
}

SKELETON_BUILTIN(skeleton_attachment_set) {
  CSkeletonInstance* s = Target(result, self, -1);
  if (!s) return;
  // A number names a sprite, whose name is the attachment's; one that names no sprite clears.
  std::string name;
  bool has = true;
  // Only the argument's kind decides how it is read: the number 5 is a sprite index, the text "5"
  // is an attachment name.
  const ValueKind k = args[1].Kind();
  if (k == ValueKind::Real || k == ValueKind::Int32 || k == ValueKind::Int64 || k == ValueKind::Bool) {
    const int32_t sprite = GetArgInt32(args, 1);
    // Existence is tested before the name is asked for. If sprite 5 is named "spr_sword", the
    // attachment becomes "spr_sword"; if there is no sprite 5, has turns false and name stays
    // unused.
    has = Sprite_Exists(sprite);
    if (has) name = Sprite_Name(sprite);
  } else {
    name = GetArgString(args, 1);
  }
  const std::string slot = GetArgString(args, 0);
  // Null, not a name, is what tells SetAttachment to clear the slot. The result is 1 in both
  // cases, so it says only that a skeleton was there.
  s->SetAttachment(slot.c_str(), has ? name.c_str() : nullptr);
  result.SetReal(1);
}

SKELETON_BUILTIN(skeleton_attachment_get) {
  if (CSkeletonInstance* s = TextTarget(result, self)) SetText(result, s->GetAttachment(GetArgString(args, 0)));
}

SKELETON_BUILTIN(skeleton_attachment_create) {
  CSkeletonInstance* s = Target(result, self, -1);
  if (!s) return;
  const int32_t spriteIndex = GetArgInt32(args, 1), subimage = GetArgInt32(args, 2);
  const CSprite* sprite = Sprite_Get(spriteIndex);
  // A missing sprite or a negative subimage leaves the -1 set by Target, and nothing is created.
  if (!sprite || subimage < 0) return;
  // The argument order is name, sprite, subimage, x and y offset, x and y scale, angle: 0 to 7,
  // which matches the count of 8 in the table below.
  const float xo = GetArgFloat(args, 3), yo = GetArgFloat(args, 4), xs = GetArgFloat(args, 5), ys = GetArgFloat(args, 6);
  const float angle = GetArgFloat(args, 7);
  const std::string name = GetArgString(args, 0);
  s->CreateAttachment(name.c_str(), *sprite, subimage, xo, yo, xs, ys, angle);
  result.SetReal(1);
}

SKELETON_BUILTIN(skeleton_collision_draw_set) {
  CSkeletonInstance* s = Target(result, self, -1);
  if (!s) return;
  // Only stores the switch on the skeleton instance; nothing is drawn here.
  s->drawBounds = GetArgBool(args, 0);
  result.SetReal(1);
}

// The four bone built-ins: 1 when the bone and the map were found, else 0.
template <typename Operation>
void BoneBuiltin(Value& result, CInstance* self, Value* args, Operation operation) {
  // Three results are possible: -1 without a skeleton, 0 when the operation fails and 1 when it
  // succeeds, so a script can tell a missing skeleton from a missing bone or map.
  CSkeletonInstance* s = Target(result, self, -1);
  if (!s) return;
  const std::string bone = GetArgString(args, 0);
  result.SetReal(operation(*s, bone.c_str(), GetArgInt32(args, 1)) ? 1 : 0);
}

// The lambda only picks the member to call; finding the skeleton, reading the bone name and map
// index, and setting the result are BoneBuiltin's work. A further bone operation with the same
// arguments needs just another such lambda and a table row.
SKELETON_BUILTIN(skeleton_bone_data_get) {
  BoneBuiltin(result, self, args, [](CSkeletonInstance& s, const char* b, int32_t m) { return s.GetBoneData(b, m); });
}
SKELETON_BUILTIN(skeleton_bone_data_set) {
  BoneBuiltin(result, self, args, [](CSkeletonInstance& s, const char* b, int32_t m) { return s.SetBoneData(b, m); });
}
SKELETON_BUILTIN(skeleton_bone_state_get) {
  BoneBuiltin(result, self, args, [](CSkeletonInstance& s, const char* b, int32_t m) { return s.GetBoneState(b, m); });
}
SKELETON_BUILTIN(skeleton_bone_state_set) {
  BoneBuiltin(result, self, args, [](CSkeletonInstance& s, const char* b, int32_t m) { return s.SetBoneState(b, m); });
}

SKELETON_BUILTIN(draw_skeleton) {
  // The result stays -1 even after a successful draw, so it tells a script nothing about whether
  // anything was drawn.
  result.SetReal(-1);
  CSkeletonSprite* sprite = SkeletalSprite(GetArgInt32(args, 0));
  if (!sprite) return;
  const std::string animation = GetArgString(args, 1), skin = GetArgString(args, 2);
  // Argument 3 is read as a whole number here, while draw_skeleton_time reads it as a float. This
  // draw also passes self on, which may be null; DrawTime takes no instance.
  sprite->Draw(animation.c_str(), skin.c_str(), GetArgInt32(args, 3), GetArgFloat(args, 4), GetArgFloat(args, 5),
               GetArgFloat(args, 6), GetArgFloat(args, 7), GetArgFloat(args, 8), GetArgUInt32(args, 9),
               GetArgFloat(args, 10), self);
}

SKELETON_BUILTIN(draw_skeleton_time) {
  result.SetReal(-1);
  CSkeletonSprite* sprite = SkeletalSprite(GetArgInt32(args, 0));
  if (!sprite) return;
  const std::string animation = GetArgString(args, 1), skin = GetArgString(args, 2);
  sprite->DrawTime(animation.c_str(), skin.c_str(), GetArgFloat(args, 3), GetArgFloat(args, 4), GetArgFloat(args, 5),
                   GetArgFloat(args, 6), GetArgFloat(args, 7), GetArgFloat(args, 8), GetArgUInt32(args, 9),
                   GetArgFloat(args, 10));
}

SKELETON_BUILTIN(draw_skeleton_collision) {
  result.SetReal(-1);
  CSkeletonSprite* sprite = SkeletalSprite(GetArgInt32(args, 0));
  if (!sprite) return;
  // The colour argument is not used: the outline takes the draw colour.
  const std::string animation = GetArgString(args, 1);
  // There is no skin argument, so the numbers start at index 2, one place earlier than in the two
  // draws above.
  sprite->DrawCollision(animation.c_str(), GetArgInt32(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4),
                        GetArgFloat(args, 5), GetArgFloat(args, 6), GetArgFloat(args, 7));
}

// The list built-ins: the sprite must be skeletal and the list must exist.
template <void (CSkeletonSprite::*Fill)(int32_t) const>
void ListBuiltin(Value& result, Value* args, const char* notSkeleton) {
  // Stays the result on every path, including after the list was filled. Fill is a template
  // argument, so each built-in gets its own instance with the member call fixed at compile time.
  result.SetReal(-1);
  CSkeletonSprite* sprite = SkeletalSprite(GetArgInt32(args, 0));
  if (!sprite) {
    // The sprite is tested before the list: when both are wrong, only this message appears. The
    // return keeps a null sprite from reaching the fill.
    ReportError(notSkeleton, false);
    return;
  }
  const int32_t list = GetArgInt32(args, 1);
  // Fill receives only the index, so the list is looked up here first and a bad index ends in a
  // message.
  if (!DsListTable().Get(list)) {
    ReportError("Data structure with index does not exist.", false);
    return;
  }
  (sprite->*Fill)(list);
}

SKELETON_BUILTIN(skeleton_animation_list) {
  ListBuiltin<&CSkeletonSprite::GetAnimationList>(result, args, "skeleton_animation_list: Sprite is not a Skeleton");
}
SKELETON_BUILTIN(skeleton_skin_list) {
  ListBuiltin<&CSkeletonSprite::GetSkinList>(result, args, "skeleton_skin_list: Sprite is not a Skeleton");
}
SKELETON_BUILTIN(skeleton_slot_data) {
  ListBuiltin<&CSkeletonSprite::GetSlotList>(result, args, "skeleton_slot_map: Sprite is not a Skeleton");
}

// One row for each script name. Rows are registered from top to bottom, so moving one changes the
// order in the function table. Two names may share a handler, as skeleton_animation_get and
// skeleton_animation_get_ext do.
constexpr struct {
  const char* name;
  BuiltinHandler handler;
  // The argument count handed to Function_Add.
  int32_t count;
} kSkeletonFunctions[] = {
    {"skeleton_animation_set", F_skeleton_animation_set, 1},
    {"skeleton_animation_get", F_skeleton_animation_get, 0},
    {"skeleton_animation_mix", F_skeleton_animation_mix, 3},
    {"skeleton_animation_set_ext", F_skeleton_animation_set_ext, 2},
    {"skeleton_animation_get_ext", F_skeleton_animation_get, 1},
    {"skeleton_animation_get_duration", F_skeleton_animation_get_duration, 1},
    {"skeleton_animation_clear", F_skeleton_animation_clear, 1},
    {"skeleton_skin_set", F_skeleton_skin_set, 2},
    {"skeleton_skin_get", F_skeleton_skin_get, 2},
    {"skeleton_attachment_set", F_skeleton_attachment_set, 2},
    {"skeleton_attachment_get", F_skeleton_attachment_get, 2},
    {"skeleton_attachment_create", F_skeleton_attachment_create, 8},
    {"skeleton_collision_draw_set", F_skeleton_collision_draw_set, 1},
    {"skeleton_bone_data_get", F_skeleton_bone_data_get, 2},
    {"skeleton_bone_data_set", F_skeleton_bone_data_set, 2},
    {"skeleton_bone_state_get", F_skeleton_bone_state_get, 2},
    {"skeleton_bone_state_set", F_skeleton_bone_state_set, 2},
    {"draw_skeleton", F_draw_skeleton, 11},
    {"draw_skeleton_time", F_draw_skeleton_time, 11},
    {"draw_skeleton_collision", F_draw_skeleton_collision, 9},
    {"skeleton_animation_list", F_skeleton_animation_list, 2},
    {"skeleton_skin_list", F_skeleton_skin_list, 2},
    {"skeleton_slot_data", F_skeleton_slot_data, 2},
};
// Adding or removing a row stops the build until this number is changed too.
static_assert(std::size(kSkeletonFunctions) == 23);

}  // namespace

void RegisterSkeletonFunctions() {
  for (const auto& f : kSkeletonFunctions) Function_Add(f.name, f.handler, f.count, false);
}
