// Message boxes and the error dialog over SDL's message boxes.
#include "engine/platform/dialogs.h"
#include "engine/platform/extension_callbacks.h"
#include "engine/platform/extensions.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/memory_manager.h"
#include "engine/core/seams/debugger_services.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/online_services.h"
#include "engine/core/string_builtins.h"

#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/host/dialog_window.h"
#include "engine/host/joystick.h"
#include "engine/platform/device_id.h"
#include "engine/platform/external_library.h"
#include "engine/platform/file_chooser.h"
#include "engine/platform/file_handles.h"
#include "engine/platform/file_system.h"
#include "engine/platform/gamepad.h"
#include "engine/platform/highscore.h"
#include "engine/platform/input.h"
#include "engine/platform/interaction.h"
#include "engine/platform/json.h"
#include "engine/platform/platform_service_builtins.h"
#include "engine/platform/process.h"
#include "engine/platform/save_area.h"
#include "engine/platform/system_info.h"
#include "engine/platform/temp_directory.h"
#include "engine/platform/unsupported_platform.h"
#include "engine/platform/virtual_buttons.h"
#include "engine/platform/window_builtins.h"
#include "engine/world/game_data.h"
#include "engine/world/header_chunk.h"
#include "engine/world/runner.h"
#include "engine/world/step.h"

namespace {

// Dialogs need a world that is not headless and a display. Without both, every caller below falls
// back to printing or to a default answer.
bool CanShowDialogs() { return !WorldService().Headless() && RenderService().HasDisplay(); }

void SetClipboard(const char* text) { SDL_SetClipboardText(text); }

class PlatformLayerServices : public PlatformServices {
 public:
  void ShowMessageBox(const char* text, const char* caption) override { Dialogs_ShowMessageBox(text, caption); }
  bool ShowQuestion(const char* caption, const char* question) override { return ::ShowQuestion(caption, question); }
  void Highscore_Clear() override { ::Highscore_Clear(); }
  // The file and loop arguments are ignored. Full screen and the main window are set as opposites
  // before the video is shown.
  bool ShowVideo(const char* /*file*/, bool fullScreen, bool /*loop*/) override {
    Splash_Settings().fullScreen = fullScreen;
    Splash_Settings().mainWindow = !fullScreen;
    return Platform_ShowVideo();
  }
  void Highscore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override { ::Highscore_Draw(x1, y1, x2, y2); }
  int ShowErrorDialog(const char* text, bool mayIgnore) override { return Dialogs_ShowErrorDialog(text, mayIgnore); }

  // The save area
  std::string LoadSave_TranslateWritePath(const std::string& path) override {
    return ::LoadSave_TranslateWritePath(path.c_str());
  }
  std::string LoadSave_TranslateReadPath(const std::string& path) override {
    return ::LoadSave_TranslateReadPath(path.c_str());
  }
  std::string GetSaveAreaPrefix() override { return ::GetSaveAreaPrefix(); }
  std::string GetTempDirectory() override { return ::GetTempDirectory(); }
  int32_t GetOSType() override { return ::GetOSType(); }
  void File_CreatePathDirectories(const std::string& path) override { ::File_CreatePathDirectories(path.c_str()); }
  void SaveArea_SetNames(const std::string& folder, const std::string& gameName) override {
    ::SaveArea_SetNames(folder, gameName);
  }
  bool LoadSave_SaveFileExists(const char* name) override { return ::LoadSave_SaveFileExists(name); }
  void* LoadSave_ReadSaveFile(const char* name, int32_t* size) override { return ::LoadSave_ReadSaveFile(name, size); }
  bool LoadSave_FileExists(const char* name) override { return ::LoadSave_FileExists(name); }
  bool File_Exists(const char* path) override { return ::File_Exists(path); }
  void* LoadSave_ReadBundleFile(const char* name, int32_t* size) override {
    return ::LoadSave_ReadBundleFile(name, size);
  }
  bool LoadSave_WriteFile(const char* path, const void* data, int32_t size) override {
    return ::LoadSave_WriteFile(path, data, size);
  }
  void SaveWhitelist_AddPrefix(const char* folder) override { SaveWhitelist_Add(Whitelist::Save, folder, true); }
  bool SaveWhitelist_HasPrefix(const char* path) override { return SaveWhitelist_ContainsPrefix(Whitelist::Save, path); }

  bool ExecuteShell(const char* program, const char* arguments, const char* folder) override {
    return ::ExecuteShell(program, arguments, folder);
  }

  void OpenFiles_Free() override { File_CloseAll(); }
  bool Json_EncodeDsMap(int32_t mapId, std::string* text) override { return ::Json_EncodeDsMap(mapId, text); }
  int32_t Json_DecodeToDsMap(const char* text, int32_t mapId) override { return ::Json_DecodeToDsMap(text, mapId); }
  std::string GetDeviceId() override { return ::GetDeviceId(); }

  // High scores
  void HighScore_Init() override { Highscore_Init(); }
  void HighScore_Load() override { Highscore_Load(); }
  void HighScore_Save() override { Highscore_Save(); }

