// The runner's own small dialog window over SDL and FreeType.
#include "engine/host/dialog_window.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

namespace {

// Where DejaVu Sans lies on the systems we run on.
constexpr const char* kFontPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/local/share/fonts/DejaVuSans.ttf",
};
// Passed to FT_Set_Pixel_Sizes; the line height and every text width derive from this size.
constexpr int kFontPixels = 14;

constexpr int kWidth = 360;
constexpr int kMargin = 12;
constexpr int kButtonWidth = 84, kButtonHeight = 26, kButtonGap = 8;
constexpr int kBoxHeight = 24, kBoxPadding = 4;
// The file dialogs use kFileWidth and show kFileRows entries at a time; the other kinds are kWidth
// wide.
constexpr int kFileWidth = 440, kFileRows = 12;

// Colours are packed words for the ARGB8888 frame surface that every drawing call writes to.
constexpr uint32_t kBackground = 0xFFF0F0F0;
constexpr uint32_t kBoxFill = 0xFFFFFFFF;
constexpr uint32_t kBorder = 0xFF8A8A8A;
constexpr uint32_t kFocusBorder = 0xFF2060C0;
constexpr uint32_t kButtonFill = 0xFFE1E1E1;
constexpr uint32_t kPressedFill = 0xFFC8D8EE;
constexpr uint32_t kInk = 0xFF000000;

// Drawn once per character of the second field, in place of its text.
constexpr const char* kBullet = "\xE2\x80\xA2";

// The events SDL queued for each open dialog window, by window id: an event watch copies them
// here as they are queued; each window takes its own.
struct Routing {
  // Guards pending for Watch, Register, Unregister, Take and DialogWindow_OpenCount.
  std::mutex lock;
  // A key exists for each registered dialog window; its vector holds the events not yet taken.
  std::map<uint32_t, std::vector<SDL_Event>> pending;
};
Routing& Route() {
  static Routing routing;
  return routing;
}
// Called with each window once it has opened and drawn; set by DialogWindow_SetOpenHook.
void (*g_openHook)(DialogWindow&) = nullptr;

// Returns the window id for the event kinds a dialog handles and 0 for all others, which Watch
// ignores.
uint32_t WindowIdOf(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_TEXTEDITING: return e.edit.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    default: return 0;
  }
}

// Only windows registered here get copies. The event itself is left to SDL.
int Watch(void*, SDL_Event* e) {
  const uint32_t id = WindowIdOf(*e);
  if (id == 0) return 1;
  Routing& r = Route();
  std::lock_guard<std::mutex> hold(r.lock);
  const auto it = r.pending.find(id);
  if (it != r.pending.end()) it->second.push_back(*e);
  return 1;
}

void Register(uint32_t id) {
  Routing& r = Route();
  std::lock_guard<std::mutex> hold(r.lock);
  // The watch is installed with the first window and removed with the last in Unregister, so one
  // watch serves every dialog.
  if (r.pending.empty()) SDL_AddEventWatch(Watch, nullptr);
  // operator[] creates the empty queue for the new id.
  r.pending[id];
}
void Unregister(uint32_t id) {
  Routing& r = Route();
  std::lock_guard<std::mutex> hold(r.lock);
  // The watch is removed only when an entry was actually erased and none remain.
  if (r.pending.erase(id) && r.pending.empty()) SDL_DelEventWatch(Watch, nullptr);
}
std::vector<SDL_Event> Take(uint32_t id) {
  Routing& r = Route();
  std::lock_guard<std::mutex> hold(r.lock);
  std::vector<SDL_Event> out;
  const auto it = r.pending.find(id);
  // The queue is swapped out under the lock, so events are handled without holding it; an unknown
  // id yields no events.
  if (it != r.pending.end()) out.swap(it->second);
  return out;
}

