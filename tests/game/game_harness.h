// Runs the real game image in-process without a display: the offscreen video driver, null
// audio, a temporary save area (XDG_DATA_HOME), no frame pacing and a fixed random seed.
//
// The game runs on the calling thread, as the program does; the test's script runs on a second
// thread and is only ever awake while the game waits between two steps (in the frame hook), so
// it may read and change the world freely. When the script returns, the game is ended.
//
// The game draws every frame as always (each draw event and call, the device's state and
// uploads), but unless the test asks for drawn frames the device leaves out the pixels: it
// discards what it would rasterize, which is most of a step's time on a map. A test that reads
// pixels (Pixel, WindowPixel, WindowBlock, SaveFrame, or a built-in such as surface_getpixel)
// constructs its harness with Frames::kDrawn; without it such a read fails the test.
#pragma once

#include <thread>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <string>
#include <vector>

#include "engine/core/value.h"
#include "game/foundation/game_support.h"

class CInstance;

class GameHarness {
 public:
  // Whether the frames are rasterized: kDrawn for a test that reads pixels.
  enum class Frames { kUnseen, kDrawn };
  explicit GameHarness(Frames frames = Frames::kUnseen);
  // A harness made with unseen frames draws them from the next step on: for a test that reads
  // pixels only at the end of a long session.
  void DrawFramesFromNow();
  // And back: the frames from the next step on are unseen again (their pixels discarded, the
  // pixel reads failing the test), for a test that reads pixels of a few frames of a long session.
  // What a frame shows must not hang on frames left undrawn (surfaces drawn into over earlier
  // frames, say): such a test draws those frames too.
  void DiscardFramesFromNow();
  // Runs n steps drawing only the last one's frame, for a test of unseen frames that reads the
  // pixels of that frame: the steps after it are unseen again. False when the game ended.
  bool StepToDrawnFrame(int n = 1);
  ~GameHarness();
  GameHarness(const GameHarness&) = delete;
  GameHarness& operator=(const GameHarness&) = delete;

  // A value of a seeded secure ini file: a real or a text.
  using IniValue = std::variant<double, std::string>;
  // Writes a secure ini file ("[section]key" to its value) into the save area as the game's
  // store writes it, bound to this machine (or to the machine of another id given). Call it
  // before Run to start from a seeded save area.
  void SeedSecureIni(const std::string& file, const std::map<std::string, IniValue>& entries,
                     const std::string& otherMachine = "");

  // Starts the game with extra command-line arguments and runs the script against it; returns
  // the runner's exit code. The script first wakes after the first step.
  int Run(const std::function<void(GameHarness&)>& script, const std::vector<std::string>& arguments = {});

  // Runs steps until the predicate holds (checked after each step) or maxSteps more steps have
  // run; true when it holds. False as well when the game ended meanwhile.
  bool RunUntil(const std::function<bool()>& predicate, int maxSteps);
  // Runs exactly n more steps (fewer when the game ends); false when the game ended.
  bool Step(int n = 1) {
    return RunUntil([] { return false; }, n) || !ended_;
  }

  // Steps run since the start.
  int Steps() const { return steps_; }
  // Counts the games this process has started (each Run one more), for what a test helper keeps
  // for the length of one game only.
  static uint64_t RunSerial();
  bool Ended() const { return ended_; }
  // The current room's index (-1 without a room).
  int32_t Room() const;
  // The instances of an object (and its descendants) in the object's list order: the live ones,
  // and also those destroyed earlier in the running step and not yet removed (Marked() tells
  // them apart), as the object's own list holds them.
  std::vector<CInstance*> Instances(int32_t object) const;
  // Input, handed to the pending input block as the window's messages would be: the next step
  // sees it. Key and Click release their key or button after that step.
  void KeyDown(int vk);
  void KeyUp(int vk);
  void Key(int vk);
  void Click(int x, int y, int button = 1);
  // Moves the pointer, in room coordinates of the current room, to the window point that shows
  // room point (x, y); a room scaled down into a smaller window skips some room points, and then
  // the nearest one it shows is taken. Gives the room point reached (mouse_x, mouse_y from the
  // next step on).
  std::pair<int, int> MoveMouse(int x, int y);
  // A click, or a held button, where the pointer is: the next step sees it pressed; a click is
  // released after that step, a held button (ButtonDown) at ButtonUp.
  void Click(int button = 1) { Click(pointerX_, pointerY_, button); }
  void ButtonDown(int button = 1);
  void ButtonUp(int button = 1);
  // Moves the pointer to (x, y) in the window without a button (room coordinates in a room without
  // views that fills the window, as the menus do).
  void MouseMove(int x, int y);