  void PlatformServices_Step() override {
    Dialog_Pump();
    ::PlatformServices_Step();
  }
  void PlatformServices_Free() override {
    PlatformServices_End();
    // The game's external definitions end with its run; a relaunch defines its own.
    ExternalFunction_FreeAll();
  }
  void PlatformServices_RegisterPauseEvent() override { ::PlatformServices_RegisterPauseEvent(); }
  void ProcessScriptCallbackQueue() override {
    ExtensionCallbacks_ApplyQueued();
    ::ProcessScriptCallbackQueue();
    PushNotifications_Process();
  }
  void RegisterOSConstants() override {
    Platform_RegisterConstants();
    ::RegisterOSConstants();
  }
  void RegisterOSVariables() override { ::RegisterOSVariables(); }
  void TempFolder_Init() override { TempDirectory_Init(); }
  void TempFolder_Free() override { TempDirectory_Delete(); }

  // Input
  void IO_Init() override { ::IO_Init(); }
  void IO_Clear() override { ::IO_Clear(); }
  void IO_CopyStateToPrevious() override { IO_CopyTouchPoints(); }
  void IO_EndRecording() override { IO_End(); }
  void IO_OnKeyDown(int key, bool repeat) override { ::IO_OnKeyDown(key, repeat); }
  void IO_OnKeyUp(int key) override { ::IO_OnKeyUp(key); }
  void IO_OnChar(int character) override { ::IO_OnChar(character); }
  void IO_OnMouseButtonDown(int button, int x, int y) override { ::IO_OnMouseButtonDown(button, x, y); }
  void IO_OnMouseButtonUp(int button, int x, int y) override { ::IO_OnMouseButtonUp(button, x, y); }
  void IO_OnMouseWheelUp() override { ::IO_OnMouseWheelUp(); }
  void IO_OnMouseWheelDown() override { ::IO_OnMouseWheelDown(); }
  void IO_OnMouseMove(int x, int y) override { ::IO_OnMouseMove(x, y); }
  void IO_StartStep() override { ::IO_StartStep(); }
  bool IO_KeyDown(int key) override { return ::IO_KeyDown(key); }
  bool IO_KeyPressed(int key) override { return ::IO_KeyPressed(key); }
  bool IO_KeyReleased(int key) override { return ::IO_KeyReleased(key); }
  bool IO_MouseButtonDown(int button, int device) override { return ::IO_MouseButtonDown(button, device); }
  bool IO_MouseButtonPressed(int button, int device) override { return ::IO_MouseButtonPressed(button, device); }
  bool IO_MouseButtonReleased(int button, int device) override { return ::IO_MouseButtonReleased(button, device); }
  bool IO_MouseWheelUp(int device) override { return ::IO_MouseWheelUp(device); }
  bool IO_MouseWheelDown(int device) override { return ::IO_MouseWheelDown(device); }
  int IO_GetCurrentKey() override { return ::IO_GetCurrentKey(); }
  void IO_SetCurrentKey(int key) override { ::IO_SetCurrentKey(key); }
  int IO_GetLastKey() override { return ::IO_GetLastKey(); }
  void IO_SetLastKey(int key) override { ::IO_SetLastKey(key); }
  int IO_GetLastChar() override { return ::IO_GetLastChar(); }
  void IO_SetLastChar(int character) override { ::IO_SetLastChar(character); }
  const char* IO_GetKeyboardString() override { return ::IO_GetKeyboardString(); }
  void IO_SetKeyboardString(const char* text) override { ::IO_SetKeyboardString(text); }
  int IO_GetMouseButton(int device) override { return ::IO_GetMouseButton(device); }
  void IO_SetMouseButton(int button, int device) override { ::IO_SetMouseButton(button, device); }
  int IO_GetMouseLastButton(int device) override { return ::IO_GetMouseLastButton(device); }
  void IO_SetMouseLastButton(int button, int device) override { ::IO_SetMouseLastButton(button, device); }
  int IO_GetMouseX(int device) override { return ::IO_GetMouseX(device); }
  int IO_GetMouseY(int device) override { return ::IO_GetMouseY(device); }

  void IO_VirtualButtonsClear() override { ::IO_VirtualButtonsClear(); }
  void IO_SaveState(IBuffer* buffer) override { ::IO_SaveState(buffer); }
  bool IO_LoadState(IBuffer* buffer) override { return ::IO_LoadState(buffer); }

  // Functions of external libraries
  int32_t Extension_DefineFunction(const char* library, const char* name, int32_t callType, int32_t argumentCount,
                                   const int32_t* argumentKinds, bool resultIsText) override {
    return ::Extension_DefineFunction(library, name, callType, argumentCount, argumentKinds, resultIsText);
  }
  void Extension_ExternalCall(int32_t index, int32_t argumentCount, const Value* args, Value* result) override {
    ::Extension_ExternalCall(index, argumentCount, args, result);
  }
  void Extension_ExternalFree(const char* library) override { ::Extension_ExternalFree(library); }
  bool Extension_RunInit() override { return ::Extension_RunInit(); }
  bool Extension_RunFinal() override { return ::Extension_RunFinal(); }
  int Extension_FindFunction(const char* name) override { return ::Extension_FindFunction(name); }
  void Extension_CallFunction(int32_t index, int argc, Value* args, Value* result) override {
    // An id that names no binding gives real 0; a function without a body leaves the result.
    if (!::Extension_CallFunction(index, argc, args, result)) result->SetReal(0);
  }
  void IO_DrawVirtualButtons() override { ::IO_DrawVirtualButtons(); }

