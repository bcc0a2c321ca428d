// The platform-services category: hooks, pause event, callback queue and its own built-ins.
#include "engine/platform/platform_service_builtins.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/value.h"
#include "engine/data/ds_queue.h"
#include "engine/objects/library/js_library.h"
#include "engine/platform/achievement_cache.h"
#include "engine/platform/input.h"
#include "engine/platform/save_area.h"
#include "engine/platform/system_info.h"
#include "engine/platform/unsupported_platform.h"
#include "engine/platform/virtual_buttons.h"
#include "engine/render/device/render_device.h"
#include "engine/render/display.h"
#include "engine/render/graphics_device.h"
#include "engine/render/gui.h"
#include "engine/render/main_window.h"
#include "engine/render/screen_drawing.h"
#include "engine/world/command_line.h"
#include "engine/world/game_data.h"
#include "engine/world/runner.h"
#include "engine/world/script.h"

namespace {

// Module state: the pause event and the script-callback queue.
struct ServiceState {
  // Set by PlatformServices_RegisterPauseEvent and used up by the next
  // PlatformServices_UpdatePauseEvent.
  bool pausePending = false;
  // What os_is_paused reports; it holds from one pause update to the next unless a new request
  // arrives in between.
  bool paused = false;
  // The id of the queue that ProcessScriptCallbackQueue drains; below 0 there is none and that
  // call does nothing.
  int32_t callbackQueue = -1;
};
ServiceState g_services;

constexpr const char* kIllegalCount = "Illegal argument count";
// Used by virtual_key_add alone; the functions that take a handle report a wrong type with their
// own text.
constexpr const char* kIllegalType = "Illegal argument type";

void SetReal(Value& result, double v) { result = Value::MakeReal(v); }

// Asks the device on each call instead of keeping a copy, so a changed back buffer shows at once.
// Without a device the size is 0.
int BackBufferWidth() {
  RenderDevice* device = GR_Device();
  return device ? device->BackBufferWidth() : 0;
}
int BackBufferHeight() {
  RenderDevice* device = GR_Device();
  return device ? device->BackBufferHeight() : 0;
}

// Virtual keys -------------------------------------------------------------------------------

void F_VirtualKeyAdd(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // Set before the checks, so that each early return leaves 0, which is never a valid handle.
  SetReal(result, 0.0);
  if (argc != 5) return ReportError(kIllegalCount, false);
  // All five types are checked before a slot is requested, so a bad argument does not use one up.
  for (int i = 0; i < 5; ++i)
    if (!args[i].Is(ValueKind::Real)) return ReportError(kIllegalType, false);
  VirtualButtonTable* table = IO_VirtualButtons();
  const int slot = IO_VirtualButtonAlloc();
  // Without a table or a free slot the call ends with no report; the script can tell only by the 0
  // it gets back.
  if (!table || slot < 0) return;
  VirtualButton& b = table->slots[slot];
  // Assigned rather than added, so flags from the slot's earlier use are gone. The button starts
  // active but not visible until virtual_key_show sets the other bit.
  b.flags = kVirtualButtonActive;
  b.x = int32_t(args[0].real);
  b.y = int32_t(args[1].real);
  b.w = int32_t(args[2].real);
  b.h = int32_t(args[3].real);
  // The far edges are stored beside the size and must change with it: x 10 and width 50 give a
  // right edge of 60.
  b.right = b.x + b.w;
  b.bottom = b.y + b.h;
  b.key = int32_t(args[4].real);
  b.u = b.v = 0;
  b.button = 0;
  // A high-water mark, not a number of live buttons: slot 4 raises it to at least 5, while reusing
  // slot 1 later leaves it alone.
  table->count = std::max(table->count, slot + 1);  // the hit test walks the slots in use
  // The handle is the slot number plus one, which keeps 0 free for failure. ButtonOfHandle takes
  // the one off again.
  SetReal(result, slot + 1);
}

// The button of a handle argument; null after reporting what is wrong with it.
VirtualButton* ButtonOfHandle(int argc, Value* args) {
  if (argc != 1) {
    ReportError(kIllegalCount, false);
    return nullptr;
  }
  if (!args[0].Is(ValueKind::Real)) {
    ReportError("Illegal argument", false);
    return nullptr;
  }
  // Kept as a double until the range is known, since casting an out-of-range double to int is
  // undefined.
  const double handle = args[0].real;
  VirtualButtonTable* table = IO_VirtualButtons();
  // Written as a negated range test so that a NaN, which fails both comparisons, is refused as
  // well.
  if (!table || !(handle >= 1 && handle <= kVirtualButtonCount)) {
    ReportError("Illegal virtual key handle", false);
    return nullptr;
  }
  // Handle 3 names slot 2; a fraction is dropped, so 3.7 names the same slot.
  return &table->slots[int(handle) - 1];
}

void F_VirtualKeyDelete(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  SetReal(result, 0.0);
  // The free call wants a slot number, which the pointer's distance from the start of the table
  // gives back.
  if (VirtualButton* b = ButtonOfHandle(argc, args)) IO_VirtualButtonFree(int(b - IO_VirtualButtons()->slots));
}
void F_VirtualKeyShow(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  SetReal(result, 0.0);
  // Changes only the visible bit and leaves the active one alone. The cast is needed because the
  // operation widens the flags to int.
  if (VirtualButton* b = ButtonOfHandle(argc, args)) b->flags = int16_t(b->flags | kVirtualButtonVisible);
}
void F_VirtualKeyHide(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  SetReal(result, 0.0);
  if (VirtualButton* b = ButtonOfHandle(argc, args)) b->flags = int16_t(b->flags & ~kVirtualButtonVisible);
}

// Mouse devices ------------------------------------------------------------------------------

bool DeviceInRange(int device) { return device >= 0 && device < kMouseDeviceCount; }

// The mouse-button selectors of a device: 0 no button, -1 any, 1 to 3 that button.
bool DeviceCheck(const uint8_t (&flags)[kMouseDeviceCount][kMouseButtonCount], int device, int button) {
  // A device out of range answers false to each selector, even to 0, which otherwise asks whether
  // no button is set.
  if (!DeviceInRange(device)) return false;
  const uint8_t* f = flags[device];
  // With only the second button set, -1 gives true, 0 gives false and 2 gives true. The three
  // flags are named one by one, so this line must change if kMouseButtonCount does.
  if (button == 0 || button == -1) {
    const bool any = f[0] || f[1] || f[2];
    return button == -1 ? any : !any;
  }
  // The bounds come first, so another negative number or one above the count gives false instead
  // of reading past the row.
  return button >= 1 && button <= kMouseButtonCount && f[button - 1] != 0;
}

void F_DeviceMouseCheckButton(Value& result, CInstance*, CInstance*, int, Value* args) {
  const int device = GetArgInt32(args, 0), button = GetArgInt32(args, 1);
  // The down, pressed and released checks share DeviceCheck and differ only in the table of the
  // step state they pass, so a change to the selectors reaches all three.
  SetReal(result, DeviceCheck(IO_State().mouseDown, device, button) ? 1.0 : 0.0);
}
void F_DeviceMouseCheckButtonPressed(Value& result, CInstance*, CInstance*, int, Value* args) {
  const int device = GetArgInt32(args, 0), button = GetArgInt32(args, 1);
  SetReal(result, DeviceCheck(IO_State().mousePressed, device, button) ? 1.0 : 0.0);
}
void F_DeviceMouseCheckButtonReleased(Value& result, CInstance*, CInstance*, int, Value* args) {
  const int device = GetArgInt32(args, 0), button = GetArgInt32(args, 1);
  SetReal(result, DeviceCheck(IO_State().mouseReleased, device, button) ? 1.0 : 0.0);
}
// The render service works out this position, while the raw coordinates below come straight from
// the input module.
void F_DeviceMouseX(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetReal(result, RenderService().GR_Window_ViewsMouseX(GetArgInt32(args, 0)));
}
void F_DeviceMouseY(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetReal(result, RenderService().GR_Window_ViewsMouseY(GetArgInt32(args, 0)));
}
void F_DeviceMouseRawX(Value& result, CInstance*, CInstance*, int, Value* args) {
  const int device = GetArgInt32(args, 0);
  // The range is tested before the lookup, so an unknown device reads as 0.
  SetReal(result, DeviceInRange(device) ? IO_GetMouseX(device) : 0);
}
void F_DeviceMouseRawY(Value& result, CInstance*, CInstance*, int, Value* args) {
  const int device = GetArgInt32(args, 0);
  SetReal(result, DeviceInRange(device) ? IO_GetMouseY(device) : 0);
}

// The device's raw window coordinate in GUI units: relative to the application surface's edge
// and scaled by the GUI size over the surface's extent, in single precision.
float MouseToGui(int raw, int edge, int guiSize, int backBuffer) {
  // Without a GUI size of its own the layer is not scaled, and only the surface's edge is taken
  // off.
  if (guiSize <= 0) return std::floor(float(raw - edge));
  // The surface is taken to have the same margin on both sides, hence twice the edge. Raw 500 with
  // edge 100, GUI size 320 and back buffer 840 gives 400 * 320 / 640 = 200. The floor matters left
  // of the surface: raw 99 gives -0.5 and so -1, not 0.
  return std::floor(float(raw - edge) * float(guiSize) / float(backBuffer - 2 * edge));
}
void F_DeviceMouseXToGui(Value& result, CInstance*, CInstance*, int, Value* args) {
  const int device = GetArgInt32(args, 0);
  // An unknown device leaves the result untouched here, whereas the raw coordinate functions set
  // it to 0.
  if (!DeviceInRange(device)) return;
  int left, top, right, bottom;
  GR_AppSurface_GetRect(&left, &top, &right, &bottom);
  // Only the left edge matters for x; the other three are fetched because the call fills all four.
  SetReal(result, MouseToGui(IO_GetMouseX(device), left, GUI().width, BackBufferWidth()));
}
void F_DeviceMouseYToGui(Value& result, CInstance*, CInstance*, int, Value* args) {
  const int device = GetArgInt32(args, 0);
  if (!DeviceInRange(device)) return;
  int left, top, right, bottom;
  GR_AppSurface_GetRect(&left, &top, &right, &bottom);
  // The vertical twin of the x conversion: top edge, GUI height and back buffer height must be
  // used together, or the scale is wrong.
  SetReal(result, MouseToGui(IO_GetMouseY(device), top, GUI().height, BackBufferHeight()));
}

// Window, GUI layer and application surface -----------------------------------------------------

void F_OsIsPaused(Value& result, CInstance*, CInstance*, int, Value*) { SetReal(result, g_services.paused ? 1 : 0); }
void F_WindowHasFocus(Value& result, CInstance*, CInstance*, int, Value*) {
  SetReal(result, Window_HasFocus() ? 1.0 : 0.0);
}

void F_DisplaySetGuiSize(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetReal(result, 0.0);
  GR_GUI_SetSize(GetArgInt32(args, 0), GetArgInt32(args, 1));
  // The size is stored even before there is a device; only the transform has to wait for one.
  if (GR_Device()) GR_GUI_UpdateTransform();
}
void F_DisplaySetGuiMaximise(Value&, CInstance*, CInstance*, int argc, Value* args) {
  // Defaults for arguments the script leaves out: a factor of 1 for the first two and no offset
  // for the last two.
  float values[4] = {1.0f, 1.0f, kGUINoOffset, kGUINoOffset};
  // Goes by the number of arguments really passed, not by the count in the table: two replace only
  // the first two defaults, and those after the fourth are ignored.
  for (int i = 0; i < std::min(argc, 4); ++i) values[i] = GetArgFloat(args, i);
  GR_GUI_SetMaximise(values[0], values[1], values[2], values[3]);
  if (GR_Device()) GR_GUI_UpdateTransform();
}
void F_DisplayGetGuiWidth(Value& result, CInstance*, CInstance*, int, Value*) {
  // A negative width means none was set, so the back buffer's width stands in. A width of 0 counts
  // as set here, though MouseToGui treats it as unscaled.
  SetReal(result, GUI().width >= 0 ? GUI().width : BackBufferWidth());
}
void F_DisplayGetGuiHeight(Value& result, CInstance*, CInstance*, int, Value*) {
  SetReal(result, GUI().height >= 0 ? GUI().height : BackBufferHeight());
}
void F_ApplicationSurfaceEnable(Value&, CInstance*, CInstance*, int, Value* args) {
  // Strictly above 0.5, so exactly 0.5 turns the surface off, while in rwl_release_mode the same
  // value counts as true.
  GR_AppSurface_Enable(GetArgReal(args, 0) > 0.5);
}
void F_ApplicationSurfaceDrawEnable(Value&, CInstance*, CInstance*, int, Value* args) {
  GR_AppSurface_DrawEnable(GetArgReal(args, 0) > 0.5);
}
void F_ApplicationSurfaceIsEnabled(Value& result, CInstance*, CInstance*, int, Value*) {
  SetReal(result, GR_AppSurface_IsEnabled() ? 1.0 : 0.0);
}
void F_ApplicationGetPosition(Value& result, CInstance*, CInstance*, int, Value*) {
  int rect[4];
  GR_AppSurface_GetRect(&rect[0], &rect[1], &rect[2], &rect[3]);
  result = Value::MakeReal(0);
  // Filled from index 3 down, so the first store already reaches the highest index and the others
  // fall within it. The script sees left, top, right and bottom at 0 to 3.
  for (int i = 3; i >= 0; --i) {
    Value element = Value::MakeReal(rect[i]);
    Value_SetArrayElement(&result, &element, i);
  }
}
// An argument below 0.5 keeps the checked accessors; release mode (true) takes the fast ones.
void F_RwlReleaseMode(Value&, CInstance*, CInstance*, int, Value* args) { SetReleaseMode(!(GetArgReal(args, 0) < 0.5)); }

// Running another game -------------------------------------------------------------------------

constexpr size_t kRunPathCapacity = 1024;

// Only the first two arguments, game and folder, are read, although the table registers four.
void F_QxgPlayerRun(Value&, CInstance*, CInstance*, int, Value* args) {
  const char* game = GetArgString(args, 0);
  const char* folder = GetArgString(args, 1);
  if (!game || !folder) return;
  // A copy in the save area wins. The read path is used only when the file is missing there but
  // found otherwise; a file found in neither place gets the write path.
  const bool readSide = !LoadSave_SaveFileExists(game) && LoadSave_FileExists(game);
  const std::string target = readSide ? LoadSave_TranslateReadPath(game, kRunPathCapacity)
                                      : LoadSave_TranslateWritePath(game, kRunPathCapacity);
  // The folder goes to the write side whichever side the game came from, since it names where
  // saves go.
  std::string saveFolder = LoadSave_TranslateWritePath(folder, kRunPathCapacity);
  if (target.empty()) return;
  // The slash lets file names be appended directly. An empty folder stays empty, because adding a
  // slash would turn it into the root directory.
  if (!saveFolder.empty() && saveFolder.back() != '/') saveFolder += '/';
  // Only notes the relaunch as pending, along with the path of the game now running, and then
  // returns to the script.
  Runner_SetPendingRelaunch(target, GameData().path, saveFolder);
}
void F_QxgPlayerRestarted(Value& result, CInstance*, CInstance*, int, Value*) {
  SetReal(result, Runner_Restarted() ? 1.0 : 0.0);
}
void F_QxgPlayerLaunchArgs(Value& result, CInstance*, CInstance*, int, Value*) {
  Value_SetString(&result, Settings().launchArguments.c_str());
}
// Serves the tilt and keypad names, so scripts asking for those sensors get a plain 0 instead of a
// missing function.
void F_Zero(Value& result, CInstance*, CInstance*, int, Value*) { SetReal(result, 0.0); }

// Each row gives name, handler, argument count and flag. The Kibo_ names share handlers with the
// plain ones, so a changed handler changes both. Rows are added from top to bottom, which matters
// for the names that appear twice.
constexpr FlaggedBuiltin kBuiltins[] = {
    {"virtual_key_add", F_VirtualKeyAdd, 5, false},
    {"Kibo_AddVirtualKey", F_VirtualKeyAdd, 5, false},
    {"virtual_key_delete", F_VirtualKeyDelete, 1, false},
    {"Kibo_DeleteVirtualKey", F_VirtualKeyDelete, 1, false},
    {"virtual_key_show", F_VirtualKeyShow, 1, false},
    {"Kibo_ShowVirtualKey", F_VirtualKeyShow, 1, false},
    {"virtual_key_hide", F_VirtualKeyHide, 1, false},
    {"Kibo_HideVirtualKey", F_VirtualKeyHide, 1, false},
    {"device_mouse_check_button", F_DeviceMouseCheckButton, 2, false},
    {"Kibo_MouseCheckButton", F_DeviceMouseCheckButton, 2, false},
    {"device_mouse_check_button_pressed", F_DeviceMouseCheckButtonPressed, 2, false},
    {"Kibo_MouseCheckButtonPressed", F_DeviceMouseCheckButtonPressed, 2, false},
    {"device_mouse_check_button_released", F_DeviceMouseCheckButtonReleased, 2, false},
    {"Kibo_MouseCheckButtonReleased", F_DeviceMouseCheckButtonReleased, 2, false},
    {"device_mouse_x", F_DeviceMouseX, 1, false},
    {"Kibo_MouseX", F_DeviceMouseX, 1, false},
    {"device_mouse_y", F_DeviceMouseY, 1, false},
    {"Kibo_MouseY", F_DeviceMouseY, 1, false},
    {"device_mouse_raw_x", F_DeviceMouseRawX, 1, false},
    {"Kibo_MouseXRaw", F_DeviceMouseRawX, 1, false},
    {"device_mouse_raw_y", F_DeviceMouseRawY, 1, false},
    {"Kibo_MouseYRaw", F_DeviceMouseRawY, 1, false},
    // Each is registered first without an argument and then with one; lookups find the first.
    {"device_mouse_x_to_gui", F_DeviceMouseXToGui, 0, false},
    {"device_mouse_y_to_gui", F_DeviceMouseYToGui, 0, false},
    {"device_mouse_x_to_gui", F_DeviceMouseXToGui, 1, false},
    {"device_mouse_y_to_gui", F_DeviceMouseYToGui, 1, false},
    {"os_is_paused", F_OsIsPaused, 0, false},
    {"Kibo_OSPauseEvent", F_OsIsPaused, 0, false},
    {"window_has_focus", F_WindowHasFocus, 0, false},
    {"display_set_gui_size", F_DisplaySetGuiSize, 2, false},
    {"display_set_gui_maximise", F_DisplaySetGuiMaximise, 2, false},
    {"display_get_gui_width", F_DisplayGetGuiWidth, 0, false},
    {"display_get_gui_height", F_DisplayGetGuiHeight, 0, false},
    {"application_surface_enable", F_ApplicationSurfaceEnable, 1, true},
    {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1, true},
    {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0, true},
    {"application_get_position", F_ApplicationGetPosition, 0, false},
    {"rwl_release_mode", F_RwlReleaseMode, 1, true},
    {"qxg_player_run", F_QxgPlayerRun, 4, false},
    {"qxg_player_restarted", F_QxgPlayerRestarted, 0, false},
    {"qxg_player_launch_args", F_QxgPlayerLaunchArgs, 0, false},
    {"device_get_tilt_x", F_Zero, 0, false},
    {"device_get_tilt_y", F_Zero, 0, false},
    {"device_get_tilt_z", F_Zero, 0, false},
    {"Kibo_GetTiltX", F_Zero, 0, false},
    {"Kibo_GetTiltY", F_Zero, 0, false},
    {"Kibo_GetTiltZ", F_Zero, 0, false},
    {"device_is_keypad_open", F_Zero, 0, false},
    {"Kibo_IsKeypadOpen", F_Zero, 0, false},
};

}  // namespace