// Overwrites text that may be a secret before its memory goes back.
void Wipe(std::string& s) {
  // The writes go through volatile so they are kept, and they cover the whole capacity, including
  // bytes left past the size by longer earlier text.
  volatile char* p = s.data();
  for (size_t i = 0; i < s.capacity(); ++i) p[i] = 0;
  s.clear();
}

// Decodes one UTF-8 character (a broken byte reads as itself).
uint32_t NextChar(const std::string& s, size_t* at) {
  const uint8_t lead = uint8_t(s[*at]);
  // The byte count comes from the lead byte. For example, C3 A9 gives n = 2 and c = (0xC3 & 0x1F)
  // << 6 | 0x29 = 0xE9.
  size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // A sequence cut off at the end of the string reads its lead byte alone.
  if (*at + n > s.size()) n = 1;
  uint32_t c = n == 1 ? lead : lead & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) c = (c << 6) | (uint8_t(s[*at + i]) & 0x3F);
  *at += n;
  return c;
}

// The start of the last UTF-8 character.
size_t LastCharStart(const std::string& s) {
  // Steps back over continuation bytes, then one more to the lead byte; an empty string gives 0.
  // For example, "a" followed by C3 A9 has size 3: at drops to 2, and the function returns 1.
  size_t at = s.size();
  while (at > 0 && (uint8_t(s[at - 1]) & 0xC0) == 0x80) --at;
  return at > 0 ? at - 1 : 0;
}