  // Gamepads and joysticks
  void XInput_ScanDevices() override { ::XInput_ScanDevices(); }
  void Gamepad_PostDiscoveredEvents() override { ::Gamepad_PostDiscoveredEvents(); }
  void Joystick_Detect() override { ::Joystick_Detect(); }
  // When joyGetPos reports an error, the result is false and x, y and buttons are left untouched.
  bool Joystick_Read(int joystick, int* x, int* y, unsigned* buttons) override {
    JoyInfo info{};
    if (joyGetPos(uint32_t(joystick), &info) != kJoyNoError) return false;
    *x = int(info.xpos);
    *y = int(info.ypos);
    *buttons = info.buttons;
    return true;
  }
};

}  // namespace

// SDL returns 0 on success. When there is no display, or SDL fails, the box is printed to stdout
// as "caption: text" instead. A null caption or text is shown as empty.
void Dialogs_ShowMessageBox(const char* text, const char* caption) {
  if (CanShowDialogs() &&
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption ? caption : "", text ? text : "", nullptr) == 0)
    return;
  std::printf("%s: %s\n", caption ? caption : "", text ? text : "");
  std::fflush(stdout);
}

// Returns -1 to keep the dialog open, or the final result for Abort or Ignore. After Clear, Copy
// puts nothing on the clipboard. Unknown button ids also keep the dialog open.
int ErrorDialog_Press(ErrorDialogState* state, int button, void (*setClipboard)(const char*)) {
  switch (button) {
    case kErrorButtonCopy:
      if (!state->cleared) setClipboard(state->text.c_str());
      return -1;
    case kErrorButtonClear:
      state->cleared = true;
      return -1;
    case kErrorButtonAbort:
      return kErrorDialogAbort;
    case kErrorButtonIgnore:
      return kErrorDialogIgnore;
    default:
      return -1;
  }
}

int Dialogs_ShowErrorDialog(const char* text, bool mayIgnore) {
  // This result is used both when no dialog can be shown and when SDL fails: Ignore if the caller
  // allows it, otherwise Abort.
  const int fallback = mayIgnore ? kErrorDialogIgnore : kErrorDialogAbort;
  if (!CanShowDialogs()) return fallback;

  ErrorDialogState state{text ? text : "", false};
  const SDL_MessageBoxButtonData buttons[] = {
      {0, kErrorButtonCopy, "Copy"},
      {0, kErrorButtonClear, "Clear"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kErrorButtonAbort, "Abort"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kErrorButtonIgnore, "Ignore"},
  };
  // SDL closes its box on every press, so Copy and Clear show it again with the current text.
  for (;;) {
    // After Clear, the box shows a single space. The text is still held in state, but Copy no
    // longer uses it.
    const std::string shown = state.cleared ? std::string(" ") : state.text;
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_ERROR;
    box.title = "Code Error";
    box.message = shown.c_str();
    // With three buttons, Ignore, the last entry of the array, is left out.
    box.numbuttons = mayIgnore ? 4 : 3;
    box.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return fallback;
    // A box closed without a button counts as Ignore or Abort, the same as the fallback.
    if (pressed < 0) pressed = mayIgnore ? kErrorButtonIgnore : kErrorButtonAbort;  // closed
    const int end = ErrorDialog_Press(&state, pressed, SetClipboard);
    if (end >= 0) return end;
  }
}

// Script dialogs ---------------------------------------------------------------------------------

namespace {

// The event code that every dialog result callback below returns.
constexpr int32_t kDialogEvent = 63;

// Overwrites a secret before its memory is given back.
void Wipe(void* p, size_t n) {
  // Writing through volatile keeps the zeroing from being dropped as a dead store before the
  // memory is freed.
  volatile uint8_t* bytes = static_cast<volatile uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) bytes[i] = 0;
}
void Wipe(std::string& s) {
  Wipe(s.data(), s.size());
  s.clear();
}

std::string Cut(const char* text) {
  std::string s = text ? text : "";
  // Texts are limited to kDialogTextLimit bytes, and a null text becomes empty.
  if (s.size() > kDialogTextLimit) s.resize(kDialogTextLimit);
  return s;
}

class DIALOG_REQ_CONTEXT;

struct DialogState {
  DialogHook hook = nullptr;
  bool forceWindows = false;
  std::string caption = "Made with Rivetwork";
  // New requests are pushed at the head, so the tail holds the oldest one, which is the one shown.
  // Only one dialog is on screen at a time.
  DIALOG_REQ_CONTEXT* queue = nullptr;  // newest first; the last one is shown
};
DialogState g_dialogs;

void Queue_Remove(const DIALOG_REQ_CONTEXT* request);