// Keeps the order of the list, since a lookup takes the first of two entries with one name.
void FlaggedBuiltin_AddAll(std::span<const FlaggedBuiltin> list) {
  for (const FlaggedBuiltin& b : list) Function_Add(b.name, b.handler, b.argumentCount, b.flag);
}

std::span<const FlaggedBuiltin> PlatformServices_Builtins() { return kBuiltins; }

// This file's own functions go in before the system information, achievement and
// unsupported-platform lists, so a name present in two of them resolves to the one here. Moving a
// list changes which handler wins.
void RegisterPlatformServiceFunctions() {
  // The two queues' locks ("comsachievementcache", "comsrwlcallbacks") guard nothing here:
  // every user of the queues runs on the game thread.
  AchievementCache_Load();
  // Marks achievements as unavailable on this platform, after the cache has been loaded.
  Platform_InitAchievements();
  FlaggedBuiltin_AddAll(PlatformServices_Builtins());
  NamedBuiltin_AddAll(SystemInfo_Builtins());
  FlaggedBuiltin_AddAll(AchievementCache_Builtins());
  FlaggedBuiltin_AddAll(UnsupportedPlatform_Builtins());
  // The entry points of compiled object code, in every game (only names while the runtime is off).
  JS_RegisterBuiltins();
}

