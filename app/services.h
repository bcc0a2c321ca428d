// The runner's services, registered the same way by the game and by the bare runner.
#pragma once

#include "engine/core/seams/audio_services.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/debugger_services.h"
#include "engine/core/seams/online_registration.h"
#include "engine/core/seams/particle_services.h"
#include "engine/core/seams/physics_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/platform/dialogs.h"

inline void App_RegisterServices() {
  Render_RegisterServices();
  Resources_RegisterServices();
  Platform_RegisterServices();
  Data_RegisterServices();
  Online_RegisterServices();
  Audio_RegisterServices();
  Particles_RegisterServices();
  Physics_RegisterServices();
  Debugger_RegisterServices();
}