// An async request record whose result is given to the game through its result callback.
// AsyncRequest_Add hands the record to the request list, and its destructor unlinks it from the
// dialog queue.
class DIALOG_REQ_CONTEXT final : public HTTP_REQ_CONTEXT {
 public:
  DIALOG_REQ_CONTEXT(ResultCallback result_, DialogKind kind_, const char* caption_, const char* text_,
                     const char* defaultText_)
      : HTTP_REQ_CONTEXT(nullptr, 0, result_, nullptr, nullptr),
        caption(caption_ ? caption_ : ""),
        text(text_ ? text_ : ""),
        defaultText(defaultText_ ? defaultText_ : ""),
        kind(kind_) {}
  // The queue never keeps a request the list has deleted; a login's password and answer are
  // wiped before their memory goes back.
  ~DIALOG_REQ_CONTEXT() override {
    Queue_Remove(this);
    if (kind == DialogKind::Login) {
      Wipe(text);
      // For a login, data holds "user\0password", so the whole buffer is zeroed.
      if (data) Wipe(data, size_t(dataCapacity));
    }
  }

  DIALOG_REQ_CONTEXT* nextRequest = nullptr;
  std::string caption, text, defaultText;
  DialogKind kind;
  bool shown = false;
  bool answered = false;  // closed; delivered from the next step on
  std::unique_ptr<DialogWindow> window;  // the modeless window while it is open
};

// Walking pointer-to-link means removing the head needs no special case. A request that is not in
// the queue is ignored.
void Queue_Remove(const DIALOG_REQ_CONTEXT* request) {
  for (DIALOG_REQ_CONTEXT** link = &g_dialogs.queue; *link; link = &(*link)->nextRequest)
    if (*link == request) {
      *link = request->nextRequest;
      return;
    }
}

// The result buffer := text with its terminator. The request counts as done at the next pump.
void StoreResult(DIALOG_REQ_CONTEXT* request, const std::string& text, int32_t dataLength, int32_t status) {
  // Any earlier result is zeroed and freed before the new one is allocated. dataCapacity counts
  // the terminator.
  if (request->data) Wipe(request->data, size_t(request->dataCapacity));
  MemoryManager::Free(request->data);
  request->data = static_cast<uint8_t*>(MEM_ALLOC(text.size() + 1, false));
  std::memcpy(request->data, text.c_str(), text.size() + 1);
  request->dataCapacity = int32_t(text.size() + 1);
  request->dataLength = dataLength;
  request->httpStatus = status;
  request->answered = true;
}

void Dialog_SetResult(DIALOG_REQ_CONTEXT* request, int32_t status, const std::string& text) {
  // dataLength counts the terminator: "OK" gives a length of 3.
  StoreResult(request, text, int32_t(text.size() + 1), status);
}

// The answer is "user#password"; n is the user name's byte length. The "#" becomes the
// terminator between the two, and the status is n + 1 (0 for an empty user name).
void Dialog_SetLoginResult(DIALOG_REQ_CONTEXT* request, int32_t n, std::string& text) {
  // dataLength is set to the user name's length rather than the text's. For example, "ann#pw" with
  // n = 3 becomes the data "ann\0pw\0", with status 4.
  StoreResult(request, text, n, 0);
  Wipe(text);
  // With n = 0 the status stays 0 and the text is left as stored. A cancelled login stores just
  // "\0", and Dialog_LoginResult then reads both fields as empty.
  if (n > 0) {
    request->data[n] = '\0';
    request->httpStatus = n + 1;
  }
}

void Console(const char* text) { RunnerConsole.Output("%s", text); }

// The leading number of a text; 0 when it has none.
double LeadingNumber(const char* text) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // "12abc" gives 12, "abc" gives 0, and a non-finite result such as "inf" also gives 0.
  return end == text || !std::isfinite(v) ? 0.0 : v;
}

DialogQuery QueryOf(const DIALOG_REQ_CONTEXT& r) { return DialogQuery{r.kind, r.caption, r.text, r.defaultText}; }

