// One game step: animation, then the events of the step phase by phase in a fixed order (each
// phase one event batch, the pending instance changes applied after it, the step cut short when
// a room change is requested), motion, particles, the frame's drawing and background scrolling.
#pragma once

#include <cstdint>

void DoAStep();
// Applies the pending object changes, depth changes and activation changes.
void ProcessInstanceChanges();
// Moves the instances; true when the room's physics world moved them instead.
bool UpdateMotion(bool anyPath);

void Handle_Step(int32_t sub);
// The timeline phase: every eligible instance of the room with a running timeline advances it.
void Handle_Timelines();
void Handle_Alarms();
void Handle_Keyboard();
void Handle_Joystick();
void Handle_Mouse();
void Handle_Other();
void Handle_Async();
void Handle_Collision();
void Deliver_AsyncEvent(int32_t number);
// Any asynchronous event (60 to 75) performed now, networking's (68) among them, which the
// request list never delivers.
void Perform_AsyncEventNow(int32_t number);
// Notes which joysticks answer; the window module asks again when devices change.
void Joystick_Detect();

// Mouse position in room coordinates (current and previous).
struct StepMouse {
  float x = 0, y = 0;
  float xprevious = 0, yprevious = 0;
};
const StepMouse& Step_Mouse();

// Test hook: joystick detection and mouse state back to their start.
void Step_Reset();
