// The platform's rows of the miscellaneous built-ins: the window and device handles, the window
// caption, the process priority and the clipboard, handed to the world's registration.
#include "engine/platform/window_builtins.h"

#include <SDL.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "engine/core/function_table.h"
#include "engine/core/value.h"
#include "engine/render/graphics_device.h"
#include "engine/render/main_window.h"
#include "engine/world/misc_builtins.h"

namespace {

// Hands back the main window's pointer as a value; it is null when no window has been made.
void F_WindowHandle(Value& result, CInstance*, CInstance*, int, Value*) {
  result = Value::MakePointer(MainWindow().window);
}

void F_WindowDevice(Value& result, CInstance*, CInstance*, int, Value*) { result = Value::MakePointer(GR_Device()); }

void F_SetProgramPriority(Value&, CInstance*, CInstance*, int, Value* args) {
  // The argument is rounded to the nearest integer first, so 1.4 selects level 1 and 2.6 selects
  // level 3.
  const int32_t priority = static_cast<int32_t>(std::nearbyint(GetArgReal(args, 0)));
  const WindowPriority choice = Window_PriorityFor(priority);
  // Raising priority needs privileges the program usually lacks; the call then changes nothing.
  setpriority(PRIO_PROCESS, 0, choice.processNice);
  // The thread's level is the class plus its offset, kept within -20 to 19: priority 1 gives -5 +
  // -1 = -6, and priority 3 gives -40, which becomes -20.
  const int threadNice = std::clamp(choice.processNice + choice.threadNice, -20, 19);
  // On Linux a thread id given to setpriority changes only that thread, here the calling one.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), threadNice);
}

void F_SetApplicationTitle(Value&, CInstance*, CInstance*, int, Value* args) {
  // A non-string argument leaves both the window title and the stored caption unchanged.
  if (!args[0].Is(ValueKind::String)) return;
  const char* text = Value_GetStringText(&args[0]);
  if (MainWindow().window) SDL_SetWindowTitle(MainWindow().window, text ? text : "");
  // The caption is stored even when there is no window yet.
  MainWindow().caption = text ? text : "";
}

// Every clipboard call below needs SDL's video subsystem; without it has-text reports 0, get
// returns an empty string and set does nothing.
bool VideoReady() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

void F_ClipboardHasText(Value& result, CInstance*, CInstance*, int, Value*) {
  result.SetReal(VideoReady() && SDL_HasClipboardText() ? 1 : 0);
}

void F_ClipboardGetText(Value& result, CInstance*, CInstance*, int, Value*) {
  char* text = VideoReady() ? SDL_GetClipboardText() : nullptr;
  Value_SetString(&result, text ? text : "");
  // SDL hands back text the caller must free with SDL_free; the value keeps its own copy.
  SDL_free(text);
}

void F_ClipboardSetText(Value& result, CInstance*, CInstance*, int, Value* args) {
  // A non-string argument sets the result to 0; otherwise the result is left as it came in.
  if (!args[0].Is(ValueKind::String)) {
    result.SetReal(0);
    return;
  }
  const char* text = Value_GetStringText(&args[0]);
  // An empty text empties the clipboard.
  if (VideoReady()) SDL_SetClipboardText(text ? text : "");
}

}  // namespace

// Any level not listed, such as 0 or 7, gives {0, 0}.
WindowPriority Window_PriorityFor(int32_t priority) {
  switch (priority) {
    case 1: return {-5, -1};
    case 2: return {-10, -5};
    case 3: return {-20, -20};
    case -1: return {0, 1};
    case -2: return {0, 2};
    case -3: return {19, 0};
    default: return {0, 0};
  }
}

// Only these seven handlers are filled in and handed to the world's registration in one call.
void Window_RegisterBuiltins() {
  MiscPlatformHandlers handlers;
  handlers.windowHandle = F_WindowHandle;
  handlers.windowDevice = F_WindowDevice;
  handlers.setProgramPriority = F_SetProgramPriority;
  handlers.setApplicationTitle = F_SetApplicationTitle;
  handlers.clipboardHasText = F_ClipboardHasText;
  handlers.clipboardSetText = F_ClipboardSetText;
  handlers.clipboardGetText = F_ClipboardGetText;
  Misc_SetPlatformHandlers(handlers);
}
