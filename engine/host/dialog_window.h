// A small dialog window of our own for the runner's message, question, input and login dialogs:
// an SDL window and renderer, text in DejaVu Sans through FreeType, edit boxes fed by SDL text
// input (the login's password box shows bullets), and OK/Cancel (Yes/No) by mouse, Enter and
// Escape. A window can run modal (its own loop) or modeless (pumped between frames); the events
// of its window are taken out of SDL's queue for it, so the main window never sees them.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class DialogWindowKind { Message, Question, Input, Login };
enum class DialogWindowState { Open, Ok, Cancel };

struct DialogWindowForm {
  DialogWindowKind kind = DialogWindowKind::Message;
  std::string caption;
  std::string text;     // the message, question or prompt; "\r" or "\n" breaks a line
  std::string field1;   // the input's default text, the login's user name
  std::string field2;   // the login's password
  size_t maxBytes = 8193;  // what an edit box takes at most
};

// The parts of the window that a click hits.
enum class DialogPart { None, Ok, Cancel, Field1, Field2 };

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

 private:
  struct Font;
  DialogWindow() = default;
  void Layout();
  void Handle(const SDL_Event& e);
  void Activate(DialogPart part);
  void Draw();
  void DrawText(const std::string& text, int x, int y, uint32_t colour);
  int TextWidth(const std::string& text) const;
  std::string& Focused() { return focus_ == 2 ? field2_ : field1_; }
  bool HasFields() const { return form_.kind == DialogWindowKind::Input || form_.kind == DialogWindowKind::Login; }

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
};

// Test hook: called with every window just after it opened (before a modal loop starts), so a
// test can queue the events that answer it; null removes it.
void DialogWindow_SetOpenHook(void (*hook)(DialogWindow& window));
// The number of dialog windows open now.
int DialogWindow_OpenCount();