void Fill(SDL_Surface* s, SDL_Rect r, uint32_t colour) { SDL_FillRect(s, &r, colour); }
// Four one-pixel strips along the edges of r.
void Outline(SDL_Surface* s, SDL_Rect r, uint32_t colour) {
  Fill(s, {r.x, r.y, r.w, 1}, colour);
  Fill(s, {r.x, r.y + r.h - 1, r.w, 1}, colour);
  Fill(s, {r.x, r.y, 1, r.h}, colour);
  Fill(s, {r.x + r.w - 1, r.y, 1, r.h}, colour);
}
// A zero-width rect contains nothing; absent buttons and boxes keep zero rects.
bool Inside(const SDL_Rect& r, int x, int y) { return r.w > 0 && x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

namespace fs = std::filesystem;

// A folder and a name in it as one path.
std::string Join(const std::string& folder, const std::string& name) {
  // An empty folder gives the name alone, and a trailing slash is not doubled.
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The text after the last "/".
std::string Leaf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_directory(path, error);
}

// An absolute path without "." and ".." steps (no link is followed).
std::string Absolute(const std::string& path) {
  std::error_code error;
  // An empty path means the current folder; on error the path comes back unchanged.
  fs::path p = fs::absolute(path.empty() ? fs::path(".") : fs::path(path), error);
  if (error) return path;
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

// Owns the FreeType library and face; the face is released before the library.
struct DialogWindow::Font {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Font() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  bool Load() {
    if (FT_Init_FreeType(&library) != 0) return false;
    // The first path that opens becomes the face, and Load then succeeds only if the pixel size
    // can be set.
    for (const char* path : kFontPaths)
      if (FT_New_Face(library, path, 0, &face) == 0) return FT_Set_Pixel_Sizes(face, 0, kFontPixels) == 0;
    // No path opened, so face stays null and Open gives up.
    face = nullptr;
    return false;
  }
};

// Steps run in order: the fields are copied and clipped, then the font is loaded (Layout needs its
// metrics), then video is started. Layout then fixes the size the window needs, the starting
// folder is listed, and the window, its routing entry, renderer, frame and texture follow. Any
// failure returns null, and the destructor releases whatever was made.
std::unique_ptr<DialogWindow> DialogWindow::Open(const DialogWindowForm& form) {
  std::unique_ptr<DialogWindow> w(new DialogWindow());
  w->form_ = form;
  // Room for the longest text up front, so an edit box never leaves a copy behind when it grows.
  w->field1_.reserve(form.maxBytes + 4);
  w->field2_.reserve(form.maxBytes + 4);
  // Clipped to maxBytes, which the reserve above already covers.
  w->field1_ = form.field1.substr(0, form.maxBytes);
  w->field2_ = form.field2.substr(0, form.maxBytes);
  w->font_ = std::make_unique<Font>();
  if (!w->font_->Load()) return nullptr;
  // Each window holds one reference on SDL's video (counted by SDL), so closing one dialog
  // never ends the video of another window.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  // Recorded so the destructor quits video only for a reference this window took.
  w->videoStarted_ = true;
  w->Layout();
  // Runs after Layout and before the first Draw, which writes folder_ into the first text line.
  if (w->IsFile()) w->StartFolder();
  w->window_ = SDL_CreateWindow(form.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w->width_,
                                w->height_, SDL_WINDOW_ALWAYS_ON_TOP);
  if (!w->window_) return nullptr;
  // Registered before the first Pump, which takes events by this id.
  Register(SDL_GetWindowID(w->window_));
  // The dialog draws in software onto the window's own framebuffer, so no graphics driver is
  // loaded for it (SDL would otherwise back the window's surface with an accelerated renderer);
  // where the window system has no such framebuffer, any renderer SDL has will do.
  const char* acceleration = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
  // The old hint is copied before SDL_SetHint replaces it, then restored afterwards, or cleared
  // when there was none.
  const std::string before = acceleration ? acceleration : "";
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, acceleration ? before.c_str() : nullptr);
  // Falls back to any renderer SDL offers.
  if (!w->renderer_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, 0);
  // The frame is the canvas all drawing goes to; Draw uploads it into the texture.
  w->frame_ = SDL_CreateRGBSurfaceWithFormat(0, w->width_, w->height_, 32, SDL_PIXELFORMAT_ARGB8888);
  if (w->renderer_)
    w->texture_ = SDL_CreateTexture(w->renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w->width_,
                                    w->height_);
  if (!w->renderer_ || !w->frame_ || !w->texture_) return nullptr;
  // Text input yields the SDL_TEXTINPUT events that typing into the boxes relies on.
  if (!SDL_IsTextInputActive()) SDL_StartTextInput();
  SDL_RaiseWindow(w->window_);
  w->Draw();
  if (g_openHook) g_openHook(*w);
  return w;
}

DialogWindow::~DialogWindow() {
  // Both edit texts and the form's copies are wiped. The window is unregistered while window_ can
  // still give its id.
  Wipe(field1_);
  Wipe(field2_);
  Wipe(form_.field1);
  Wipe(form_.field2);
  if (window_) Unregister(SDL_GetWindowID(window_));
  if (texture_) SDL_DestroyTexture(texture_);
  if (frame_) {
    // The frame showed the boxes; clear it before it goes back too.
    SDL_FillRect(frame_, nullptr, 0);
    SDL_FreeSurface(frame_);
  }
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  // Gives back the video reference taken in Open.
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

uint32_t DialogWindow::WindowId() const { return window_ ? SDL_GetWindowID(window_) : 0; }

// Splits the text at line breaks and wraps each piece at word ends to the text width.
void DialogWindow::Layout() {
  // FreeType metrics are 26.6 fixed point; shifting right by 6 gives whole pixels.
  lineHeight_ = int(font_->face->size->metrics.height >> 6);
  const int textWidth = kWidth - 2 * kMargin;
  lines_.clear();
  size_t from = 0;
  const std::string& t = form_.text;
  // Uses <= so text that ends in a line break, or empty text, still yields a last, empty line. For
  // example, "a\n" gives "a" and "".
  while (from <= t.size()) {
    size_t end = t.find_first_of("\r\n", from);
    if (end == std::string::npos) end = t.size();
    std::string piece = t.substr(from, end - from);
    std::string line;
    size_t at = 0;
    while (at < piece.size()) {
      size_t space = piece.find(' ', at);
      if (space == std::string::npos) space = piece.size();
      const std::string word = piece.substr(at, space - at);
      const std::string joined = line.empty() ? word : line + " " + word;
      // A word joins the line unless that would pass the width. A single word wider than the line
      // stays whole on a line of its own.
      if (!line.empty() && TextWidth(joined) > textWidth) {
        lines_.push_back(line);
        line = word;
      } else {
        line = joined;
      }
      at = space + 1;
    }
    lines_.push_back(line);
    // "\r\n" counts as one break.
    if (end < t.size() && t[end] == '\r' && end + 1 < t.size() && t[end + 1] == '\n') ++end;
    from = end + 1;
  }

  width_ = IsFile() ? kFileWidth : kWidth;
  int y = kMargin;
  textTop_ = y;
  // File dialogs drop the wrapped text and keep one line, which Draw rewrites with the folder.
  if (IsFile()) lines_.assign(1, std::string());  // the folder's line, written as it changes
  y += int(lines_.size()) * lineHeight_ + kMargin;
  if (IsFile()) {
    rows_ = kFileRows;
    list_ = {kMargin, y, width_ - 2 * kMargin, rows_ * lineHeight_ + 2 * kBoxPadding};
    y += list_.h + kMargin;
    box1_ = {kMargin, y, width_ - 2 * kMargin, kBoxHeight};
    y += kBoxHeight + kMargin;
  } else if (form_.kind == DialogWindowKind::Input) {
    box1_ = {kMargin, y, kWidth - 2 * kMargin, kBoxHeight};
    y += kBoxHeight + kMargin;
  } else if (form_.kind == DialogWindowKind::Login) {
    label1Y_ = y;
    y += lineHeight_ + 2;
    box1_ = {kMargin, y, kWidth - 2 * kMargin, kBoxHeight};
    y += kBoxHeight + kMargin / 2;
    label2Y_ = y;
    y += lineHeight_ + 2;
    box2_ = {kMargin, y, kWidth - 2 * kMargin, kBoxHeight};
    y += kBoxHeight + kMargin;
  }
  // A message gets only OK; cancel_ stays zero, so drawing and hit tests skip it.
  const bool two = form_.kind != DialogWindowKind::Message;
  const int right = width_ - kMargin;
  if (two) {
    cancel_ = {right - kButtonWidth, y, kButtonWidth, kButtonHeight};
    ok_ = {cancel_.x - kButtonGap - kButtonWidth, y, kButtonWidth, kButtonHeight};
  } else {
    ok_ = {right - kButtonWidth, y, kButtonWidth, kButtonHeight};
  }
  // The height is the running sum of the rows placed: for Input with one text line it is 12 +
  // lineHeight + 12 + 24 + 12 + 26 + 12.
  height_ = y + kButtonHeight + kMargin;
}

int DialogWindow::TextWidth(const std::string& text) const {
  FT_Face face = font_->face;
  int width = 0;
  for (size_t at = 0; at < text.size();) {
    const uint32_t c = NextChar(text, &at);
    // Advances are summed in whole pixels without kerning; a character that fails to load adds
    // nothing.
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) width += int(face->glyph->advance.x >> 6);
  }
  return width;
}

void DialogWindow::DrawText(const std::string& text, int x, int y, uint32_t colour) {
  FT_Face face = font_->face;
  // The ascender puts the baseline below the top y.
  const int baseline = y + int(face->size->metrics.ascender >> 6);
  uint32_t* pixels = static_cast<uint32_t*>(frame_->pixels);
  const int pitch = frame_->pitch / 4;
  for (size_t at = 0; at < text.size();) {
    const uint32_t c = NextChar(text, &at);
    if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    for (unsigned row = 0; row < bm.rows; ++row)
      for (unsigned col = 0; col < bm.width; ++col) {
        const int px = x + g->bitmap_left + int(col), py = baseline - g->bitmap_top + int(row);
        // Glyph pixels outside the frame are skipped.
        if (px < 0 || py < 0 || px >= width_ || py >= height_) continue;
        const uint32_t a = bm.buffer[row * unsigned(bm.pitch) + col];
        if (!a) continue;
        uint32_t& d = pixels[py * pitch + px];
        uint32_t out = 0xFF000000;
        // Each colour channel is blended by the glyph coverage a, and alpha is forced opaque. For
        // example, a = 128 with ink 0 over 240 gives (240 * 127) / 255 = 119.
        for (int shift = 0; shift < 24; shift += 8) {
          const uint32_t dc = (d >> shift) & 0xFF, sc = (colour >> shift) & 0xFF;
          out |= ((sc * a + dc * (255 - a)) / 255) << shift;
        }
        d = out;
      }
    x += int(g->advance.x >> 6);
  }
}

void DialogWindow::Draw() {
  // Each call repaints everything: background, text, boxes, list and buttons. It then uploads the
  // frame, presents it and clears dirty_.
  Fill(frame_, {0, 0, width_, height_}, kBackground);
  // Question and Input centre their lines; the other kinds align them left.
  const bool centred = form_.kind == DialogWindowKind::Question || form_.kind == DialogWindowKind::Input;
  if (IsFile()) lines_[0] = "Look in: " + folder_;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const int x = centred ? (width_ - TextWidth(lines_[i])) / 2 : kMargin;
    DrawText(lines_[i], x, textTop_ + int(i) * lineHeight_, kInk);
  }
  if (form_.kind == DialogWindowKind::Login) {
    DrawText("Username", kMargin, label1Y_, kInk);
    DrawText("Password", kMargin, label2Y_, kInk);
  }
  for (int which = 1; which <= 2 && HasFields(); ++which) DrawEditBox(which);
  if (IsFile()) DrawList();
  const bool question = form_.kind == DialogWindowKind::Question;
  const struct {
    DialogPart part;
    SDL_Rect rect;
    const char* label;
  } buttons[] = {{DialogPart::Ok, ok_, question ? "Yes" : "OK"}, {DialogPart::Cancel, cancel_, question ? "No" : "Cancel"}};
  for (const auto& b : buttons) {
    // A zero-width rect is an absent Cancel button.
    if (b.rect.w == 0) continue;
    Fill(frame_, b.rect, pressed_ == b.part ? kPressedFill : kButtonFill);
    Outline(frame_, b.rect, b.part == DialogPart::Ok ? kFocusBorder : kBorder);  // OK (Yes) is the default
    DrawText(b.label, b.rect.x + (b.rect.w - TextWidth(b.label)) / 2, b.rect.y + (b.rect.h - lineHeight_) / 2, kInk);
  }
  SDL_UpdateTexture(texture_, nullptr, frame_->pixels, frame_->pitch);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
  dirty_ = false;
}

