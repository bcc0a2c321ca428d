// Music files and CD audio as command strings for the multimedia interface, and their built-ins.
#include "engine/audio/mci_music.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/value.h"
#include "engine/host/music/mci.h"
#include "engine/platform/save_area.h"

namespace {

// Constants ------------------------------------------------------------------
constexpr size_t kCdAnswerSize = 20;
// Size of the buffer for a CD command or position.
constexpr size_t kCdCommandSize = 256;
// The built-in MCI_command's answer buffer.
constexpr uint32_t kCommandAnswerSize = 256;

// Module state ---------------------------------------------------------------
MusicState g_music;

// Music commands -------------------------------------------------------------

// Formats a music command; false when it does not fit the command buffer.
bool FormatCommand(char (&command)[kMusicCommandCapacity], const char* format, ...) __attribute__((format(printf, 2, 3)));
// vsnprintf returns the full length it needed. With a capacity of 256, a 256-character result
// gives n = 256 and false, and the buffer then holds the text cut to 255 characters.
bool FormatCommand(char (&command)[kMusicCommandCapacity], const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(command, sizeof command, format, args);
  va_end(args);
  return n >= 0 && size_t(n) < sizeof command;
}

// Sends a music command (no answer); on an error its text is fetched for the caller's line.
bool SendMusic(const char* command, char (&error)[kMusicCommandCapacity], char* answer = nullptr,
               uint32_t answerSize = 0) {
  // Without an answer buffer, a null pointer and 0 are sent.
  const uint32_t code = Mci_SendString(command, answer, answerSize);
  if (code == kMciNoError) return true;
  // The error text is written into the caller's buffer.
  Mci_GetErrorString(code, error, sizeof error);
  return false;
}

// Sends an aliased music command built from "<verb> MediaFile%d<rest>"; prints line on an error.
void SendAliased(const char* format, const char* errorLine) {
  char command[kMusicCommandCapacity], error[kMusicCommandCapacity];
  // Only the alias number goes into the format, and the result is not checked.
  FormatCommand(command, format, g_music.alias);
  if (!SendMusic(command, error)) RunnerConsole.Output(errorLine, error);
}

// The answer of "status MediaFile%d mode"; empty (after the error line) when it fails.
std::string MusicMode() {
  // The answer starts empty, so a failed call returns "".
  char command[kMusicCommandCapacity], error[kMusicCommandCapacity], answer[kMusicCommandCapacity] = "";
  FormatCommand(command, "status MediaFile%d mode", g_music.alias);
  if (!SendMusic(command, error, answer, sizeof answer)) {
    RunnerConsole.Output("error getting mp3 status - %s\n", error);
    return "";
  }
  return answer;
}

// CD commands ----------------------------------------------------------------

// The answer of a cdaudio command (at most 19 characters); the result code is not looked at.
std::string Cd(const char* command) {
  // The answer buffer holds at most 19 characters plus the terminator.
  char answer[kCdAnswerSize] = "";
  Mci_SendString(command, answer, kCdAnswerSize);
  return answer;
}
// Each CD query first sends an open, so the device is open before it is queried.
void CdOpen() { Cd("open cdaudio"); }
// Leading digits as a number, 0 when there are none.
int LeadingInt(const std::string& text, size_t from = 0, size_t count = std::string::npos) {
  // Reads at most count digits starting at from: "12:05" gives 12, and "01:02:03" from 3 with
  // count 2 gives 2.
  int v = 0;
  for (size_t i = from; i < text.size() && i - from < count && text[i] >= '0' && text[i] <= '9'; ++i)
    v = v * 10 + (text[i] - '0');
  return v;
}
// "set cdaudio time format milliseconds wait", the query when a disc is there, the format back.
int CdQueryInMilliseconds(const char* format, const char* query) {
  // The format is set, the query is sent only when a disc is present, and the format goes back to
  // tmsf either way.
  Cd(format);
  const int value = CD_Present() ? LeadingInt(Cd(query)) : 0;
  Cd("set cdaudio time format tmsf wait");
  return value;
}
// Play from the position when the disc plays, else seek there; then the track format again.
void CdMoveTo(const char* position) {
  char command[kCdCommandSize];
  // Chooses play or seek by whether the disc is playing, so a stopped disc stays stopped.
  std::snprintf(command, sizeof command, CD_IsPlaying() ? "play cdaudio from %s" : "seek cdaudio to %s", position);
  Cd(command);
  Cd("set cdaudio time format tmsf");
}

// Built-ins ------------------------------------------------------------------
#define MUSIC_BUILTIN(name) void name(Value& r, CInstance*, CInstance*, int, [[maybe_unused]] Value* a)

// Each template instance binds one CD function at compile time, giving one handler per table
// entry.
template <void (*Action)()>
MUSIC_BUILTIN(F_CdAction) {
  r = Value::MakeReal(0);
  Action();
}
template <bool (*Query)()>
MUSIC_BUILTIN(F_CdFlag) {
  r = Value::MakeReal(Query() ? 1 : 0);
}
template <int (*Query)()>
MUSIC_BUILTIN(F_CdNumber) {
  r = Value::MakeReal(Query());
}
// The track number is checked by CD_TrackLength itself.
MUSIC_BUILTIN(F_CdTrackLength) { r = Value::MakeReal(CD_TrackLength(GetArgInt32(a, 0))); }
MUSIC_BUILTIN(F_CdPlay) {
  r = Value::MakeReal(0);
  const int first = GetArgInt32(a, 0);
  CD_Play(first, GetArgInt32(a, 1));
}
template <void (*Set)(int)>
MUSIC_BUILTIN(F_CdSet) {
  r = Value::MakeReal(0);
  Set(GetArgInt32(a, 0));
}
MUSIC_BUILTIN(F_MciCommand) {
  const char* command = GetArgString(a, 0);
  char answer[kCommandAnswerSize] = "";
  // One byte less than the zero-filled buffer is offered, so its last byte always stays a
  // terminator.
  Mci_SendString(command, answer, kCommandAnswerSize - 1);
  Value_SetString(&r, answer);
}
#undef MUSIC_BUILTIN

struct MusicBuiltin {
  const char* name;
  BuiltinHandler handler;
  int32_t argumentCount;
};
// Registration follows this order, and every entry gets the flag true.
constexpr MusicBuiltin kBuiltins[] = {
    {"cd_init", F_CdAction<CD_Init>, 0},
    {"cd_present", F_CdFlag<CD_Present>, 0},
    {"cd_number", F_CdNumber<CD_Number>, 0},
    {"cd_playing", F_CdFlag<CD_IsPlaying>, 0},
    {"cd_paused", F_CdFlag<CD_IsPaused>, 0},
    {"cd_track", F_CdNumber<CD_Track>, 0},
    {"cd_length", F_CdNumber<CD_Length>, 0},
    {"cd_track_length", F_CdTrackLength, 1},
    {"cd_position", F_CdNumber<CD_Position>, 0},
    {"cd_track_position", F_CdNumber<CD_TrackPosition>, 0},
    {"cd_play", F_CdPlay, 2},
    {"cd_stop", F_CdAction<CD_Stop>, 0},
    {"cd_pause", F_CdAction<CD_Pause>, 0},
    {"cd_resume", F_CdAction<CD_Resume>, 0},
    {"cd_set_position", F_CdSet<CD_SetPosition>, 1},
    {"cd_set_track_position", F_CdSet<CD_SetTrackPosition>, 1},
    {"cd_open_door", F_CdAction<CD_OpenDoor>, 0},
    {"cd_close_door", F_CdAction<CD_CloseDoor>, 0},
    {"MCI_command", F_MciCommand, 1},
};

}  // namespace

