// Message boxes and the error dialog: SDL message boxes while a display is there, the console
// and the default answer otherwise (no display, or "-headless").
#pragma once

#include <string>

// End codes of the error dialog.
constexpr int kErrorDialogAbort = 1;
constexpr int kErrorDialogIgnore = 0;

// Buttons of the error dialog, by their control ids.
constexpr int kErrorButtonCopy = 1063;
constexpr int kErrorButtonClear = 1064;
constexpr int kErrorButtonAbort = 3;
constexpr int kErrorButtonIgnore = 4;

// Shows a modal message box, or prints "caption: text" on the console without a display.
void Dialogs_ShowMessageBox(const char* text, const char* caption);

// Runs the error dialog ("Copy", "Clear", "Abort" and, when the report may be ignored,
// "Ignore") and returns its end code; without a display it answers at once: Ignore when the
// report may be ignored, else Abort.
int Dialogs_ShowErrorDialog(const char* text, bool mayIgnore);

// What one button press does to the dialog's state; returns the end code, or -1 while the dialog
// stays open. Copy hands the current text to the clipboard writer.
struct ErrorDialogState {
  std::string text;
  bool cleared = false;
};
int ErrorDialog_Press(ErrorDialogState* state, int button, void (*setClipboard)(const char*));

// Registers the platform layer's services.
void Platform_RegisterServices();
