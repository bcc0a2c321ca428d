// What the runtime core and the world model ask of the platform layer (input, files, dialogs,
// the save area, the high-score table, operating-system services).
#pragma once

#include <cstdio>
#include <string>

#include "engine/core/service_slot.h"

struct PlatformServices {
  virtual ~PlatformServices() = default;

  // A modal message box; without a display (or until a platform is registered) the text goes to
  // the console instead.
  virtual void ShowMessageBox(const char* text, const char* caption) {
    std::printf("%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stdout);
  }
  // The error dialog; returns the dialog's end code (1 = Abort). Default: no dialog, Abort.
  virtual int ShowErrorDialog(const char* /*text*/, bool /*mayIgnore*/) { return 1; }

  // Input
  virtual void IO_Init() {}
  virtual void IO_Clear() {}
  virtual void IO_CopyStateToPrevious() {}
  virtual void IO_EndRecording() {}

  // Files and the save area
  virtual void TempFolder_Init() {}
  virtual void TempFolder_Free() {}
  virtual void OpenFiles_Free() {}
  // True when the file can be read from the program's bundle (the folder of the program or the
  // path as given).
  virtual bool Bundle_FileExists(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      std::fclose(f);
      return true;
    }
    return false;
  }
  virtual void SaveArea_SetNames(const std::string& /*folder*/, const std::string& /*gameName*/) {}

  // High scores
  virtual void HighScore_Init() {}
  virtual void HighScore_Load() {}
  virtual void HighScore_Save() {}

  // Platform services and their built-ins
  virtual void PlatformServices_Free() {}
};

inline ServiceSlot<PlatformServices>& PlatformServiceSlot() {
  static ServiceSlot<PlatformServices> slot;
  return slot;
}
inline PlatformServices& PlatformService() { return PlatformServiceSlot().Get(); }