MusicState& Music() { return g_music; }
// Alias 0 means no music file is open.
void Music_Reset() { g_music = MusicState{}; }

// Music ------------------------------------------------------------------------------------------

void MP3_Play(const char* file, bool loop) {
  // A path starting with '/' or '\\' is used as given; any other path is put after the data file
  // directory. file must not be null, because its first character is read.
  const std::string path = file[0] == '/' || file[0] == '\\' ? file : GetDataFileDirectory() + file;
  char command[kMusicCommandCapacity], error[kMusicCommandCapacity];
  // Every command of the sequence must fit with the path in it; a longer path is refused whole.
  if (!FormatCommand(command, "open \"%s\" type mpegvideo alias MediaFile%d", path.c_str(), g_music.alias + 1)) {
    RunnerConsole.Output("error opening mp3 file - its path is too long (%zu bytes)\n", path.size());
    return;
  }
  // The counter moves even when the open below fails.
  ++g_music.alias;
  if (!SendMusic(command, error)) RunnerConsole.Output("error opening mp3 file %s - %s\n", path.c_str(), error);
  struct Step {
    const char* format;
    const char* errorLine;
  };
  const Step steps[] = {
      {"set MediaFile%d time format milliseconds", "error opening set file time format for %s - %s\n"},
      {"set MediaFile%d seek exactly on", "error opening set file seek exactly for %s - %s\n"},
      {loop ? "play MediaFile%d repeat" : "play MediaFile%d", "error playing file for %s - %s\n"},
  };
  // The steps are sent even after a failed open, and each failure prints its own line with the
  // path.
  for (const Step& step : steps) {
    FormatCommand(command, step.format, g_music.alias);
    if (!SendMusic(command, error)) RunnerConsole.Output(step.errorLine, path.c_str(), error);
  }
  // The stored volume is applied to the newly opened alias.
  MP3_SetVolume(g_music.volume);
}