  // The game's own variables by their slot (var::...), through the references resolved at load;
  // each answer owns its copy.
  GameValue Var(CInstance* instance, int slot) const;
  GameValue Global(int slot) const;

  // Runs a task on the game's own thread (the one holding the display), between two steps.
  void OnGameThread(const std::function<void()>& task);
  // Calls script res::... with the arguments, self and other being the given instance (none by
  // default), and gives its result.
  GameValue Call(int script, std::vector<GameValue> arguments = {}, CInstance* self = nullptr);
  // Thin calls on the game's thread. Create makes an instance of an object at (x, y), its Create
  // event run, and gives it (null when nothing was made); SetVar and SetGlobal store a game
  // variable by slot (var::...); GotoRoom asks for a room and runs steps until it is the current
  // one (false when it is not after maxSteps).
  CInstance* Create(int object, double x, double y);
  void SetVar(CInstance* instance, int slot, const GameValue& value);
  void SetGlobal(int slot, const GameValue& value);
  bool GotoRoom(int room, int maxSteps = 5);
  // The entries of a secure ini file of the save area ("[section]key" to its value), as the game
  // reads them; nothing when the file is missing or not readable on this machine.
  std::optional<std::map<std::string, GameValue>> ReadSecureIni(const std::string& file);
  // The last frame drawn, in room coordinates (the application surface the room is drawn into,
  // else the window; with views, the room point as view 0 shows it): one pixel as 0xAARRGGBB (0
  // outside the frame), or the whole frame as a PNG file; false when it could not be read or
  // written.
  uint32_t Pixel(int x, int y);
  // One pixel of the window's frame being drawn (the room as shown, with the GUI layer over it),
  // in window coordinates; 0 outside it. A block of it, rows top first, cut to the window
  // (empty when nothing lies inside).
  uint32_t WindowPixel(int x, int y);
  std::vector<uint32_t> WindowBlock(int x, int y, int width, int height, int* readWidth, int* readHeight);
  bool SaveFrame(const std::filesystem::path& png);

  // The temporary save area, and the console: the runner's log with the game's own lines.
  const std::filesystem::path& SaveArea() const { return saveArea_; }
  // The program's side as this harness's game sees it: a temporary folder of its own, where a
  // test may plant the files that lie beside the program (only files planted here are found).
  const std::filesystem::path& ProgramSide() const { return programSide_; }
  std::string Console() const;

 private:
  struct Shared;
  static void FrameHook();
  // Puts the pixel-reading built-ins behind a check while the frames are unseen, and back.
  void GuardPixelReaders(bool on);

  void ReleaseAfterStep();

  std::filesystem::path root_, saveArea_, programSide_;
  std::vector<int> keysToRelease_;
  std::vector<std::array<int, 3>> buttonsToRelease_;  // button, x, y
  int pointerX_ = 0, pointerY_ = 0;  // the pointer's window position
  int steps_ = 0;
  bool ended_ = false;
  Frames frames_;
  bool readersGuarded_ = false;
  bool discardAtNextStep_ = false;  // the frame drawn by StepToDrawnFrame was the only one
  std::thread::id gameThread_;
  Shared* shared_;
};
