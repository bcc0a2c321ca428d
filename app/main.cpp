// The program: hands the game's descriptor to the runner.
#include "engine/audio/audio_services.h"
#include "engine/data/data_services.h"
#include "engine/online/online_registration.h"
#include "engine/physics/physics_services.h"
#include "engine/platform/dialogs.h"
#include "engine/render/render_services.h"
#include "engine/resources/resource_services.h"
#include "engine/world/runner.h"

namespace {

// The bare runner: no compiled code and no embedded data, so the game comes from "-game" or
// from "data.win" beside the program.
void GetGameCodeDescriptor(GameCodeDescriptor* descriptor) { *descriptor = GameCodeDescriptor{}; }

}  // namespace

int main(int argc, char** argv) {
  Render_RegisterServices();
  Resources_RegisterServices();
  Platform_RegisterServices();
  Data_RegisterServices();
  Online_RegisterServices();
  Audio_RegisterServices();
  Physics_RegisterServices();
  return RunnerMain(argc, argv, GetGameCodeDescriptor);
}
