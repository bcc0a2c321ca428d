// The screenshot requests and the screenshots handed to the client.
#include "engine/online/steam/steam_screenshots.h"

#include <memory>
#include <string>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/online/steam/steam_callbacks.h"
#include "engine/online/steam/steam_remotestorage.h"

namespace {

// Lets the game take screenshots on the client's behalf. A request from the client sets a flag
// through the registered callback, and the game polls that flag, which is cleared by the reading.
// The finished file is then handed to the client's library by its path. Init must run before a
// request can be seen, and Shutdown drops the flag together with its holder.
class ScreenshotCallbacks {
 public:
  ScreenshotCallbacks() : requested_(this, &ScreenshotCallbacks::OnRequested) {}
  bool screenshotRequested = false;

 private:
  void OnRequested(ScreenshotRequested_t*) { screenshotRequested = true; }
  CCallback<ScreenshotCallbacks, ScreenshotRequested_t> requested_;
};

std::unique_ptr<ScreenshotCallbacks> g_screenshotCallbacks;

}  // namespace

void Steam_Screenshots_Init() {
  g_screenshotCallbacks = std::make_unique<ScreenshotCallbacks>();
  // The receiver is made before the hook is set, so a request always finds one.
  if (StoreScreenshots* screenshots = Steam_Context().screenshots) screenshots->HookScreenshots(true);
}
void Steam_Screenshots_Shutdown() { g_screenshotCallbacks.reset(); }

STEAM_BUILTIN(steam_is_screenshot_requested) {
  if (!Steam_Initialised()) return result.SetReal(-1);
  const bool requested = g_screenshotCallbacks && g_screenshotCallbacks->screenshotRequested;
  // Requests that come between two polls merge into one, since the flag keeps no count.
  if (requested) g_screenshotCallbacks->screenshotRequested = false;
  result.SetReal(requested ? 1 : 0);
}

STEAM_BUILTIN(steam_send_screenshot) {
  StoreScreenshots* screenshots = Steam_Initialised() ? Steam_Context().screenshots : nullptr;
  if (!screenshots) return result.SetReal(-1);
  const char* file = GetArgString(args, 0);
  std::string path;
  if (!Steam_FindLocalFile(file, &path)) {
    RunnerConsole.Output("steam_send_screenshot: failed to find file %s\n", file ? file : "");
    return result.SetReal(-1);
  }
  result.SetReal(double(screenshots->AddScreenshotToLibrary(path.c_str(), nullptr, GetArgInt32(args, 1),
                                                            GetArgInt32(args, 2))));
}