// Stores the answer of the request's dialog; the result reaches the game at the next delivery.
void StoreAnswer(DIALOG_REQ_CONTEXT* request, DialogAnswer& answer) {
  switch (request->kind) {
    case DialogKind::Input:
      // OK stores status 1 and the cut text. Cancel stores status 0 and an empty text.
      Dialog_SetResult(request, answer.ok ? 1 : 0, answer.ok ? Cut(answer.text.c_str()) : std::string());
      break;
    case DialogKind::Question:
      // The stored "1" or "" later shows up as the map's result, with value 1 or 0.
      Dialog_SetResult(request, answer.ok ? 1 : 0, answer.ok ? "1" : "");
      Console(answer.ok ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
      break;
    case DialogKind::Message:
      Dialog_SetResult(request, 1, "OK");
      break;
    // Every kind not listed above is handled here as a login.
    default: {  // login
      std::string joined;
      int32_t n = 0;
      if (answer.ok) {
        joined = Cut(answer.text.c_str());
        n = int32_t(joined.size());
        joined += '#';
        joined += answer.second;
        // Example with limit L: a name of exactly L bytes plus '#' and a password exceeds L and is
        // cut to L. n is then L − 1, so the terminator replaces the name's last byte and the
        // password reads as empty.
        if (joined.size() > kDialogTextLimit) joined.resize(kDialogTextLimit);
        if (size_t(n) >= joined.size()) n = int32_t(joined.size()) - 1;  // a name that fills the buffer
      }
      Dialog_SetLoginResult(request, n, joined);
      break;
    }
  }
  // The password answer is zeroed whatever the kind.
  Wipe(answer.second);
}

// Our own windows serve where a display is (or where a test asks for them).
bool WindowsAvailable() { return g_dialogs.forceWindows || CanShowDialogs(); }

// Every kind not listed, the file dialogs included, maps to a message window.
DialogWindowKind WindowKindOf(DialogKind kind) {
  switch (kind) {
    case DialogKind::Input: return DialogWindowKind::Input;
    case DialogKind::Question: return DialogWindowKind::Question;
    case DialogKind::Login: return DialogWindowKind::Login;
    default: return DialogWindowKind::Message;
  }
}

// The window for a dialog: the login's texts go into its boxes, an input's default into its one.
std::unique_ptr<DialogWindow> OpenWindow(const DialogQuery& q) {
  DialogWindowForm form;
  form.kind = WindowKindOf(q.kind);
  form.caption = q.caption;
  form.maxBytes = kDialogTextLimit;
  // For a login, text carries the user name and defaultText the password, and they fill the two
  // boxes.
  if (q.kind == DialogKind::Login) {
    form.field1 = q.text;
    form.field2 = q.defaultText;
  } else {
    form.text = q.text;
    form.field1 = q.defaultText;
  }
  std::unique_ptr<DialogWindow> window = DialogWindow::Open(form);
  // The form's copy of the password is zeroed once the window has been opened.
  Wipe(form.field2);
  return window;
}

DialogAnswer AnswerOf(const DialogWindow& window) {
  // Ok only when the window ended in the Ok state. Field 1 becomes the text and field 2 the second
  // answer.
  return DialogAnswer{window.State() == DialogWindowState::Ok, window.Field(1), window.Field(2)};
}

// Shows the request: in a modeless window of its own, answered between frames, or (through the
// hook, or without a display) at once.
void Dialog_ShowNext() {
  // Walks to the tail, which is the oldest request.
  DIALOG_REQ_CONTEXT* oldest = g_dialogs.queue;
  while (oldest && oldest->nextRequest) oldest = oldest->nextRequest;
  // A request already shown, whether its window is open or it is waiting to be delivered, is not
  // shown again. This keeps a single dialog on screen.
  if (!oldest || oldest->shown) return;
  oldest->shown = true;
  // A modeless window is used only when no hook is set and windows are available. If the window
  // cannot be opened, Dialog_Present blocks instead and the answer is stored at once.
  if (!g_dialogs.hook && WindowsAvailable()) {
    oldest->window = OpenWindow(QueryOf(*oldest));
    if (oldest->window) return;
  }
  DialogAnswer answer = Dialog_Present(QueryOf(*oldest));
  StoreAnswer(oldest, answer);
}

const char* ResultText(const HTTP_REQ_CONTEXT* r) { return r->data ? reinterpret_cast<const char*>(r->data) : ""; }

// The map carries id, result text, value (the leading number of the text) and status.
// Dialog_Finish then unlinks the request and shows the next one.
int32_t Dialog_InputResult(HTTP_REQ_CONTEXT* r, void*, int32_t* mapId) {
  const char* text = ResultText(r);
  *mapId = DataService().CreateDsMap(4, "id", double(r->id), nullptr, "result", 0.0, text, "value",
                                     LeadingNumber(text), nullptr, "status", double(r->httpStatus), nullptr);
  Dialog_Finish(r->id);
  return kDialogEvent;
}
int32_t Dialog_StatusResult(HTTP_REQ_CONTEXT* r, void*, int32_t* mapId) {
  *mapId = DataService().CreateDsMap(2, "id", double(r->id), nullptr, "status", double(r->httpStatus), nullptr);
  Dialog_Finish(r->id);
  return kDialogEvent;
}
// The user name is the first n bytes of the data. The password starts just past the terminator at
// n. With n = 0, both are empty.
int32_t Dialog_LoginResult(HTTP_REQ_CONTEXT* r, void*, int32_t* mapId) {
  const int32_t n = r->dataLength;
  const std::string user = n > 0 ? std::string(ResultText(r), size_t(n)) : std::string();
  const char* password = n > 0 ? ResultText(r) + n + 1 : "";
  *mapId = DataService().CreateDsMap(4, "id", double(r->id), nullptr, "username", 0.0, user.c_str(), "password", 0.0,
                                     password, "status", double(r->httpStatus), nullptr);
  Dialog_Finish(r->id);
  return kDialogEvent;
}

// Leaves full screen first. A negative id means the request was not listed. A request added to a
// non-empty queue waits until Dialog_Finish of the one before it calls Dialog_ShowNext.
int32_t Dialog_NewRequest(HTTP_REQ_CONTEXT::ResultCallback callback, DialogKind kind, const char* caption,
                          const char* text, const char* defaultText) {
  RenderService().GR_D3D_LeaveFullscreen();
  auto* request = new DIALOG_REQ_CONTEXT(callback, kind, caption, text, defaultText);
  const int32_t id = OnlineService().AsyncRequest_Add(request, false);
  if (id < 0) return -1;  // no request list: the record is gone already
  const bool wasEmpty = g_dialogs.queue == nullptr;
  request->nextRequest = g_dialogs.queue;
  g_dialogs.queue = request;
  if (wasEmpty) Dialog_ShowNext();
  return id;
}

// What the console shows of a dialog without a screen (never a password).
void PrintQuery(const DialogQuery& q) {
  switch (q.kind) {
    case DialogKind::Login:
      std::printf("Login: %s\n", q.text.c_str());
      break;
    case DialogKind::OpenFile:
    case DialogKind::SaveFile:
      std::printf("%s: %s\n", q.caption.c_str(), q.defaultText.c_str());
      break;
    default:
      std::printf("%s: %s\n", q.caption.c_str(), q.text.c_str());
  }
  std::fflush(stdout);
}

// Input answers with its default text and login with the given user and password. File dialogs
// answer as cancelled. Other kinds keep DialogAnswer's defaults.
DialogAnswer DefaultAnswer(const DialogQuery& q) {
  DialogAnswer a;
  switch (q.kind) {
    case DialogKind::Input:
      a.text = q.defaultText;
      break;
    case DialogKind::Login:
      a.text = q.text;
      a.second = q.defaultText;
      break;
    case DialogKind::OpenFile:
    case DialogKind::SaveFile:
      a.ok = false;
      break;
    default:
      break;
  }
  return a;
}

// The patterns of the filter the dialog starts with (the first pair's), as the window lists by.
std::vector<std::string> FirstPatterns(const DialogQuery& q) {
  std::vector<std::string> out;
  if (q.filters.empty()) return out;
  const std::string& patterns = q.filters.front().second;
  size_t from = 0;
  while (from <= patterns.size()) {
    size_t end = patterns.find_first_of("; ", from);
    if (end == std::string::npos) end = patterns.size();
    if (end > from) out.push_back(patterns.substr(from, end - from));
    from = end + 1;
  }
  return out;
}

// The file dialog in a window of our own; a save over a file that exists asks first, and a No
// goes back to the dialog. False when no window can be made here.
bool ShowFileWindow(const DialogQuery& q, DialogAnswer* answer) {
  const bool save = q.kind == DialogKind::SaveFile;
  DialogWindowForm form;
  form.kind = save ? DialogWindowKind::SaveFile : DialogWindowKind::OpenFile;
  // An empty caption becomes "Save As" or "Open".
  form.caption = !q.caption.empty() ? q.caption : save ? "Save As" : "Open";
  form.field1 = FileChooser_StartPath(q);
  form.maxBytes = kFilePathLimit;
  form.patterns = FirstPatterns(q);
  for (;;) {
    std::unique_ptr<DialogWindow> window = DialogWindow::Open(form);
    if (!window) return false;
    window->RunModal();
    *answer = DialogAnswer{window->State() == DialogWindowState::Ok, window->Field(1), {}};
    std::error_code error;
    // Accepted at once when cancelled, when opening, or when the chosen path does not exist. An
    // error while checking existence counts as not existing.
    if (!answer->ok || !save || !std::filesystem::exists(answer->text, error)) return true;
    DialogWindowForm ask;
    ask.kind = DialogWindowKind::Question;
    ask.caption = form.caption;
    ask.text = std::filesystem::path(answer->text).filename().string() +
               " already exists.\nDo you want to replace it?";
    std::unique_ptr<DialogWindow> question = DialogWindow::Open(ask);
    // A question window that cannot be opened, or a Yes, accepts the path. A No reopens the file
    // window starting at the chosen path.
    if (!question || question->RunModal() == DialogWindowState::Ok) return true;
    form.field1 = answer->text;
  }
}

// SDL's message boxes break lines at line feeds only.
std::string BoxText(const std::string& text) {
  // Each '\r' becomes '\n', so "a\r\nb" is shown as "a\n\nb".
  std::string out = text;
  std::replace(out.begin(), out.end(), '\r', '\n');
  return out;
}

// SDL's message boxes have no return-key default of their own choosing beyond the flags; Yes is it.
bool AskQuestion(const DialogQuery& q, bool* yes) {
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
  };
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.title = q.caption.c_str();
  const std::string text = BoxText(q.text);
  box.message = text.c_str();
  box.numbuttons = 2;
  box.buttons = buttons;
  int pressed = -1;
  // An SDL failure returns false, and Dialog_Present then falls back to the console. Only the No
  // button's id 0 counts as No.
  if (SDL_ShowMessageBox(&box, &pressed) != 0) return false;
  *yes = pressed != 0;
  return true;
}

}  // namespace

