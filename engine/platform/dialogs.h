// Message boxes and the error dialog: SDL message boxes while a display is there, the console
// and the default answer otherwise (no display, or "-headless").
#pragma once

#include "engine/render/text.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/builtin_list.h"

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

// Script dialogs ---------------------------------------------------------------------------------

// What a dialog asks. The numbers of the first four are the kinds of the asynchronous requests.
enum class DialogKind { Input = 0, Question = 1, Message = 2, Login = 3, OpenFile = 4, SaveFile = 5 };

// A dialog as shown: the caption, the prompt, question or message (for a login the user name),
// the default answer (for a login the password; for a file dialog the file name) and, for a
// file dialog, the filter in `text` with its {description, pattern} pairs, the initial folder
// and the default extension (save dialogs). A file dialog's caption is its title.
struct DialogQuery {
  DialogKind kind;
  std::string caption, text, defaultText;
  std::string folder = {}, extension = {};
  std::vector<std::pair<std::string, std::string>> filters = {};
};
// The answer: OK (Yes) or Cancel (No), the typed text (the user name, the chosen path) and the
// login's password.
struct DialogAnswer {
  bool ok = true;
  std::string text, second;
};
// Answers every dialog instead of the screen and the defaults (tests set it); null removes it.
using DialogHook = DialogAnswer (*)(const DialogQuery& query);
void Dialog_SetHook(DialogHook hook);

// The answer a modal dialog gets: the hook's; without a display (or with "-headless") at once the
// default button (OK or Yes, with the default texts; a cancel for file dialogs) and its text on
// the console; otherwise a message box for messages and questions, a modal window of our own for
// input and login, and for file dialogs the desktop's chooser (zenity or kdialog) when one is
// installed, else a modal window of our own.
DialogAnswer Dialog_Present(const DialogQuery& query);

// Texts copied into the dialog buffers keep at most this many bytes.
constexpr size_t kDialogTextLimit = 8193;
// A path typed into a file dialog of our own keeps at most this many bytes.
constexpr size_t kFilePathLimit = 4096;


// Modal dialogs. The caption is the runner's dialog caption.
bool ShowQuestion(const char* caption, const char* question);
// On OK replaces answer by the typed text and returns true; on Cancel returns false.
bool Dialog_ShowInputQuery(const char* caption, const char* prompt, const char* defaultText, std::string* answer);

// Asynchronous dialogs: each queues a request on the asynchronous request list and returns its
// id; the oldest queued one is shown, one at a time, and its answer reaches the game as event 63
// with a map ("id", "result", "value", "status" for input and question; "id", "status" for a
// message; "id", "username", "password", "status" for a login).
int32_t Dialog_InputQueryAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t Dialog_QuestionAsync(const char* caption, const char* question);
int32_t Dialog_MessageAsync(const char* caption, const char* message);
int32_t Dialog_LoginAsync(const char* userName, const char* password);
// Takes the request with that id off the queue (nothing when absent) and shows the next one.
void Dialog_Finish(int32_t id);
// Between frames: the open modeless window takes its events; a closed dialog's request becomes
// ready for the step's delivery, so each one's event comes in the step after it closed. Each
// window answers only its own request.
void Dialog_Pump();
// The window id of the modeless dialog open now; 0 when none.
uint32_t Dialog_OpenWindowId();
// Test hook: our own dialog windows even where SDL has no real display (the offscreen driver).
void Dialog_UseWindows(bool on);
// The number of requests waiting or shown.
int Dialog_QueueLength();

// The caption of the runner's dialogs (the game's display caption).
void Dialog_SetCaption(const char* caption);
const std::string& Dialog_Caption();

// The dialog built-ins by name, for the interaction registrar.
std::span<const NamedBuiltin> Dialog_Builtins();

// Test hook: no hook, an empty queue (the requests stay the request list's), the state as at start.
void Dialog_Reset();

// Registers the platform layer's services.
void Platform_RegisterServices();