// The pause update comes last, so a pause registered while the two steps before it run takes
// effect in this same call.
void PlatformServices_Step() {
  Platform_ServicesStep();
  AchievementCache_Step();
  PlatformServices_UpdatePauseEvent();
}

// The counterpart of the load in RegisterPlatformServiceFunctions: without it, changes made to the
// cache during the run would not be saved here.
void PlatformServices_End() { AchievementCache_Save(); }

// Only leaves a request, so os_is_paused does not change in the middle of a step. Several calls
// before the next update make one event.
void PlatformServices_RegisterPauseEvent() { g_services.pausePending = true; }

void PlatformServices_UpdatePauseEvent() {
  // A single request gives true at the first update and false at the second. The else keeps the
  // call that starts the pause from ending it at once. A new request between two updates holds the
  // pause on, without the unregistered message.
  if (g_services.pausePending) {
    RunnerConsole.Output("Pause event has been registered for this frame\n");
    g_services.paused = true;
    g_services.pausePending = false;
  } else if (g_services.paused) {
    RunnerConsole.Output("Pause event has been unregistered\n");
    g_services.paused = false;
  }
}

bool PlatformServices_Paused() { return g_services.paused; }

// Stores the number only; the queue itself stays with whoever made it. A negative id turns the
// callbacks off.
void PlatformServices_SetCallbackQueue(int32_t queueId) { g_services.callbackQueue = queueId; }

