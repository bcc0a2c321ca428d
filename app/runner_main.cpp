// The bare runner: no compiled code and no embedded data, so the game comes from "-game" or from
// "data.win" beside the program. Engine tests start this one.
#include "app/services.h"
#include "engine/world/runner.h"

namespace {

void GetGameCodeDescriptor(GameCodeDescriptor* descriptor) { *descriptor = GameCodeDescriptor{}; }

}  // namespace

int main(int argc, char** argv) {
  App_RegisterServices();
  return RunnerMain(argc, argv, GetGameCodeDescriptor);
}
