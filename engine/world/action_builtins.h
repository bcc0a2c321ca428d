// The action built-ins: the script forms of the editor's drag-and-drop actions, with the
// relative flag that adds self's position or current value to their arguments, and the one
// particle system (16 type slots, 16 emitter slots) that the particle actions drive.
#pragma once

#include <cstdint>

constexpr int32_t kActionSlots = 16;

// The action particle system: its number (-1 none) and its type and emitter slots (negative: not
// made yet).
struct ActionParticles {
  int32_t system = -1;
  int32_t types[kActionSlots] = {};
  int32_t emitters[kActionSlots] = {};
};
const ActionParticles& Action_Particles();

// Sets the particle system to none and every slot to 0, then adds the built-ins in their order
// (the "Action" category).
void RegisterActionFunctions();