void ProcessScriptCallbackQueue() {
  // Copied once, so a callback that sets another queue affects the next call, not the entries
  // being drained now.
  const int32_t queue = g_services.callbackQueue;
  if (queue < 0) return;
  // An entry is a script index, an argument count and then that many arguments: 7, 2, 10, 20 runs
  // script 7 with 10 and 20. The size is read again each round, so entries a callback adds to this
  // queue run in the same drain.
  while (DsQueueSize(queue) > 0) {
    Value script = Value::MakeUndefined();
    DsQueueDequeue(queue, &script);
    // The validity and the index are taken before the value is released, because both read from
    // it.
    const bool valid = script.Is(ValueKind::Real) && script.real >= 0;
    const int32_t index = valid ? int32_t(script.real) : -1;
    if (script.NeedsRelease()) Value_Free(&script);
    if (!valid) continue;  // the next value starts the next entry
    Value countValue = Value::MakeUndefined();
    DsQueueDequeue(queue, &countValue);
    // A count that is not a real, or is negative, becomes 0, and the script then runs without
    // arguments.
    const int32_t count = countValue.Is(ValueKind::Real) ? std::max(0, int32_t(countValue.real)) : 0;
    if (countValue.NeedsRelease()) Value_Free(&countValue);
    std::vector<Value> arguments(size_t(count), Value::MakeUndefined());
    // Takes the values in queue order, so the one right after the count becomes the first
    // argument.
    for (Value& a : arguments) DsQueueDequeue(queue, &a);
    Value result = Value::MakeUndefined();
    // A script that fails is reported, and once the report returns the loop goes on with the next
    // entry.
    if (!Script_Perform(index, nullptr, nullptr, count, &result, arguments.data()))
      ReportError(RuntimeError_LastCaught(), false);
    if (result.NeedsRelease()) Value_Free(&result);  // the arguments were released by the call
  }
}