void DialogWindow::DrawEditBox(int which) {
  const SDL_Rect box = which == 1 ? box1_ : box2_;
  // box2_ is set only for Login, so the second box is skipped for the other kinds.
  if (box.w == 0) return;
  Fill(frame_, box, kBoxFill);
  Outline(frame_, box, focus_ == which ? kFocusBorder : kBorder);
  std::string shown;
  if (which == 2) {
    // Shows one kBullet per decoded character, so the box shows how long the text is but not what
    // it says.
    for (size_t at = 0; at < field2_.size();) {
      NextChar(field2_, &at);
      shown += kBullet;
    }
  } else {
    shown = field1_;
  }
  // The end of a long text stays in view, as in any edit box.
  const int room = box.w - 2 * kBoxPadding - 2;
  size_t start = 0;
  while (start < shown.size() && TextWidth(shown.substr(start)) > room) NextChar(shown, &start);
  const std::string tail = shown.substr(start);
  const int textY = box.y + (box.h - lineHeight_) / 2;
  DrawText(tail, box.x + kBoxPadding, textY, kInk);
  // The caret sits one pixel past the visible tail, and only in the focused box.
  if (focus_ == which) Fill(frame_, {box.x + kBoxPadding + TextWidth(tail) + 1, textY, 1, lineHeight_}, kInk);
}

