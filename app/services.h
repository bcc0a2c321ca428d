// The runner's services, registered the same way by the game and by the bare runner.
#pragma once

#include "engine/audio/audio_services.h"
#include "engine/data/data_services.h"
#include "engine/online/online_registration.h"
#include "engine/physics/physics_services.h"
#include "engine/platform/dialogs.h"
#include "engine/render/render_services.h"
#include "engine/resources/resource_services.h"

inline void App_RegisterServices() {
  Render_RegisterServices();
  Resources_RegisterServices();
  Platform_RegisterServices();
  Data_RegisterServices();
  Online_RegisterServices();
  Audio_RegisterServices();
  Physics_RegisterServices();
}
