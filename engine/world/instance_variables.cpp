// The built-in variables of an instance and the first independent ones: getters and setters
// over the instance's fields and the setters that keep motion and the bounding box consistent.
#include "engine/world/instance_variables.h"

#include <cmath>

#include "engine/core/builtin_variable.h"
#include "engine/core/seams/online_services.h"
#include "engine/core/seams/physics_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/value.h"
#include "engine/world/global_variables.h"
#include "engine/world/instance.h"
#include "engine/world/instance_math.h"
#include "engine/world/main_loop.h"
#include "engine/world/variable_rules.h"

namespace {

// Helpers --------------------------------------------------------------------

// Built-in instance variables apply to instances only (not to the global object or a script
// object that a caller might pass as self).
CInstance* AsInstance(QXObjectBase* self) {
  // Any other kind of self makes every instance getter and setter below return false.
  return self && self->object_kind == QXObjectBase::kInstance ? static_cast<CInstance*>(self) : nullptr;
}

// Every setter reads the incoming value as a real through the variable rules, whatever its kind.
double Real(const Value* value) { return Variable_RealOf(value); }

int32_t Rounded(double v) { return RoundToInt32(v); }
int32_t RoundedFromSingle(double v) { return Rounded(double(float(v))); }

int32_t Element(int32_t arrayIndex, int32_t count) { return Variable_Element(arrayIndex, count); }
bool Put(Value* out, double v) { return Variable_PutReal(out, v); }

// Getter and setter of an instance field read as a real and stored as given.
template <auto Field>
bool GetField(QXObjectBase* self, int32_t, Value* out) {
  CInstance* i = AsInstance(self);
  return i && Put(out, double(i->*Field));
}
template <float CInstance::*Field>
bool SetSingle(QXObjectBase* self, int32_t, Value* value) {
  CInstance* i = AsInstance(self);
  if (i) i->*Field = float(Real(value));
  return i != nullptr;
}
template <int32_t CInstance::*Field>
bool SetRoundedFromSingle(QXObjectBase* self, int32_t, Value* value) {
  CInstance* i = AsInstance(self);
  if (i) i->*Field = RoundedFromSingle(Real(value));
  return i != nullptr;
}
// Flags: any non-zero rounded value sets them (so -1 does).
template <bool CInstance::*Field>
bool SetFlag(QXObjectBase* self, int32_t, Value* value) {
  CInstance* i = AsInstance(self);
  // For example, 0.4 clears the flag, 0.6 sets it, and -0.5 rounds to zero and clears it.
  if (i) i->*Field = RoundedFromSingle(Real(value)) != 0;
  return i != nullptr;
}
// Timeline flags: set when the rounded value is above 0.5.
template <bool CInstance::*Field>
bool SetFlagAboveHalf(QXObjectBase* self, int32_t, Value* value) {
  CInstance* i = AsInstance(self);
  // There is no float narrowing here. The rounded integer is compared with 0.5, so 0.5 rounds to 0
  // and clears the flag, 1.5 rounds to 2 and sets it, and -1 clears it.
  if (i) i->*Field = Rounded(Real(value)) > 0.5;
  return i != nullptr;
}
// A setter that hands the value, as single, to an instance operation.
template <void (CInstance::*Operation)(float)>
bool SetThrough(QXObjectBase* self, int32_t, Value* value) {
  CInstance* i = AsInstance(self);
  if (i) (i->*Operation)(float(Real(value)));
  return i != nullptr;
}
template <void (CInstance::*Operation)(int32_t)>
bool SetThroughRounded(QXObjectBase* self, int32_t, Value* value) {
  CInstance* i = AsInstance(self);
  if (i) (i->*Operation)(RoundedFromSingle(Real(value)));
  return i != nullptr;
}

// Position ---------------------------------------------------------------------------------
bool SV_X(QXObjectBase* self, int32_t, Value* value) {
  // Moves through SetPosition with the current y, so only x changes while the position update
  // still runs.
  CInstance* i = AsInstance(self);
  if (i) i->SetPosition(float(Real(value)), i->y);
  return i != nullptr;
}
bool SV_Y(QXObjectBase* self, int32_t, Value* value) {
  CInstance* i = AsInstance(self);
  if (i) i->SetPosition(i->x, float(Real(value)));
  return i != nullptr;
}

// Alarms ---------------------------------------------------------------------------------
bool GV_Alarm(QXObjectBase* self, int32_t arrayIndex, Value* out) {
  CInstance* i = AsInstance(self);
  // The array index is mapped through Element with kAlarmCount before the alarm is read.
  return i && Put(out, i->GetAlarm(Element(arrayIndex, kAlarmCount)));
}
bool SV_Alarm(QXObjectBase* self, int32_t arrayIndex, Value* value) {
  CInstance* i = AsInstance(self);
  // The alarm value is rounded from single before it is stored.
  if (i) i->SetAlarm(Element(arrayIndex, kAlarmCount), RoundedFromSingle(Real(value)));
  return i != nullptr;
}

// Depth: a change waits on the depth-change list for the re-sort at the end of the batch.
bool SV_Depth(QXObjectBase* self, int32_t, Value* value) {
  CInstance* i = AsInstance(self);
  if (!i) return false;
  const float depth = float(Real(value));
  // Only a real change queues a re-sort; assigning the same depth leaves the list untouched.
  if (depth != i->depth) {
    i->depth = depth;
    PendingDepthChanges.AddUnique(i);
  }
  return true;
}

// Bounding box: a stale box is computed before it is read.
template <int32_t CInstance::*Edge>
bool GetBoxEdge(QXObjectBase* self, int32_t, Value* out) {
  CInstance* i = AsInstance(self);
  if (!i) return false;
  // A stale box is recomputed on first read, so reads after a move or sprite change see current
  // edges.
  if (i->bbox_dirty) i->ComputeBoundingBox();
  return Put(out, i->*Edge);
}

// Sprite and image ---------------------------------------------------------------------------
bool GV_ImageSingle(QXObjectBase* self, int32_t, Value* out) {
  CInstance* i = AsInstance(self);
  // Returns -1 while the image animates, otherwise the frozen image_index.
  return i && Put(out, i->image_speed != 0 ? -1.0 : double(i->image_index));
}
bool SV_ImageSingle(QXObjectBase* self, int32_t, Value* value) {
  CInstance* i = AsInstance(self);
  if (!i) return false;
  const double v = Real(value);
  // A negative value restarts animation at speed 1 and leaves the index alone. Zero or more
  // freezes the image at that index.
  if (v < 0) {
    i->image_speed = 1;
  } else {
    i->image_index = float(v);
    i->image_speed = 0;
  }
  return true;
}
bool GV_ImageNumber(QXObjectBase* self, int32_t, Value* out) {
  CInstance* i = AsInstance(self);
  return i && Put(out, i->GetImageNumber());
}

// A sprite measure times a scale; 0 when sprite_index names no sprite.
template <int32_t SpriteInfo::*Measure, float CInstance::*Scale>
bool GetSpriteMeasure(QXObjectBase* self, int32_t, Value* out) {
  // For example, a width of 32 with xscale -2 gives -64; the sign of the scale is kept.
  CInstance* i = AsInstance(self);
  if (!i) return false;
  SpriteInfo sprite;
  if (!ResourceService().Sprite_GetInfo(i->sprite_index, &sprite)) return Put(out, 0);
  return Put(out, double(sprite.*Measure) * double(i->*Scale));
}

bool SV_ImageBlend(QXObjectBase* self, int32_t, Value* value) {
  CInstance* i = AsInstance(self);
  // The value is rounded from single through int64, then wrapped to 32 bits. For example, -1
  // becomes 4294967295.
  if (i) i->image_blend = uint32_t(int64_t(std::nearbyint(double(float(Real(value))))));
  return i != nullptr;
}

// Physics ------------------------------------------------------------------------------------
template <PhysicsVariable Which>
bool GetPhysics(QXObjectBase* self, int32_t arrayIndex, Value* out) {
  // Fails for an instance without a body or when the physics service rejects the variable or
  // index. The value it reads is narrowed to single before being returned.
  CInstance* i = AsInstance(self);
  double v = 0;
  if (!i || !i->physics_object || !PhysicsService().PhysicsVariable_Get(i->physics_object, Which, arrayIndex, &v))
    return false;
  return Put(out, double(float(v)));
}
template <PhysicsVariable Which>
bool SetPhysics(QXObjectBase* self, int32_t, Value* value) {
  // The full double is passed to the physics service; the getter narrows but this setter does not.
  CInstance* i = AsInstance(self);
  return i && i->physics_object && PhysicsService().PhysicsVariable_Set(i->physics_object, Which, Real(value));
}

// Independent of the instance -------------------------------------------------------------------
bool GV_AsyncLoad(QXObjectBase*, int32_t, Value* out) { return Put(out, OnlineService().AsyncLoadMap()); }
bool GV_IapData(QXObjectBase*, int32_t, Value* out) { return Put(out, OnlineService().IAPDataMap()); }
bool GV_DisplayAa(QXObjectBase*, int32_t, Value* out) { return Put(out, RenderService().AntiAliasingCaps()); }
bool GV_DeltaTime(QXObjectBase*, int32_t, Value* out) { return Put(out, double(MainLoop().stepDuration)); }
// Always reports 1.
bool GV_WebglEnabled(QXObjectBase*, int32_t, Value* out) { return Put(out, 1); }

}  // namespace