void MP3_SetVolume(float volume) {
  if (g_music.alias == 0) return;
  // The volume is scaled by 1000 and truncated: 0.5 gives 500, and 0.9995 gives 999.
  const int level = int(volume * 1000);
  char command[kMusicCommandCapacity], error[kMusicCommandCapacity];
  FormatCommand(command, "setaudio MediaFile%d volume to %d", g_music.alias, level);
  if (!SendMusic(command, error)) RunnerConsole.Output("error setting mp3 volume to %g(%d) - %s\n", double(volume), level, error);
}

// Case-insensitive, so "Playing" also counts.
bool MP3_IsActive() {
  const std::string mode = MusicMode();
  return strcasecmp(mode.c_str(), "playing") == 0 || strcasecmp(mode.c_str(), "paused") == 0;
}

bool MP3_IsPlaying() { return strcasecmp(MusicMode().c_str(), "playing") == 0; }

void MP3_Stop() {
  // Nothing happens, and the alias is kept, unless a file is open and in the playing or paused
  // mode.
  if (g_music.alias == 0 || !MP3_IsActive()) return;
  SendAliased("seek MediaFile%d to start", "error stopping mp3 file seeking - %s\n");
  SendAliased("stop MediaFile%d", "error stopping mp3 - %s\n");
  SendAliased("close MediaFile%d", "error closing mp3 - %s\n");
  // The alias is cleared even if a command failed.
  g_music.alias = 0;
}

// CD audio ---------------------------------------------------------------------------------------

void CD_Init() {
  // Closes and then reopens the device.
  Cd("close cdaudio");
  CdOpen();
}

bool CD_Present() {
  CdOpen();
  // The answer must be exactly "true".
  return Cd("status cdaudio media present") == "true";
}

int CD_Number() {
  CdOpen();
  return CD_Present() ? LeadingInt(Cd("status cdaudio number of tracks")) : 0;
}

bool CD_IsPlaying() {
  CdOpen();
  return CD_Present() && Cd("status cdaudio mode") == "playing";
}

