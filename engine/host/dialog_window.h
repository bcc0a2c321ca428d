// A small dialog window of our own for the runner's message, question, input, login and file
// dialogs: an SDL window and renderer, text in DejaVu Sans through FreeType, edit boxes fed by SDL
// text input (the login's password box shows bullets), a file dialog's list of the folder's
// entries, and OK/Cancel (Yes/No) by mouse, Enter and Escape. A window can run modal (its own loop) or modeless (pumped between frames); the events
// of its window are taken out of SDL's queue for it, so the main window never sees them.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class DialogWindowKind { Message, Question, Input, Login, OpenFile, SaveFile };
enum class DialogWindowState { Open, Ok, Cancel };

struct DialogWindowForm {
  DialogWindowKind kind = DialogWindowKind::Message;
  std::string caption;
  std::string text;     // the message, question or prompt; "\r" or "\n" breaks a line
  std::string field1;   // the input's default text, the login's user name, a file dialog's start path
  std::string field2;   // the login's password
  size_t maxBytes = 8193;  // what an edit box takes at most
  // A file dialog's file patterns ("*.txt"; "*.*" is every file); none: every file is listed.
  std::vector<std::string> patterns;
};

// The parts of the window that a click hits.
enum class DialogPart { None, Ok, Cancel, Field1, Field2, List };

class DialogWindow {
 public:
  // A shown window; null when none can be made here (no video, no font).
  static std::unique_ptr<DialogWindow> Open(const DialogWindowForm& form);
  // Wipes both edit boxes and closes the window.
  ~DialogWindow();
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  // Takes the events that reached this window since the last call, redraws and returns where
  // the dialog stands.
  DialogWindowState Pump();
  // Pumps until the dialog ends.
  DialogWindowState RunModal();

  DialogWindowState State() const { return state_; }
  // The edit boxes' texts (1 or 2).
  const std::string& Field(int which) const { return which == 2 ? field2_ : field1_; }
  uint32_t WindowId() const;
  // Where a part lies in window pixels (empty for a part the dialog does not have).
  SDL_Rect PartRect(DialogPart part) const;
  // The last frame drawn, 32-bit ARGB.
  const SDL_Surface* Frame() const { return frame_; }

  // A file dialog: the folder listed, its entries as shown (".." first, then the folders, then
  // the files the patterns take, folders ending in "/"), and where an entry lies in window
  // pixels (empty while it is scrolled out of view). A click on a folder lists it; a click on a
  // file puts its path into the path box; OK (Enter) takes the path box: a folder is listed, an
  // existing file (open) or a file in an existing folder (save) ends the dialog with its full path.
  const std::string& Folder() const { return folder_; }
  const std::vector<std::string>& Entries() const { return entries_; }
  SDL_Rect EntryRect(size_t index) const;

 private:
  struct Font;
  DialogWindow() = default;
  void Layout();
  void Handle(const SDL_Event& e);
  void Activate(DialogPart part);
  void Draw();
  void DrawText(const std::string& text, int x, int y, uint32_t colour);
  void DrawEditBox(int which);
  void DrawList();
  int TextWidth(const std::string& text) const;
  std::string& Focused() { return focus_ == 2 ? field2_ : field1_; }
  bool IsFile() const { return form_.kind == DialogWindowKind::OpenFile || form_.kind == DialogWindowKind::SaveFile; }
  bool HasFields() const {
    return form_.kind == DialogWindowKind::Input || form_.kind == DialogWindowKind::Login || IsFile();
  }
  // File dialogs.
  void StartFolder();
  void ListFolder(const std::string& folder);
  bool Listed(const std::string& name) const;
  void ChooseEntry(size_t index);
  void AcceptPath();
  size_t RowAt(int x, int y) const;  // the entry under a point, or npos

  DialogWindowForm form_;
  std::unique_ptr<Font> font_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Surface* frame_ = nullptr;
  bool videoStarted_ = false;
  std::string field1_, field2_;
  std::vector<std::string> lines_;
  int focus_ = 1;
  DialogPart pressed_ = DialogPart::None;
  DialogWindowState state_ = DialogWindowState::Open;
  int width_ = 0, height_ = 0, lineHeight_ = 0, textTop_ = 0;
  SDL_Rect ok_{}, cancel_{}, box1_{}, box2_{};
  int label1Y_ = 0, label2Y_ = 0;
  bool dirty_ = true;
  // File dialogs.
  std::string folder_;
  std::vector<std::string> entries_;
  size_t firstRow_ = 0;         // the first entry in view
  size_t chosen_ = size_t(-1);  // the entry last chosen
  size_t pressedRow_ = size_t(-1);
  SDL_Rect list_{};
  int rows_ = 0;
};

// Test hook: called with every window just after it opened (before a modal loop starts), so a
// test can queue the events that answer it; null removes it.
void DialogWindow_SetOpenHook(void (*hook)(DialogWindow& window));
// The number of dialog windows open now.
int DialogWindow_OpenCount();