// Clears the built-in table first, then registers built-ins and then arguments, in that order.
void Variable_InitBuiltins() {
  Variable_ClearBuiltins();
  Variable_RegisterBuiltins();
  Variable_RegisterArguments();
}

// Pairs each variable name with its getter and setter. Every nullptr setter registers a variable
// with no setter.
void Variable_RegisterBuiltins() {
  using C = CInstance;
  Variable_AddBuiltin("x", GetField<&C::x>, SV_X);
  Variable_AddBuiltin("y", GetField<&C::y>, SV_Y);
  Variable_AddBuiltin("xprevious", GetField<&C::xprevious>, SetSingle<&C::xprevious>);
  Variable_AddBuiltin("yprevious", GetField<&C::yprevious>, SetSingle<&C::yprevious>);
  Variable_AddBuiltin("xstart", GetField<&C::xstart>, SetSingle<&C::xstart>);
  Variable_AddBuiltin("ystart", GetField<&C::ystart>, SetSingle<&C::ystart>);
  // Speed and direction setters go through instance operations so that the motion fields set
  // alongside them stay consistent.
  Variable_AddBuiltin("hspeed", GetField<&C::hspeed>, SetThrough<&C::SetHSpeed>);
  Variable_AddBuiltin("vspeed", GetField<&C::vspeed>, SetThrough<&C::SetVSpeed>);
  Variable_AddBuiltin("direction", GetField<&C::direction>, SetThrough<&C::SetDirection>);
  Variable_AddBuiltin("speed", GetField<&C::speed>, SetThrough<&C::SetSpeed>);
  Variable_AddBuiltin("friction", GetField<&C::friction>, SetSingle<&C::friction>);
  Variable_AddBuiltin("gravity", GetField<&C::gravity>, SetSingle<&C::gravity>);
  Variable_AddBuiltin("gravity_direction", GetField<&C::gravity_direction>, SetSingle<&C::gravity_direction>);
  Variable_AddBuiltin("object_index", GetField<&C::object_index>, nullptr);
  Variable_AddBuiltin("id", GetField<&C::id>, nullptr);
  Variable_AddBuiltin("alarm", GV_Alarm, SV_Alarm);
  Variable_AddBuiltin("solid", GetField<&C::solid>, SetFlag<&C::solid>);
  Variable_AddBuiltin("visible", GetField<&C::visible>, SetFlag<&C::visible>);
  Variable_AddBuiltin("persistent", GetField<&C::persistent>, SetFlag<&C::persistent>);
  Variable_AddBuiltin("depth", GetField<&C::depth>, SV_Depth);
  // The edge getters go through GetBoxEdge, so they never return a stale box.
  Variable_AddBuiltin("bbox_left", GetBoxEdge<&C::bbox_left>, nullptr);
  Variable_AddBuiltin("bbox_right", GetBoxEdge<&C::bbox_right>, nullptr);
  Variable_AddBuiltin("bbox_top", GetBoxEdge<&C::bbox_top>, nullptr);
  Variable_AddBuiltin("bbox_bottom", GetBoxEdge<&C::bbox_bottom>, nullptr);
  // The sprite index goes through SetSpriteIndex after rounding, rather than being stored
  // directly.
  Variable_AddBuiltin("sprite_index", GetField<&C::sprite_index>, SetThroughRounded<&C::SetSpriteIndex>);
  Variable_AddBuiltin("image_index", GetField<&C::image_index>, SetSingle<&C::image_index>);
  Variable_AddBuiltin("image_single", GV_ImageSingle, SV_ImageSingle);
  Variable_AddBuiltin("image_number", GV_ImageNumber, nullptr);
  // Width and the x origin use image_xscale; height and the y origin use image_yscale.
  Variable_AddBuiltin("sprite_width", GetSpriteMeasure<&SpriteInfo::width, &C::image_xscale>, nullptr);
  Variable_AddBuiltin("sprite_height", GetSpriteMeasure<&SpriteInfo::height, &C::image_yscale>, nullptr);
  Variable_AddBuiltin("sprite_xoffset", GetSpriteMeasure<&SpriteInfo::xOrigin, &C::image_xscale>, nullptr);
  Variable_AddBuiltin("sprite_yoffset", GetSpriteMeasure<&SpriteInfo::yOrigin, &C::image_yscale>, nullptr);
  Variable_AddBuiltin("image_xscale", GetField<&C::image_xscale>, SetThrough<&C::SetImageXScale>);
  Variable_AddBuiltin("image_yscale", GetField<&C::image_yscale>, SetThrough<&C::SetImageYScale>);
  Variable_AddBuiltin("image_angle", GetField<&C::image_angle>, SetThrough<&C::SetImageAngle>);
  Variable_AddBuiltin("image_alpha", GetField<&C::image_alpha>, SetSingle<&C::image_alpha>);
  Variable_AddBuiltin("image_blend", GetField<&C::image_blend>, SV_ImageBlend);
  Variable_AddBuiltin("image_speed", GetField<&C::image_speed>, SetSingle<&C::image_speed>);
  Variable_AddBuiltin("mask_index", GetField<&C::mask_index>, SetThroughRounded<&C::SetMaskIndex>);
  Variable_AddBuiltin("path_index", GetField<&C::path_index>, nullptr);
  Variable_AddBuiltin("path_position", GetField<&C::path_position>, SetThrough<&C::SetPathPosition>);
  Variable_AddBuiltin("path_positionprevious", GetField<&C::path_positionprevious>,
                      SetThrough<&C::SetPathPositionPrevious>);
  Variable_AddBuiltin("path_speed", GetField<&C::path_speed>, SetThrough<&C::SetPathSpeed>);
  Variable_AddBuiltin("path_scale", GetField<&C::path_scale>, SetSingle<&C::path_scale>);
  Variable_AddBuiltin("path_orientation", GetField<&C::path_orientation>, SetSingle<&C::path_orientation>);
  // path_endaction and timeline_index are rounded from single on assignment.
  Variable_AddBuiltin("path_endaction", GetField<&C::path_endaction>, SetRoundedFromSingle<&C::path_endaction>);
  Variable_AddBuiltin("timeline_index", GetField<&C::timeline_index>, SetRoundedFromSingle<&C::timeline_index>);
  Variable_AddBuiltin("timeline_position", GetField<&C::timeline_position>, SetSingle<&C::timeline_position>);
  Variable_AddBuiltin("timeline_speed", GetField<&C::timeline_speed>, SetSingle<&C::timeline_speed>);
  // The timeline flags use the above-half rule, not the non-zero rule of solid, visible and
  // persistent.
  Variable_AddBuiltin("timeline_running", GetField<&C::timeline_running>, SetFlagAboveHalf<&C::timeline_running>);
  Variable_AddBuiltin("timeline_loop", GetField<&C::timeline_loop>, SetFlagAboveHalf<&C::timeline_loop>);
  Variable_AddBuiltin("async_load", GV_AsyncLoad, nullptr);
  Variable_AddBuiltin("iap_data", GV_IapData, nullptr);

  using P = PhysicsVariable;
  // Every phy_ variable reads and writes the instance's physics body through the physics service.
  // The entries with no setter can only be read.
  Variable_AddBuiltin("phy_rotation", GetPhysics<P::Rotation>, SetPhysics<P::Rotation>);
  Variable_AddBuiltin("phy_position_x", GetPhysics<P::PositionX>, SetPhysics<P::PositionX>);
  Variable_AddBuiltin("phy_position_y", GetPhysics<P::PositionY>, SetPhysics<P::PositionY>);
  Variable_AddBuiltin("phy_angular_velocity", GetPhysics<P::AngularVelocity>, SetPhysics<P::AngularVelocity>);
  Variable_AddBuiltin("phy_linear_velocity_x", GetPhysics<P::LinearVelocityX>, SetPhysics<P::LinearVelocityX>);
  Variable_AddBuiltin("phy_linear_velocity_y", GetPhysics<P::LinearVelocityY>, SetPhysics<P::LinearVelocityY>);
  Variable_AddBuiltin("phy_speed_x", GetPhysics<P::SpeedX>, SetPhysics<P::SpeedX>);
  Variable_AddBuiltin("phy_speed_y", GetPhysics<P::SpeedY>, SetPhysics<P::SpeedY>);
  Variable_AddBuiltin("phy_angular_damping", GetPhysics<P::AngularDamping>, SetPhysics<P::AngularDamping>);
  Variable_AddBuiltin("phy_linear_damping", GetPhysics<P::LinearDamping>, SetPhysics<P::LinearDamping>);
  Variable_AddBuiltin("phy_bullet", GetPhysics<P::Bullet>, SetPhysics<P::Bullet>);
  Variable_AddBuiltin("phy_fixed_rotation", GetPhysics<P::FixedRotation>, SetPhysics<P::FixedRotation>);
  Variable_AddBuiltin("phy_active", GetPhysics<P::Active>, SetPhysics<P::Active>);
  Variable_AddBuiltin("phy_mass", GetPhysics<P::Mass>, nullptr);
  Variable_AddBuiltin("phy_inertia", GetPhysics<P::Inertia>, nullptr);
  Variable_AddBuiltin("phy_com_x", GetPhysics<P::CentreOfMassX>, nullptr);
  Variable_AddBuiltin("phy_com_y", GetPhysics<P::CentreOfMassY>, nullptr);
  Variable_AddBuiltin("phy_speed", GetPhysics<P::Speed>, nullptr);
  Variable_AddBuiltin("phy_dynamic", GetPhysics<P::Dynamic>, nullptr);
  Variable_AddBuiltin("phy_kinematic", GetPhysics<P::Kinematic>, nullptr);
  Variable_AddBuiltin("phy_sleeping", GetPhysics<P::Sleeping>, nullptr);
  Variable_AddBuiltin("phy_position_xprevious", GetPhysics<P::PositionXPrevious>, nullptr);
  Variable_AddBuiltin("phy_position_yprevious", GetPhysics<P::PositionYPrevious>, nullptr);
  Variable_AddBuiltin("phy_collision_points", GetPhysics<P::CollisionPoints>, nullptr);
  Variable_AddBuiltin("phy_collision_x", GetPhysics<P::CollisionX>, nullptr);
  Variable_AddBuiltin("phy_collision_y", GetPhysics<P::CollisionY>, nullptr);
  Variable_AddBuiltin("phy_col_normal_x", GetPhysics<P::CollisionNormalX>, nullptr);
  Variable_AddBuiltin("phy_col_normal_y", GetPhysics<P::CollisionNormalY>, nullptr);

  // These register variables that do not depend on the instance.
  Variable_AddBuiltin("display_aa", GV_DisplayAa, nullptr);
  Variable_AddBuiltin("delta_time", GV_DeltaTime, nullptr);
  Variable_AddBuiltin("webgl_enabled", GV_WebglEnabled, nullptr);
}