bool Window_HasFocus() {
  SDL_Window* window = MainWindow().window;
  // The order of the tests matters: without a window, or before SDL's video part is started, the
  // focus is not asked for. Comparing with the main window means that focus on another window does
  // not count.
  return window && SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetKeyboardFocus() == window;
}
int32_t GetDisplayOrientation() { return 0; }
// Empty on this platform, but PlatformServices_Step calls it first in each step, so per-step
// platform work would belong here.
void Platform_ServicesStep() {}
void Platform_RegisterConstants() {}
// Achievements do not exist on this platform, so the cache is told that the service is
// unavailable; the login calls below have nothing to do.
void Platform_InitAchievements() { AchievementCache_SetAvailable(false); }
void Platform_LoginAchievements() {}
int32_t Platform_AchievementLoginStatus() { return 0; }
int32_t Platform_LeaveRating() { return 0; }
void Platform_AdsSetup(const char*) {}
void Platform_AdsSetRewardCallback(int32_t) {}
// With the ad setup calls empty, both engagement questions have a fixed answer of false.
bool Platform_AdsEngagementActive() { return false; }
bool Platform_AdsEngagementAvailable() { return false; }

// Drops a pending or running pause and forgets the callback queue by setting its id back to -1;
// the queue and its contents are not touched.
void PlatformServices_Reset() { g_services = ServiceState{}; }