void Dialog_SetHook(DialogHook hook) { g_dialogs.hook = hook; }

// Tries in order: the hook; then, where windows are available, the desktop chooser or our own
// window for file dialogs and a modal window for input and login; then SDL boxes for messages and
// questions; finally a console print with the default answer.
DialogAnswer Dialog_Present(const DialogQuery& query) {
  if (g_dialogs.hook) return g_dialogs.hook(query);
  if (WindowsAvailable()) {
    // File dialogs: the desktop's own chooser when one is installed, else a window of ours.
    if (query.kind == DialogKind::OpenFile || query.kind == DialogKind::SaveFile) {
      DialogAnswer answer;
      // FileChooser_Run returns true when it produced an answer. Otherwise our own file window is
      // tried.
      if (FileChooser_Run(query, &answer) || ShowFileWindow(query, &answer)) return answer;
    }
    if (query.kind == DialogKind::Input || query.kind == DialogKind::Login) {
      if (std::unique_ptr<DialogWindow> window = OpenWindow(query)) {
        window->RunModal();
        return AnswerOf(*window);
      }
    }
  }
  if (CanShowDialogs()) {
    if (query.kind == DialogKind::Message &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, query.caption.c_str(), BoxText(query.text).c_str(),
                                 nullptr) == 0)
      return DialogAnswer{};
    bool yes = true;
    // yes is overwritten when AskQuestion succeeds. On failure, the console fallback below answers
    // instead.
    if (query.kind == DialogKind::Question && AskQuestion(query, &yes)) return DialogAnswer{yes, {}, {}};
  }
  PrintQuery(query);
  return DefaultAnswer(query);
}

