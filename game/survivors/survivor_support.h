// What the squad member's code shares: noone, an alarm of the survivor set to a number of seconds
// of its room's speed, and the eight sprites each class is drawn with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"
#include "game/grid/grid_support.h"

namespace survivors {

using grid::Own;

inline constexpr double kNoone = -4;

// alarm[alarm] = room_speed x seconds.
inline void SetAlarmSeconds(CInstance* self, const VariableReference& alarmVar, const VariableReference& roomSpeed,
                            int alarm, double seconds) {
  Value steps = Value::MakeReal(Number(GetBuiltin(self, roomSpeed)) * seconds);
  Variable_SetValue(self, alarmVar.id, alarm, &steps);
}

// The sprites of a class in the order they are handed out: face, body, stand, walk, work, melee,
// fire, reload.
using ClassSprites = int[8];
inline constexpr int kAvatarSlots[] = {var::avatar_face, var::avatar_body,  var::avatar_stand, var::avatar_walk,
                                       var::avatar_work, var::avatar_melee, var::avatar_fire,  var::avatar_reload};
inline constexpr ClassSprites kSoldierSprites = {res::spr_face,          res::spr_body,
                                                 res::spr_soldier_0_stand, res::spr_soldier_0_walk,
                                                 res::spr_soldier_0_work,  res::spr_soldier_0_punch,
                                                 res::spr_soldier_0_pistol_fire, res::spr_soldier_0_pistol_reload};
inline constexpr ClassSprites kMedicSprites = {res::spr_face_med,   res::spr_body_med,
                                               res::spr_medic_stand, res::spr_medic_walk,
                                               res::spr_medic_work,  res::spr_medic_punch,
                                               res::spr_soldier_0_pistol_fire, res::spr_soldier_0_pistol_reload};
inline constexpr ClassSprites kEngineerSprites = {res::spr_face_eng,      res::spr_body_eng,
                                                  res::spr_engineer_stand, res::spr_engineer_walk,
                                                  res::spr_engineer_work,  res::spr_engineer_punch,
                                                  res::spr_soldier_0_pistol_fire, res::spr_soldier_0_pistol_reload};

// Hands survivor s the sprites of a class.
inline void SetClassSprites(int32_t s, const ClassSprites& sprites) {
  for (size_t i = 0; i < std::size(kAvatarSlots); ++i) SetSlotOf(s, kAvatarSlots[i], sprites[i]);
}

}  // namespace survivors
