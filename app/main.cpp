// The game: hands the embedded game's descriptor to the runner. The embedded image wins over
// "-game", so this program always runs the game.
#include "app/services.h"
#include "engine/render/main_window.h"
#include "engine/world/runner.h"
#include "game/game_descriptor.h"

namespace {

// Asked for when the game data is read, after the runner's own modules are registered: the index
// check goes in then, so that it runs with the objects' preparation.
void GetGameCodeDescriptor(GameCodeDescriptor* descriptor) {
  Game_GetCodeDescriptor(descriptor);
  Game_InstallIndexCheck();
}

}  // namespace

int main(int argc, char** argv) {
  App_RegisterServices();
  const unsigned char* icon = nullptr;
  int iconWidth = 0, iconHeight = 0;
  Game_GetWindowIcon(&icon, &iconWidth, &iconHeight);
  GR_Window_SetIcon(icon, iconWidth, iconHeight);
  return RunnerMain(argc, argv, GetGameCodeDescriptor);
}
