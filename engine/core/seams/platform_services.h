// What the runtime core and the world model ask of the platform layer (input, files, dialogs,
// the save area, the high-score table, operating-system services). Implemented by
// engine/platform/ (Platform_RegisterServices in dialogs.cpp), which registers it at start-up.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/file_read.h"
#include "engine/core/memory_manager.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/service_slot.h"
#include "engine/core/value.h"

class IBuffer;

// The first value of the virtual-button block of a saved game.
constexpr int32_t kVirtualButtonBlockMarker = 851;

struct PlatformServices {
  virtual ~PlatformServices() = default;

  // A modal message box; without a display (or until a platform is registered) the text goes to
  // the console instead.
  virtual void ShowMessageBox(const char* text, const char* caption) {
    std::printf("%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stdout);
  }
  // The error dialog; returns the dialog's end code (1 = Abort, 0 = Ignore). Without a dialog
  // the answer is Ignore where the report may be ignored and Abort where it may not.
  virtual int ShowErrorDialog(const char* /*text*/, bool mayIgnore) { return mayIgnore ? 0 : 1; }

  // Input
  virtual void IO_Init() {}
  virtual void IO_Clear() {}
  // The pending touch points over the step's, before every frame.
  virtual void IO_CopyStateToPrevious() {}
  // Shutdown of the input layer: gamepads, the recording file, the virtual buttons.
  virtual void IO_EndRecording() {}
  // Events the main window hands over (keys as virtual-key codes; buttons 1 left, 2 right,
  // 3 middle; positions in client pixels).
  virtual void IO_OnKeyDown(int /*key*/, bool /*repeat*/) {}
  virtual void IO_OnKeyUp(int /*key*/) {}
  virtual void IO_OnChar(int /*character*/) {}
  virtual void IO_OnMouseButtonDown(int /*button*/, int /*x*/, int /*y*/) {}
  virtual void IO_OnMouseButtonUp(int /*button*/, int /*x*/, int /*y*/) {}
  virtual void IO_OnMouseWheelUp() {}
  virtual void IO_OnMouseWheelDown() {}
  virtual void IO_OnMouseMove(int /*x*/, int /*y*/) {}
  virtual void Joystick_Detect() {}
  virtual void XInput_ScanDevices() {}
  virtual void PlatformServices_RegisterPauseEvent() {}

  // Files and the save area
  virtual void TempFolder_Init() {}
  virtual void TempFolder_Free() {}
  virtual void OpenFiles_Free() {}
  // True when the file can be read from the program's bundle (the folder of the program or the
  // path as given).
  virtual bool Bundle_FileExists(const std::string& path) { return File_IsReadable(path); }
  // A plain file (neither a folder nor a device) at exactly this path.
  virtual bool File_Exists(const char* path) { return path && File_IsReadable(path); }
  // The full path a file of the game is written to; empty when the name is not allowed.
  // Default (no save area yet): the name as given.
  virtual std::string LoadSave_TranslateWritePath(const std::string& path) { return path; }
  // The path a file of the game is read from on the program's side; empty when not allowed.
  virtual std::string LoadSave_TranslateReadPath(const std::string& path) { return path; }
  // The save area's root with its final separator (game_save_id); empty while there is none.
  virtual std::string GetSaveAreaPrefix() { return std::string(); }
  // Writes the bytes to the write-translated path, creating missing folders; true only when the
  // whole file was written.
  virtual bool LoadSave_WriteFile(const char* path, const void* data, int32_t size) {
    const std::string target = path ? LoadSave_TranslateWritePath(path) : std::string();
    if (target.empty() || size < 0) return false;
    File_CreatePathDirectories(target);
    FILE* f = std::fopen(target.c_str(), "wb");
    if (!f) return false;
    const bool written = size == 0 || std::fwrite(data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
    return std::fclose(f) == 0 && written;
  }
  // Opens a document or address, or runs an executable, in folder (the launcher of the platform
  // layer: never through a shell); false when nothing could be started.
  virtual bool ExecuteShell(const char* /*program*/, const char* /*arguments*/, const char* /*folder*/) {
    return false;
  }
  // Declares a folder writable: writes below it pass the write translation unchanged.
  virtual void SaveWhitelist_AddPrefix(const char* /*folder*/) {}
  // Whether a folder entry of the save whitelist already holds the path.
  virtual bool SaveWhitelist_HasPrefix(const char* /*path*/) { return false; }
  // Creates every folder of the path up to its last separator ('\\' or '/').
  virtual void File_CreatePathDirectories(const std::string& path) {
    const size_t last = path.find_last_of("/\\");
    if (last == std::string::npos || last == 0) return;
    std::error_code ec;
    std::filesystem::create_directories(path.substr(0, last), ec);
  }
  virtual void SaveArea_SetNames(const std::string& /*folder*/, const std::string& /*gameName*/) {}
  // Whole-file reads (MemoryStream::LoadFromFile tries the save area first, then the program's
  // side): a new memory-manager block that the caller frees, and its byte count; null when the
  // file cannot be read. Defaults: an empty save area, and the program's side is the path as given.
  virtual bool LoadSave_SaveFileExists(const char* /*name*/) { return false; }
  virtual void* LoadSave_ReadSaveFile(const char* /*name*/, int32_t* size) {
    *size = 0;
    return nullptr;
  }
  virtual bool LoadSave_FileExists(const char* name) { return name && Bundle_FileExists(name); }
  virtual void* LoadSave_ReadBundleFile(const char* name, int32_t* size) {
    return ReadWholeFile(name, size);
  }

  // JSON and the machine identity, for the secure map files of the data structures.
  // The JSON text of a live map into *text; false (text untouched) when the id names no map.
  virtual bool Json_EncodeDsMap(int32_t /*mapId*/, std::string* /*text*/) { return false; }
  // A new map from a JSON object text (mapId below 0: its id), or the members added to a live
  // map (-1); -1 for a text that does not parse.
  virtual int32_t Json_DecodeToDsMap(const char* /*text*/, int32_t /*mapId*/) { return -1; }
  // The machine's identity text.
  virtual std::string GetDeviceId() { return "NOT SUPPORTED"; }

  // High scores
  virtual void HighScore_Init() {}
  virtual void HighScore_Load() {}
  virtual void HighScore_Save() {}

  // Platform services and their built-ins
  virtual void PlatformServices_Free() {}
  // Adds the operating-system, device and browser named constants (the last step of the
  // built-in constants).
  virtual void RegisterOSConstants() {}
  // Adds the read-only os_type, os_device, os_version, os_browser, browser_width and
  // browser_height (the last step of the built-in variables).
  virtual void RegisterOSVariables() {}
  // The temporary folder (temp_directory).
  virtual std::string GetTempDirectory() { return std::string(); }
  // The os_type the game sees (0: Windows, which this runner reports for the games it plays).
  virtual int32_t GetOSType() { return 0; }

  // What the step asks of input (keys by code 0 to 255, buttons 1 left, 2 right, 3 middle)
  virtual void IO_StartStep() {}
  virtual bool IO_KeyDown(int /*key*/) { return false; }
  virtual bool IO_KeyPressed(int /*key*/) { return false; }
  virtual bool IO_KeyReleased(int /*key*/) { return false; }
  virtual bool IO_MouseButtonDown(int /*button*/, int /*device*/) { return false; }
  virtual bool IO_MouseButtonPressed(int /*button*/, int /*device*/) { return false; }
  virtual bool IO_MouseButtonReleased(int /*button*/, int /*device*/) { return false; }
  virtual bool IO_MouseWheelUp(int /*device*/) { return false; }
  virtual bool IO_MouseWheelDown(int /*device*/) { return false; }
  // The keyboard and mouse built-in variables (the mouse ones for a device, 0 to 9).
  virtual int IO_GetCurrentKey() { return 0; }
  virtual void IO_SetCurrentKey(int /*key*/) {}
  virtual int IO_GetLastKey() { return 0; }
  virtual void IO_SetLastKey(int /*key*/) {}
  virtual int IO_GetLastChar() { return 0; }
  virtual void IO_SetLastChar(int /*character*/) {}
  // UTF-8, valid until the next call.
  virtual const char* IO_GetKeyboardString() { return ""; }
  virtual void IO_SetKeyboardString(const char* /*text*/) {}
  virtual int IO_GetMouseButton(int /*device*/) { return 0; }
  virtual void IO_SetMouseButton(int /*button*/, int /*device*/) {}
  virtual int IO_GetMouseLastButton(int /*device*/) { return 0; }
  virtual void IO_SetMouseLastButton(int /*button*/, int /*device*/) {}
  // A mouse device's position in client pixels, from which the room position is worked out.
  virtual int IO_GetMouseX(int /*device*/) { return 0; }
  virtual int IO_GetMouseY(int /*device*/) { return 0; }
  // A joystick's position (0 to 65535 per axis) and button mask; false when it is not there.
  virtual bool Joystick_Read(int /*joystick*/, int* /*x*/, int* /*y*/, unsigned* /*buttons*/) { return false; }
  virtual void IO_VirtualButtonsClear() {}
  // The virtual-button block of a saved game: written at the buffer's position; read back only
  // whole (false, nothing changed, for a damaged or short block).
  // Without the input layer: the block's marker and no buttons.
  virtual void IO_SaveState(IBuffer* buffer) {
    IBuffer_WriteS32(buffer, kVirtualButtonBlockMarker);
    IBuffer_WriteS32(buffer, 0);
  }
  virtual bool IO_LoadState(IBuffer* buffer) {
    int32_t marker = 0, count = -1;
    return IBuffer_ReadS32(buffer, &marker) && marker == kVirtualButtonBlockMarker && IBuffer_ReadS32(buffer, &count) &&
           count == 0;
  }
  virtual void IO_DrawVirtualButtons() {}
  virtual void PlatformServices_Step() {}
  virtual void ProcessScriptCallbackQueue() {}
  // Extensions at game start and end; false stops the start.
  virtual bool Extension_RunInit() { return true; }
  virtual bool Extension_RunFinal() { return true; }
  // Functions of external libraries (kinds 0 real, 1 text): the new definition's index or -1; a
  // call always writes its result (real 0 when nothing was called); a library unloaded by path.
  virtual int32_t Extension_DefineFunction(const char* /*library*/, const char* /*name*/, int32_t /*callType*/,
                                           int32_t /*argumentCount*/, const int32_t* /*argumentKinds*/,
                                           bool /*resultIsText*/) {
    return -1;
  }
  virtual void Extension_ExternalCall(int32_t /*index*/, int32_t /*argumentCount*/, const Value* /*args*/,
                                      Value* result) {
    result->SetReal(0);
  }
  virtual void Extension_ExternalFree(const char* /*library*/) {}
  // The index of an extension function by its name (case-sensitive); -1 when none.
  virtual int Extension_FindFunction(const char* /*name*/) { return -1; }
  // Calls extension function index (bytecode's call ids from 500000 on) with argc values;
  // the result is written (real 0 when nothing was called).
  virtual void Extension_CallFunction(int32_t /*index*/, int /*argc*/, Value* /*args*/, Value* result) {
    result->SetReal(0);
  }
  virtual void Gamepad_PostDiscoveredEvents() {}

 protected:
  // The whole file in a new memory-manager block; null (size 0) when it cannot be read or is
  // larger than a 32-bit count.
  static void* ReadWholeFile(const char* path, int32_t* size) {
    *size = 0;
    if (!path) return nullptr;
    void* block = nullptr;
    size_t length = 0;
    const auto intoBlock = [](size_t n, void* context) {
      auto* out = static_cast<void**>(context);
      *out = MEM_ALLOC(n > 0 ? n : 1, false);  // an empty file still reads as a block
      return static_cast<uint8_t*>(*out);
    };
    if (!File_ReadWholeInto(path, intoBlock, &block, &length)) {
      MemoryManager::Free(block);
      return nullptr;
    }
    *size = static_cast<int32_t>(length);
    return block;
  }

 public:
  // A yes/no question; true for yes. Without dialogs the answer is no.
  virtual bool ShowQuestion(const char* /*caption*/, const char* /*question*/) { return false; }
  // The top-ten table: emptied, and drawn in the box (x1, y1) to (x2, y2).
  virtual void Highscore_Clear() {}
  virtual void Highscore_Draw(int32_t /*x1*/, int32_t /*y1*/, int32_t /*x2*/, int32_t /*y2*/) {}
  // Plays a video file with the splash settings set first: full screen, and in the main window
  // when not full screen. False when it could not be shown.
  virtual bool ShowVideo(const char* /*file*/, bool /*fullScreen*/, bool /*loop*/) { return false; }
};

inline ServiceSlot<PlatformServices>& PlatformServiceSlot() {
  static ServiceSlot<PlatformServices> slot;
  return slot;
}
inline PlatformServices& PlatformService() { return PlatformServiceSlot().Get(); }
