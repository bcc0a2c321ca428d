// The interaction built-ins: the registrar of the whole category (keyboard, mouse, joystick,
// dialogs, high scores and the calls below, in one fixed order), the splash settings, the image,
// video and text display calls, the file-name dialogs, the error call and the legacy message and
// menu calls that only write their console line.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What the splash built-ins store. Only the full-screen and main-window settings are read (by
// the video action); the others are kept for the game alone.
struct SplashSettings {
  std::string caption;
  bool hasCaption = false;
  bool fullScreen = false;
  int32_t width = 640, height = 480;
  bool adapt = true, border = true, top = true;
  int32_t colour = 0;
  bool mainWindow = true;
  double scale = -1;
  bool cursor = true, interrupt = true, stopByKey = true, stopByMouse = true;
};
SplashSettings& Splash_Settings();

// Sets the dialog caption from the header's display caption, then adds every built-in of the
// category in its fixed order: the first 19 with flag 1, the rest with flag 0.
void RegisterInteractionFunctions();

// The category's names with their argument counts, in registration order.
struct InteractionEntry {
  const char* name;
  int32_t argumentCount;
};
const std::vector<InteractionEntry>& Interaction_Order();
constexpr int kInteractionFlaggedCount = 19;

// Showing images, videos and texts: nothing is shown on this platform and the call succeeds.
bool Platform_ShowImage();
bool Platform_ShowVideo();
bool Platform_ShowText();
// Vertex data and byte buffers share one byte order here.
bool Platform_NeedsByteSwap();

// The file-name dialogs. A filter "Text|*.txt|All|*.*" gives the pairs {Text, *.txt} and
// {All, *.*} (a description without a pattern gets an empty one); the default extension is the
// text after the first "." that follows the first "|", up to the next "|" (none without "|").
std::vector<std::pair<std::string, std::string>> FileDialog_FilterPairs(const std::string& filter);
std::string FileDialog_DefaultExtension(const std::string& filter);
// Runs the dialog (the current folder is restored afterwards); on OK the chosen path goes at the
// head of the open list (open dialogs) or the save list (save dialogs) as an exact entry and is
// returned, on Cancel the result is empty. A save dialog's answer without an extension gets the
// default one.
std::string FileDialog_Run(bool save, const std::string& filter, const std::string& fileName,
                           const std::string& folder, const std::string& title);

// Test hook: the splash settings as at start.
void Interaction_Reset();