void DialogWindow::DrawList() {
  Fill(frame_, list_, kBoxFill);
  Outline(frame_, list_, kBorder);
  // Only the rows_ entries from firstRow_ are drawn.
  for (size_t i = firstRow_; i < entries_.size() && i < firstRow_ + size_t(rows_); ++i) {
    const SDL_Rect row = EntryRect(i);
    if (i == chosen_ || i == pressedRow_) Fill(frame_, row, kPressedFill);
    DrawText(entries_[i], row.x + kBoxPadding, row.y, kInk);
  }
}

// Parts without a rect give an empty one, so Inside is false for them.
SDL_Rect DialogWindow::PartRect(DialogPart part) const {
  switch (part) {
    case DialogPart::Ok: return ok_;
    case DialogPart::Cancel: return cancel_;
    case DialogPart::Field1: return box1_;
    case DialogPart::Field2: return box2_;
    case DialogPart::List: return list_;
    default: return SDL_Rect{};
  }
}

SDL_Rect DialogWindow::EntryRect(size_t index) const {
  // Entries scrolled out of view get an empty rect.
  if (index < firstRow_ || index >= entries_.size() || index >= firstRow_ + size_t(rows_)) return SDL_Rect{};
  return SDL_Rect{list_.x + 1, list_.y + kBoxPadding + int(index - firstRow_) * lineHeight_, list_.w - 2, lineHeight_};
}