bool ShowQuestion(const char* caption, const char* question) {
  // Caption and question are both cut to the text limit before being shown.
  const bool yes = Dialog_Present(DialogQuery{DialogKind::Question, Cut(caption), Cut(question), {}}).ok;
  Console(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
  return yes;
}

bool Dialog_ShowInputQuery(const char* caption, const char* prompt, const char* defaultText, std::string* answer) {
  const DialogAnswer a = Dialog_Present(DialogQuery{DialogKind::Input, Cut(caption), Cut(prompt), Cut(defaultText)});
  if (!a.ok) return false;
  *answer = Cut(a.text.c_str());
  return true;
}

int32_t Dialog_InputQueryAsync(const char* caption, const char* prompt, const char* defaultText) {
  return Dialog_NewRequest(Dialog_InputResult, DialogKind::Input, caption, prompt, defaultText);
}
int32_t Dialog_QuestionAsync(const char* caption, const char* question) {
  // A question shares the input callback, so its map carries result "1" or "" and value 1 or 0.
  return Dialog_NewRequest(Dialog_InputResult, DialogKind::Question, caption, question, nullptr);
}
int32_t Dialog_MessageAsync(const char* caption, const char* message) {
  return Dialog_NewRequest(Dialog_StatusResult, DialogKind::Message, caption, message, nullptr);
}
int32_t Dialog_LoginAsync(const char* userName, const char* password) {
  // The caption is always "Login". The user name travels as the text and the password as the
  // default text.
  return Dialog_NewRequest(Dialog_LoginResult, DialogKind::Login, "Login", userName, password);
}

// Called from the result callbacks once the map is made. It only unlinks the request from the
// queue and then shows the next waiting one.
void Dialog_Finish(int32_t id) {
  for (DIALOG_REQ_CONTEXT* r = g_dialogs.queue; r; r = r->nextRequest)
    if (r->id == id) {
      Queue_Remove(r);
      break;
    }
  Dialog_ShowNext();
}

// Runs each platform step. Windows that have closed store their answers, and answered requests are
// marked done for the request list to deliver.
void Dialog_Pump() {
  for (DIALOG_REQ_CONTEXT* r = g_dialogs.queue; r; r = r->nextRequest) {
    // A window that is no longer open is read and then destroyed before its answer is stored.
    if (r->window && r->window->Pump() != DialogWindowState::Open) {
      DialogAnswer answer = AnswerOf(*r->window);
      r->window.reset();
      StoreAnswer(r, answer);
    }
    if (r->answered) r->state = kAsyncRequestDone;
  }
}

// Returns the id of the first open dialog window in the queue, or 0 when none is open.
uint32_t Dialog_OpenWindowId() {
  for (DIALOG_REQ_CONTEXT* r = g_dialogs.queue; r; r = r->nextRequest)
    if (r->window) return r->window->WindowId();
  return 0;
}

void Dialog_UseWindows(bool on) { g_dialogs.forceWindows = on; }

int Dialog_QueueLength() {
  int n = 0;
  for (DIALOG_REQ_CONTEXT* r = g_dialogs.queue; r; r = r->nextRequest) ++n;
  return n;
}

void Dialog_SetCaption(const char* caption) { g_dialogs.caption = caption ? caption : ""; }
const std::string& Dialog_Caption() { return g_dialogs.caption; }

// Built-ins ----------------------------------------------------------------------------------------

namespace {

// The display text of an argument: its text as any value is written, "#" as line breaks.
std::string DisplayText(const Value* value) {
  // Value_ToString gives a MemoryManager block, which is freed once its '#'-converted text has
  // been cut and copied.
  char* block = Value_ToString(value);
  GR_Text_ConvertHashNewlines(block);
  std::string text = Cut(block);
  MemoryManager::Free(block);
  return text;
}

void SetId(Value& result, int32_t id) { result = Value::MakeReal(double(id)); }

// While a debugger is connected its link is answered by a thread of its own for as long as a
// modal dialog holds the main thread.
struct DebuggerKeepAlive {
  bool on = DebuggerService().Debug_IsConnected();
  DebuggerKeepAlive() {
    if (on) DebuggerService().Debug_StartKeepAliveThread();
  }
  ~DebuggerKeepAlive() {
    if (on) DebuggerService().Debug_StopKeepAliveThread();
  }
  DebuggerKeepAlive(const DebuggerKeepAlive&) = delete;
  DebuggerKeepAlive& operator=(const DebuggerKeepAlive&) = delete;
};

void F_ShowMessage(Value&, CInstance*, CInstance*, int, Value* args) {
  RenderService().GR_D3D_LeaveFullscreen();
  DebuggerKeepAlive keepAlive;
  Dialog_Present(DialogQuery{DialogKind::Message, g_dialogs.caption, DisplayText(&args[0]), {}});
  IO_Clear();
}
void F_ShowQuestion(Value& result, CInstance*, CInstance*, int, Value* args) {
  RenderService().GR_D3D_LeaveFullscreen();
  DebuggerKeepAlive keepAlive;
  result = Value::MakeReal(ShowQuestion(g_dialogs.caption.c_str(), DisplayText(&args[0]).c_str()) ? 1.0 : 0.0);
  IO_Clear();
}
// get_string and get_integer: the typed text, or on Cancel "" and nothing.
bool AskInput(Value* args, std::string* answer) {
  RenderService().GR_D3D_LeaveFullscreen();
  const char* prompt = GetArgString(args, 0);
  DebuggerKeepAlive keepAlive;
  const bool ok = Dialog_ShowInputQuery(g_dialogs.caption.c_str(), prompt, DisplayText(&args[1]).c_str(), answer);
  IO_Clear();
  return ok;
}
void F_GetString(Value& result, CInstance*, CInstance*, int, Value* args) {
  std::string answer;
  Value_SetString(&result, AskInput(args, &answer) ? answer.c_str() : "");
}
void F_GetInteger(Value& result, CInstance*, CInstance*, int, Value* args) {
  std::string answer;
  if (AskInput(args, &answer)) result = Value::MakeReal(LeadingNumber(answer.c_str()));
}
void F_ShowMessageAsync(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetId(result, Dialog_MessageAsync(g_dialogs.caption.c_str(), DisplayText(&args[0]).c_str()));
  IO_Clear();
}
void F_ShowQuestionAsync(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetId(result, Dialog_QuestionAsync(g_dialogs.caption.c_str(), DisplayText(&args[0]).c_str()));
  IO_Clear();
}
void F_GetStringAsync(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* prompt = GetArgString(args, 0);
  SetId(result, Dialog_InputQueryAsync(g_dialogs.caption.c_str(), prompt, DisplayText(&args[1]).c_str()));
}
void F_GetLoginAsync(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* user = GetArgString(args, 0);
  const char* password = GetArgString(args, 1);
  SetId(result, Dialog_LoginAsync(user, password));
}

// get_integer_async shares the string handler. Its number arrives in the map's value field, taken
// from the leading number of the text.
constexpr NamedBuiltin kDialogBuiltins[] = {
    {"show_message", F_ShowMessage, 1},
    {"show_question", F_ShowQuestion, 1},
    {"show_message_async", F_ShowMessageAsync, 1},
    {"show_question_async", F_ShowQuestionAsync, 1},
    {"get_integer", F_GetInteger, 2},
    {"get_integer_async", F_GetStringAsync, 2},
    {"get_string", F_GetString, 2},
    {"get_string_async", F_GetStringAsync, 2},
    {"get_login_async", F_GetLoginAsync, 2},
};

}  // namespace

std::span<const NamedBuiltin> Dialog_Builtins() { return kDialogBuiltins; }


// Restores the hook, window forcing and caption to their defaults, and unlinks every queued
// request without deleting it.
void Dialog_Reset() {
  g_dialogs.hook = nullptr;
  g_dialogs.forceWindows = false;
  g_dialogs.caption = "Made with Rivetwork";
  while (g_dialogs.queue) Queue_Remove(g_dialogs.queue);
}

void Platform_RegisterServices() {
  static PlatformLayerServices services;
  PlatformServiceSlot().Set(&services);
  Runner_AddBuiltinRegistrar("HighScore", RegisterHighscoreCategory);
  Runner_AddBuiltinRegistrar("File", RegisterFileFunctions);
  Runner_AddBuiltinRegistrar("Interaction", RegisterInteractionFunctions);
  Runner_AddBuiltinRegistrar("Gamepad", RegisterGamepadFunctions);
  Runner_AddBuiltinRegistrar("Shaders", InitPushFunctions, kPushRegistrarRank);
  Runner_AddBuiltinRegistrar("Kibo", RegisterPlatformServiceFunctions);
  Runner_AddBuiltinRegistrar("Kibo", RegisterWin8Functions);
  Window_RegisterBuiltins();
  GameData_AddOptionsIniReader(IO_LoadVirtualButtons);
  Extension_RegisterChunkReader();
  // Script objects' JSON nests the maps and lists a marked number names, as json_encode does.
  Json_RegisterStructureEncoder();
}