bool CD_IsPaused() {
  CdOpen();
  if (!CD_Present()) return false;
  const std::string mode = Cd("status cdaudio mode");
  // "stopped" counts as paused as well.
  return mode == "paused" || mode == "stopped";
}

int CD_Track() {
  CdOpen();
  Cd("set cdaudio time format tmsf wait");
  // In tmsf the track number comes first: "03:01:20:05" gives 3.
  return CD_Present() ? LeadingInt(Cd("status cdaudio position"), 0, 2) : 0;
}

int CD_Length() {
  CdOpen();
  return CdQueryInMilliseconds("set cdaudio time format ms wait", "status cdaudio length wait");
}

int CD_TrackLength(int track) {
  CdOpen();
  // Only tracks 1 to CD_Number() have a length; any other number gives 0.
  if (track <= 0 || track > CD_Number()) return 0;
  char query[kCdCommandSize];
  std::snprintf(query, sizeof query, "status cdaudio length track %d", track);
  return CdQueryInMilliseconds("set cdaudio time format milliseconds wait", query);
}

int CD_Position() {
  CdOpen();
  return CdQueryInMilliseconds("set cdaudio time format milliseconds wait", "status cdaudio position");
}

int CD_TrackPosition() {
  CdOpen();
  Cd("set cdaudio time format tmsf wait");
  if (!CD_Present()) return 0;
  const std::string position = Cd("status cdaudio position");  // tt:mm:ss:ff
  // Minutes come from offset 3 and seconds from offset 6: "02:04:30:10" gives (4*60+30)*1000 =
  // 270000. A shorter answer counts its missing parts as 0.
  const int minutes = position.size() > 4 ? LeadingInt(position, 3, 2) : 0;
  const int seconds = position.size() > 7 ? LeadingInt(position, 6, 2) : 0;
  return (minutes * 60 + seconds) * 1000;
}

void CD_Play(int first, int last) {
  if (!CD_Present()) return;
  Cd("set cdaudio time format tmsf wait");
  // The time format is set even when nothing plays.
  if (last < first) return;
  // A first track of 0 or less starts at track 1.
  if (first <= 0) first = 1;
  char command[kCdCommandSize];
  // The last track has no track after it: it plays to the end of the disc.
  if (last < CD_Number())
    std::snprintf(command, sizeof command, "play cdaudio from %d to %d", first, last + 1);
  else
    std::snprintf(command, sizeof command, "play cdaudio from %d", first);
  Cd(command);
}

void CD_Stop() {
  if (CD_Present()) Cd("stop cdaudio");
}
void CD_Pause() {
  if (CD_Present()) Cd("pause cdaudio");
}
void CD_Resume() {
  if (CD_Present()) Cd("play cdaudio");
}

void CD_SetPosition(int milliseconds) {
  if (!CD_Present()) return;
  Cd("set cdaudio time format milliseconds wait");
  // The position goes to CdMoveTo as a plain millisecond number.
  CdMoveTo(std::to_string(milliseconds).c_str());
}

void CD_SetTrackPosition(int milliseconds) {
  if (!CD_Present() || CD_Track() <= 0) return;
  char position[kCdCommandSize];
  // The position is track:minutes:seconds with the milliseconds dropped: 125000 ms on track 3
  // gives "3:2:5".
  std::snprintf(position, sizeof position, "%d:%d:%d", CD_Track(), milliseconds / 60000, milliseconds % 60000 / 1000);
  Cd("set cdaudio time format tmsf wait");
  CdMoveTo(position);
}

void CD_OpenDoor() {
  CdOpen();
  Cd("set cdaudio door open");
}
void CD_CloseDoor() {
  CdOpen();
  Cd("set cdaudio door closed");
}

void Music_RegisterBuiltins() {
  // Every music built-in is added with the flag true.
  for (const MusicBuiltin& b : kBuiltins) Function_Add(b.name, b.handler, b.argumentCount, true);
}