size_t DialogWindow::RowAt(int x, int y) const {
  for (size_t i = firstRow_; i < entries_.size() && i < firstRow_ + size_t(rows_); ++i)
    if (Inside(EntryRect(i), x, y)) return i;
  // size_t(-1) means no row was hit.
  return size_t(-1);
}

// The folder of the start path (the path itself when it is one, else the folder it names or the
// current one); the path box keeps the start's file name.
void DialogWindow::StartFolder() {
  // The start path comes from the form, not from the edit text.
  const std::string start = form_.field1;
  if (IsFolder(start)) {
    ListFolder(Absolute(start));
    return;
  }
  const size_t slash = start.find_last_of('/');
  // The folder keeps its trailing slash; a path without a slash names no folder.
  const std::string folder = slash == std::string::npos ? std::string() : start.substr(0, slash + 1);
  ListFolder(IsFolder(folder) ? Absolute(folder) : Absolute("."));
  // Set after ListFolder, so both open and save begin with the start's file name in the listed
  // folder. For example, "docs/a.txt" with docs present becomes the absolute docs path followed by
  // "/a.txt".
  field1_ = Join(folder_, Leaf(start)).substr(0, form_.maxBytes);
}

bool DialogWindow::Listed(const std::string& name) const {
  // With no patterns every file is listed. "*.*" matches every name, including names without a
  // dot, and FNM_CASEFOLD ignores case.
  if (form_.patterns.empty()) return true;
  for (const std::string& pattern : form_.patterns)
    if (pattern == "*.*" || fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
  return false;
}

void DialogWindow::ListFolder(const std::string& folder) {
  folder_ = folder;
  std::vector<std::string> folders, files;
  std::error_code error;
  for (fs::directory_iterator it(folder_, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code kindError;
    // Folders are listed whatever the patterns say, with a trailing "/" that ChooseEntry uses to
    // tell them from files; an error reading an entry's kind counts it as a file.
    if (it->is_directory(kindError))
      folders.push_back(name + "/");
    else if (Listed(name))
      files.push_back(name);
  }
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  entries_.clear();
  // Every folder but the root gets a parent entry first.
  if (folder_ != "/") entries_.push_back("../");
  entries_.insert(entries_.end(), folders.begin(), folders.end());
  entries_.insert(entries_.end(), files.begin(), files.end());
  // Scrolling, the choice and the pressed row are reset, since their indices referred to the old
  // list.
  firstRow_ = 0;
  chosen_ = pressedRow_ = size_t(-1);
  // A save keeps the name typed so far; an open starts from the folder.
  const std::string name = form_.kind == DialogWindowKind::SaveFile ? Leaf(field1_) : std::string();
  field1_ = Join(folder_, name).substr(0, form_.maxBytes);
  // The next Pump redraws the new listing.
  dirty_ = true;
}

void DialogWindow::ChooseEntry(size_t index) {
  if (index >= entries_.size()) return;
  const std::string name = entries_[index];
  if (name == "../") {
    // Absolute removes the "..", so the parent of the root stays the root.
    ListFolder(Absolute(folder_ + "/.."));
  } else if (name.back() == '/') {
    ListFolder(Join(folder_, name.substr(0, name.size() - 1)));
  } else {
    field1_ = Join(folder_, name).substr(0, form_.maxBytes);
    // Choosing a file only fills the path box; OK accepts it.
    chosen_ = index;
  }
}

void DialogWindow::AcceptPath() {
  if (field1_.empty()) return;
  // A relative path is resolved against the folder being shown.
  const std::string full = Absolute(field1_[0] == '/' ? field1_ : Join(folder_, field1_));
  // An accepted folder is opened instead of being returned.
  if (IsFolder(full)) {
    ListFolder(full);
    return;
  }
  std::error_code error;
  // Open needs an existing regular file. Save needs a non-empty name in an existing folder, so
  // "/tmp/new.txt" is done when /tmp exists.
  const bool done = form_.kind == DialogWindowKind::OpenFile
                        ? fs::is_regular_file(full, error)
                        : !Leaf(full).empty() && IsFolder(full.substr(0, full.find_last_of('/') + 1));
  if (!done) return;  // nothing to open there: the dialog stays
  field1_ = full;
  state_ = DialogWindowState::Ok;
}

void DialogWindow::Activate(DialogPart part) {
  // OK in a file dialog goes through AcceptPath, which may keep the dialog open; parts other than
  // OK and Cancel change nothing.
  if (part == DialogPart::Ok && IsFile()) {
    AcceptPath();
    return;
  }
  if (part == DialogPart::Ok) state_ = DialogWindowState::Ok;
  if (part == DialogPart::Cancel) state_ = DialogWindowState::Cancel;
}

void DialogWindow::Handle(const SDL_Event& e) {
  if (state_ != DialogWindowState::Open) return;
  // Any event except mouse motion asks for a redraw; motion changes nothing drawn.
  dirty_ = dirty_ || e.type != SDL_MOUSEMOTION;
  const bool message = form_.kind == DialogWindowKind::Message;
  switch (e.type) {
    case SDL_WINDOWEVENT:
      // Closing the window is Cancel (No); a message has only its OK.
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) Activate(message ? DialogPart::Ok : DialogPart::Cancel);
      break;
    case SDL_KEYDOWN:
      switch (e.key.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: Activate(DialogPart::Ok); break;
        case SDLK_ESCAPE: Activate(message ? DialogPart::Ok : DialogPart::Cancel); break;
        case SDLK_BACKSPACE:
          // Removes the last whole character from the focused box.
          if (HasFields() && !Focused().empty()) Focused().resize(LastCharStart(Focused()));
          break;
        case SDLK_TAB:
          if (form_.kind == DialogWindowKind::Login) focus_ = focus_ == 1 ? 2 : 1;
          break;
        case SDLK_UP:
        case SDLK_DOWN:
          // The arrows move through the entries; a file taken this way goes into the path box.
          if (IsFile() && !entries_.empty()) {
            const bool down = e.key.keysym.sym == SDLK_DOWN;
            // With no choice yet, Down starts from size_t(-1), which wraps to entry 0 on the next
            // line, and Up starts at the last entry.
            size_t at = chosen_ < entries_.size() ? chosen_ : (down ? size_t(-1) : entries_.size());
            at = down ? std::min(at + 1, entries_.size() - 1) : (at > 0 ? at - 1 : 0);
            chosen_ = at;
            if (entries_[at].back() != '/') field1_ = Join(folder_, entries_[at]).substr(0, form_.maxBytes);
            if (at < firstRow_) firstRow_ = at;
            // Scrolls just enough to keep the chosen entry among the visible rows.
            if (at >= firstRow_ + size_t(rows_)) firstRow_ = at + 1 - size_t(rows_);
          }
          break;
        default: break;
      }
      break;
    case SDL_TEXTINPUT:
      if (HasFields()) {
        const std::string typed = e.text.text;
        std::string& field = Focused();
        // Whole characters only, and never past the box's limit.
        for (size_t at = 0; at < typed.size();) {
          const size_t from = at;
          NextChar(typed, &at);
          // A character that would pass maxBytes stops the rest of the typed text.
          if (field.size() + (at - from) > form_.maxBytes) break;
          field.append(typed, from, at - from);
        }
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button != SDL_BUTTON_LEFT) break;
      // Remembers which button the press began on, for the release test.
      pressed_ = Inside(ok_, e.button.x, e.button.y)       ? DialogPart::Ok
                 : Inside(cancel_, e.button.x, e.button.y) ? DialogPart::Cancel
                                                           : DialogPart::None;
      if (HasFields() && Inside(box1_, e.button.x, e.button.y)) focus_ = 1;
      if (HasFields() && Inside(box2_, e.button.x, e.button.y)) focus_ = 2;
      pressedRow_ = IsFile() ? RowAt(e.button.x, e.button.y) : size_t(-1);
      // A press on a list row takes precedence over a button.
      if (pressedRow_ != size_t(-1)) pressed_ = DialogPart::List;
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT) break;
      // A button (an entry) acts when it is released over the one it was pressed on.
      if (pressed_ == DialogPart::List) {
        // The entry is chosen only when the release lands on the same row.
        if (RowAt(e.button.x, e.button.y) == pressedRow_) ChooseEntry(pressedRow_);
      } else if (pressed_ != DialogPart::None && Inside(PartRect(pressed_), e.button.x, e.button.y)) {
        Activate(pressed_);
      }
      pressed_ = DialogPart::None;
      pressedRow_ = size_t(-1);
      break;
    case SDL_MOUSEWHEEL:
      // Each wheel step scrolls 3 rows, and positive y moves toward the top. The first row is
      // clamped to [0, entries - rows], so 20 entries in 12 rows give a last first row of 8.
      if (IsFile() && entries_.size() > size_t(rows_)) {
        const int64_t last = int64_t(entries_.size()) - rows_;
        firstRow_ = size_t(std::clamp<int64_t>(int64_t(firstRow_) - 3 * int64_t(e.wheel.y), 0, last));
      }
      break;
    default: break;
  }
}

DialogWindowState DialogWindow::Pump() {
  // Handles this window's queued events, then redraws only when something changed and the dialog
  // is still open.
  for (const SDL_Event& e : Take(WindowId())) Handle(e);
  if (dirty_ && state_ == DialogWindowState::Open) Draw();
  return state_;
}

DialogWindowState DialogWindow::RunModal() {
  while (Pump() == DialogWindowState::Open) {
    // SDL_PumpEvents lets SDL gather events, which pass through the watch into this window's
    // queue; the loop sleeps 10 ms between rounds.
    SDL_PumpEvents();
    SDL_Delay(10);
  }
  return state_;
}

void DialogWindow_SetOpenHook(void (*hook)(DialogWindow& window)) { g_openHook = hook; }

int DialogWindow_OpenCount() {
  Routing& r = Route();
  std::lock_guard<std::mutex> hold(r.lock);
  // Counts the registered dialog windows, one per routing entry.
  return int(r.pending.size());
}
