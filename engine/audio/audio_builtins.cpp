/*
 * Connects the audio_* names that a game calls to the audio engine. A call arrives with its
 * arguments in an array; the handler normally passes the Begin gate, reads the arguments in index
 * order, makes one engine call and overwrites the result where there is something to answer. The
 * handlers hold no state of their own: emitters, sounds, queues and groups are plain integer ids
 * that the engine resolves. kAudioBuiltins ties names to handlers and argument counts, and
 * RegisterSoundFunctions hands its rows to Function_Add once the legacy and music built-ins are
 * in.
 */
#include "engine/audio/audio_builtins.h"

#include <array>
#include <cstdint>

#include "engine/audio/audio_data.h"
#include "engine/audio/audio_emitter.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/buffer_sounds.h"
#include "engine/audio/legacy_sound.h"
#include "engine/audio/mci_music.h"
#include "engine/audio/ogg_stream.h"
#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/world/command_line.h"

namespace {

// The debug overlay's flag for the audio channel display.
constexpr uint32_t kOverlayAudioChannels = 16;

// Gives every handler the BuiltinHandler signature and fixes the names r (result) and a
// (arguments) that the bodies rely on. The two instances and the argument count stay unnamed, so a
// handler cannot see how many arguments it got and depends on the count in its table row. Because
// it expands to an ordinary function header, it also works after a template line.
#define AUDIO_BUILTIN(name) void name(Value& r, CInstance*, CInstance*, int, [[maybe_unused]] Value* a)

// Every handler starts here: false (result untouched) with "-noaudio", else the result is a real 0
// for the handler to overwrite.
bool Begin(Value& r) {
  if (Audio_NoAudio()) return false;
  // Handlers that only set something never write r again, so this 0 is what the script gets back
  // from them.
  r = Value::MakeReal(0);
  return true;
}
// Takes a double so that int and float results share one path: every 32-bit integer, such as a
// sound id or -1, fits a double exactly.
void Real(Value& r, double v) { r = Value::MakeReal(v); }
void Bool(Value& r, bool v) { Real(r, v ? 1 : 0); }
// The step through uint32_t keeps bit 31 from turning the value negative: a mask of -1 (all bits
// set) is stored as 4294967295, and 0x80000000 as 2147483648.
void Mask(Value& r, int mask) { Real(r, static_cast<double>(static_cast<uint32_t>(mask))); }
int I(Value* a, int n) { return GetArgInt32(a, n); }
// Reads a double and narrows it here, whereas F leaves the conversion to the runtime's own float
// getter. Either way the engine receives a float, with about seven significant digits.
float Rf(Value* a, int n) { return static_cast<float>(GetArgReal(a, n)); }
float F(Value* a, int n) { return GetArgFloat(a, n); }
// N reals from argument first on, read in order so that the first wrong one is the one reported.
template <int N>
std::array<float, N> Reals(Value* a, int first) {
  // Reals<3>(a, 1) reads a[1], a[2] and a[3]. No bound is checked here, so first + N must not
  // exceed the argument count in the handler's table row.
  std::array<float, N> v{};
  for (int i = 0; i < N; ++i) v[size_t(i)] = Rf(a, first + i);
  return v;
}

// Listener 0 ------------------------------------------------------------------------------------
AUDIO_BUILTIN(F_ListenerPosition) {
  if (!Begin(r)) return;
  const auto p = Reals<3>(a, 0);
  // This older form has no listener argument and always means listener 0; F_ListenerSetPosition is
  // the same operation with the index as its first argument, which moves the coordinates up by one
  // place.
  Audio_SetListenerPosition(0, p[0], p[1], p[2]);
}
AUDIO_BUILTIN(F_ListenerVelocity) {
  if (!Begin(r)) return;
  const auto v = Reals<3>(a, 0);
  Audio_SetListenerVelocity(0, v[0], v[1], v[2]);
}
AUDIO_BUILTIN(F_ListenerOrientation) {
  if (!Begin(r)) return;
  const auto o = Reals<6>(a, 0);
  // The first three values are the look-at vector and the last three the up vector, the order in
  // which AudioListener keeps them for AL_ORIENTATION.
  Audio_SetListenerOrientation(0, o[0], o[1], o[2], o[3], o[4], o[5]);
}
AUDIO_BUILTIN(F_MasterGain) {
  if (Begin(r)) Audio_SetMasterGain(0, Rf(a, 0));
}

// Emitters --------------------------------------------------------------------------------------
AUDIO_BUILTIN(F_EmitterPosition) {
  if (!Begin(r)) return;
  // The index goes into a local before the coordinates are read. C++ leaves the evaluation order
  // of function arguments open, so with several getters inside one call a wrong later argument
  // could be reported ahead of a wrong earlier one. The other handlers with several arguments
  // follow the same pattern.
  const int emitter = I(a, 0);
  const auto p = Reals<3>(a, 1);
  Audio_SetEmitterPosition(emitter, p[0], p[1], p[2]);
}
AUDIO_BUILTIN(F_EmitterVelocity) {
  if (!Begin(r)) return;
  const int emitter = I(a, 0);
  const auto v = Reals<3>(a, 1);
  Audio_SetEmitterVelocity(emitter, v[0], v[1], v[2]);
}
AUDIO_BUILTIN(F_EmitterCreate) {
  if (Begin(r)) Real(r, Audio_CreateEmitter());
}
AUDIO_BUILTIN(F_EmitterFree) {
  if (Begin(r)) Audio_FreeEmitter(I(a, 0));
}
AUDIO_BUILTIN(F_EmitterExists) {
  if (Begin(r)) Bool(r, Audio_EmitterExists(I(a, 0)));
}
AUDIO_BUILTIN(F_EmitterGain) {
  if (!Begin(r)) return;
  const int emitter = I(a, 0);
  Audio_SetEmitterGain(emitter, Rf(a, 1));
}
AUDIO_BUILTIN(F_EmitterPitch) {
  if (!Begin(r)) return;
  const int emitter = I(a, 0);
  Audio_SetEmitterPitch(emitter, Rf(a, 1));
}
AUDIO_BUILTIN(F_EmitterFalloff) {
  if (!Begin(r)) return;
  const int emitter = I(a, 0);
  const auto f = Reals<3>(a, 1);
  Audio_SetEmitterFalloff(emitter, f[0], f[1], f[2]);
}
AUDIO_BUILTIN(F_EmitterGetGain) {
  // The float is widened, not rounded back to decimal: a gain held as 0.1f reaches the script as
  // about 0.1000000015, which does not compare equal to 0.1.
  if (Begin(r)) Real(r, Audio_GetEmitterGain(I(a, 0)));
}
AUDIO_BUILTIN(F_EmitterGetPitch) {
  if (Begin(r)) Real(r, Audio_GetEmitterPitch(I(a, 0)));
}
// One coordinate of an emitter's position or velocity.
template <std::array<float, 3> (*Get)(int), int Axis>
AUDIO_BUILTIN(F_EmitterCoordinate) {
  // Get and Axis are fixed at compile time, so this one body serves six table rows: two getters
  // times the axes 0, 1 and 2. Each call fetches the whole triple by value and keeps one
  // component, so a script that wants x, y and z makes three separate lookups.
  if (Begin(r)) Real(r, Get(I(a, 0))[Axis]);
}

// Play and control ------------------------------------------------------------------------------
AUDIO_BUILTIN(F_System) {
  if (Begin(r)) Bool(r, Audio_IsActive());
}
AUDIO_BUILTIN(F_PlaySound) {
  if (!Begin(r)) return;
  const int sound = I(a, 0);
  const float priority = Rf(a, 1);
  // The last argument may be read inside the call: the others already sit in locals, so just one
  // getter runs here and the order stays fixed.
  Real(r, Audio_PlaySimpleSound(sound, priority, I(a, 2)));
}
AUDIO_BUILTIN(F_PlaySoundOn) {
  if (!Begin(r)) return;
  const int emitter = I(a, 0);
  const int sound = I(a, 1);
  const int loop = I(a, 2);
  Real(r, Audio_PlaySound(emitter, sound, loop, Rf(a, 3)));
}
AUDIO_BUILTIN(F_PlaySoundAt) {
  if (!Begin(r)) return;
  const int sound = I(a, 0);
  const auto p = Reals<6>(a, 1);  // x, y, z, falloff reference, maximum, factor
  // Index 7 follows from the layout: the sound takes 0 and the six reals take 1 to 6. The last
  // real is at 8, which makes the 9 arguments of the table row. Adding a value to the block above
  // means moving both indices and the count.
  const int loop = I(a, 7);
  Real(r, Audio_PlaySoundAt(sound, p[0], p[1], p[2], p[3], p[4], p[5], loop, Rf(a, 8)));
}
AUDIO_BUILTIN(F_FalloffSetModel) {
  if (Begin(r)) Audio_SetFalloffModel(I(a, 0));
}
AUDIO_BUILTIN(F_StopSound) {
  if (Begin(r)) Audio_StopSound(I(a, 0));
}
AUDIO_BUILTIN(F_PauseSound) {
  if (Begin(r)) Audio_PauseSound(I(a, 0));
}
AUDIO_BUILTIN(F_ResumeSound) {
  if (Begin(r)) Audio_ResumeSound(I(a, 0));
}
AUDIO_BUILTIN(F_PauseAll) {
  if (Begin(r)) Audio_PauseAll();
}
AUDIO_BUILTIN(F_ResumeAll) {
  if (Begin(r)) Audio_ResumeAll();
}
AUDIO_BUILTIN(F_StopAll) {
  if (Begin(r)) Audio_StopAll(false);
}
AUDIO_BUILTIN(F_IsPlaying) {
  if (Begin(r)) Bool(r, Audio_IsPlaying(I(a, 0)));
}
AUDIO_BUILTIN(F_IsPaused) {
  if (Begin(r)) Bool(r, Audio_IsPaused(I(a, 0)));
}
AUDIO_BUILTIN(F_Exists) {
  if (Begin(r)) Bool(r, Audio_Exists(I(a, 0)));
}
AUDIO_BUILTIN(F_GetType) {
  if (Begin(r)) Real(r, Audio_GetType(I(a, 0)));
}
AUDIO_BUILTIN(F_ChannelNum) {
  if (Begin(r)) Audio_SetChannelCount(I(a, 0));
}
AUDIO_BUILTIN(F_SoundGain) {
  if (!Begin(r)) return;
  const int id = I(a, 0);
  const float gain = F(a, 1);
  Audio_SoundGain(id, gain, I(a, 2));
}
AUDIO_BUILTIN(F_SoundPitch) {
  if (!Begin(r)) return;
  const int id = I(a, 0);
  Audio_SoundPitch(id, F(a, 1));
}
AUDIO_BUILTIN(F_SoundLength) {
  if (Begin(r)) Real(r, Audio_SoundLength(I(a, 0)));
}
AUDIO_BUILTIN(F_SoundGetGain) {
  if (Begin(r)) Real(r, Audio_GetGain(I(a, 0)));
}
AUDIO_BUILTIN(F_SoundGetPitch) {
  if (Begin(r)) Real(r, Audio_GetPitch(I(a, 0)));
}
AUDIO_BUILTIN(F_GetName) {
  // The result changes type here, from the real 0 that Begin stored to a string. With "-noaudio"
  // no string is written, so the caller keeps its earlier value, whatever its type.
  if (Begin(r)) Value_SetString(&r, Audio_GetName(I(a, 0)));
}
AUDIO_BUILTIN(F_SetTrackPosition) {
  if (!Begin(r)) return;
  const int id = I(a, 0);
  Audio_SetTrackPos(id, F(a, 1));
}
AUDIO_BUILTIN(F_GetTrackPosition) {
  if (Begin(r)) Real(r, Audio_GetTrackPos(I(a, 0)));
}

// The music built-ins of the old interface only say so.
template <const char* Line, bool Answers>
AUDIO_BUILTIN(F_DeprecatedMusic) {
  // Under "-noaudio" the message is not printed either, because Begin returns false first. The
  // arguments are never read, so wrong types in them raise nothing here.
  if (!Begin(r)) return;
  // Line goes through "%s" so that its text is never taken as a format string.
  RunnerConsole.Output("%s", Line);
  // The script sees a real 0 for both values of Answers, since Begin has already stored one.
  if (Answers) Real(r, 0);
}
// These texts are named arrays because a string literal cannot be a template argument; an array
// with static storage, as here at namespace scope, can. Each one yields its own instance of
// F_DeprecatedMusic and so its own handler address for the table.
constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicIsPlaying[] = "audio_music_is_playing :: deprecated function\n";
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";

// Listeners, masks ------------------------------------------------------------------------------
AUDIO_BUILTIN(F_ListenerSetPosition) {
  if (!Begin(r)) return;
  // The index is passed on unchecked. The engine has one listener, so a call with an index other
  // than 0 still reads and converts its arguments but moves nothing.
  const int listener = I(a, 0);
  const auto p = Reals<3>(a, 1);
  Audio_SetListenerPosition(listener, p[0], p[1], p[2]);
}
AUDIO_BUILTIN(F_ListenerSetVelocity) {
  if (!Begin(r)) return;
  const int listener = I(a, 0);
  const auto v = Reals<3>(a, 1);
  Audio_SetListenerVelocity(listener, v[0], v[1], v[2]);
}
AUDIO_BUILTIN(F_ListenerSetOrientation) {
  if (!Begin(r)) return;
  const int listener = I(a, 0);
  const auto o = Reals<6>(a, 1);
  Audio_SetListenerOrientation(listener, o[0], o[1], o[2], o[3], o[4], o[5]);
}
AUDIO_BUILTIN(F_ListenerGetData) {
  // Each successful call makes a new map and returns its id as a real, or -1 for an index other
  // than 0. Nothing here keeps the id or frees the map, so a script that calls this every frame
  // gathers maps unless it destroys them.
  if (Begin(r)) Real(r, Audio_GetListenerData(I(a, 0)));
}
AUDIO_BUILTIN(F_SetMasterGain) {
  if (!Begin(r)) return;
  const int listener = I(a, 0);
  Audio_SetMasterGain(listener, Rf(a, 1));
}
AUDIO_BUILTIN(F_GetMasterGain) {
  if (Begin(r)) Real(r, Audio_GetMasterGain(I(a, 0)));
}
AUDIO_BUILTIN(F_SoundGetListenerMask) {
  if (Begin(r)) Mask(r, Audio_GetVoiceMask(I(a, 0)));
}
AUDIO_BUILTIN(F_SoundSetListenerMask) {
  if (!Begin(r)) return;
  const int voice = I(a, 0);
  Audio_SetVoiceMask(voice, I(a, 1));
}
AUDIO_BUILTIN(F_EmitterGetListenerMask) {
  if (Begin(r)) Mask(r, Audio_GetEmitterMask(I(a, 0)));
}
AUDIO_BUILTIN(F_EmitterSetListenerMask) {
  if (!Begin(r)) return;
  const int emitter = I(a, 0);
  Audio_SetEmitterMask(emitter, I(a, 1));
}
AUDIO_BUILTIN(F_GetListenerMask) {
  if (Begin(r)) Mask(r, Audio_GetListenerMask());
}
AUDIO_BUILTIN(F_SetListenerMask) {
  if (Begin(r)) Audio_SetListenerMask(I(a, 0));
}
AUDIO_BUILTIN(F_GetListenerInfo) {
  if (Begin(r)) Real(r, Audio_GetListenerInfo(I(a, 0)));
}
AUDIO_BUILTIN(F_GetListenerCount) {
  if (Begin(r)) Real(r, Audio_GetListenerCount());
}

// Audio groups and streams ----------------------------------------------------------------------
AUDIO_BUILTIN(F_GroupLoad) {
  // The file is read on a worker thread, so a 1 does not mean that the group's sounds can be
  // played yet; audio_group_is_loaded and audio_group_load_progress answer that.
  if (Begin(r)) Bool(r, AudioGroup_LoadFile(I(a, 0)));
}
AUDIO_BUILTIN(F_GroupUnload) {
  if (Begin(r)) Bool(r, AudioGroup_Unload(I(a, 0)));
}
AUDIO_BUILTIN(F_GroupIsLoaded) {
  if (Begin(r)) Bool(r, AudioGroup_IsLoaded(I(a, 0)));
}
AUDIO_BUILTIN(F_GroupLoadProgress) {
  if (Begin(r)) Real(r, AudioGroup_Progress(I(a, 0)));
}
AUDIO_BUILTIN(F_GroupName) {
  if (Begin(r)) Value_SetString(&r, AudioGroup_GetName(I(a, 0)));
}
AUDIO_BUILTIN(F_GroupStopAll) {
  if (Begin(r)) Audio_StopGroup(I(a, 0));
}
AUDIO_BUILTIN(F_GroupSetGain) {
  if (!Begin(r)) return;
  const int group = I(a, 0);
  const float gain = F(a, 1);
  // The third argument is a time in milliseconds, unlike the gain before it an integer.
  Audio_SetGroupGain(group, gain, I(a, 2));
}
AUDIO_BUILTIN(F_CreateBufferSound) {
  if (!Begin(r)) return;
  // Declarators in one declaration are initialised from left to right, so these five getters run
  // in argument order, which the same five written as call arguments would not guarantee. The
  // sixth is then the only one left for the call.
  const int buffer = I(a, 0), format = I(a, 1), rate = I(a, 2), offset = I(a, 3), length = I(a, 4);
  Real(r, Audio_CreateBufferSound(buffer, format, rate, offset, length, I(a, 5)));
}
AUDIO_BUILTIN(F_FreeBufferSound) {
  if (Begin(r)) Real(r, Audio_FreeBufferSound(I(a, 0)));
}
AUDIO_BUILTIN(F_CreatePlayQueue) {
  if (!Begin(r)) return;
  const int format = I(a, 0), rate = I(a, 1);
  Real(r, Audio_CreatePlayQueue(format, rate, I(a, 2)));
}
AUDIO_BUILTIN(F_FreePlayQueue) {
  if (Begin(r)) Real(r, Audio_FreePlayQueue(I(a, 0)));
}
AUDIO_BUILTIN(F_QueueSound) {
  if (!Begin(r)) return;
  const int queue = I(a, 0), buffer = I(a, 1), offset = I(a, 2);
  Real(r, Audio_QueueBufferSound(queue, buffer, offset, I(a, 3)));
}
AUDIO_BUILTIN(F_StartRecording) {
  if (Begin(r)) Real(r, Audio_StartRecording(I(a, 0)));
}
// Closes a recorder even with "-noaudio".
AUDIO_BUILTIN(F_StopRecording) { Real(r, Audio_StopRecording(I(a, 0))); }
AUDIO_BUILTIN(F_GetRecorderCount) {
  if (Begin(r)) Real(r, Audio_GetRecorderCount());
}
AUDIO_BUILTIN(F_GetRecorderInfo) {
  if (Begin(r)) Real(r, Audio_GetRecorderInfo(I(a, 0)));
}
AUDIO_BUILTIN(F_CreateStream) {
  if (Begin(r)) Real(r, Audio_CreateStream(GetArgString(a, 0)));
}
AUDIO_BUILTIN(F_DestroyStream) {
  if (Begin(r)) Real(r, Audio_DestroyStream(I(a, 0)));
}

// The channel display replaces whatever the debug overlay showed.
AUDIO_BUILTIN(F_Debug) {
  // This assigns the whole flag word instead of setting one bit: audio_debug(1) leaves 16, and 0
  // or a negative number clears the other displays as well.
  if (Begin(r)) Settings().debugOverlayFlags = I(a, 0) > 0 ? kOverlayAudioChannels : 0;
}

#undef AUDIO_BUILTIN

// One row of the table, passed field by field to Function_Add. It stays a plain aggregate so that
// the table can be constexpr; the names are string literals and live as long as the program.
struct SoundBuiltin {
  const char* name;
  BuiltinHandler handler;
  // Must cover the highest index the handler reads, since the handler has no check of its own:
  // F_GroupSetGain reads a[0] to a[2], so its row says 3.
  int32_t argumentCount;
  // Handed to Function_Add as it is and not interpreted here. It differs between rows, even
  // between neighbours such as audio_play_music and audio_stop_music, so it cannot be replaced by
  // one constant.
  bool flag;
};

// The audio engine's built-ins in their fixed order. The rows of sync groups join in their place
// (after the listener rows) when those are built.
constexpr SoundBuiltin kAudioBuiltins[] = {
    {"audio_listener_position", F_ListenerPosition, 3, true},
    {"audio_listener_velocity", F_ListenerVelocity, 3, true},
    {"audio_listener_orientation", F_ListenerOrientation, 6, true},
    {"audio_emitter_position", F_EmitterPosition, 4, true},
    {"audio_emitter_velocity", F_EmitterVelocity, 4, true},
    {"audio_system", F_System, 0, true},
    {"audio_emitter_create", F_EmitterCreate, 0, true},
    {"audio_emitter_free", F_EmitterFree, 1, true},
    {"audio_play_sound", F_PlaySound, 3, true},
    {"audio_play_sound_on", F_PlaySoundOn, 4, true},
    {"audio_play_sound_at", F_PlaySoundAt, 9, true},
    {"audio_falloff_set_model", F_FalloffSetModel, 1, true},
    {"audio_stop_sound", F_StopSound, 1, true},
    {"audio_pause_sound", F_PauseSound, 1, true},
    {"audio_resume_sound", F_ResumeSound, 1, true},
    {"audio_pause_all", F_PauseAll, 0, true},
    {"audio_resume_all", F_ResumeAll, 0, true},
    {"audio_is_playing", F_IsPlaying, 1, true},
    {"audio_is_paused", F_IsPaused, 1, true},
    {"audio_exists", F_Exists, 1, true},
    {"audio_master_gain", F_MasterGain, 1, true},
    {"audio_emitter_exists", F_EmitterExists, 1, true},
    {"audio_get_type", F_GetType, 1, true},
    {"audio_emitter_gain", F_EmitterGain, 2, true},
    {"audio_emitter_pitch", F_EmitterPitch, 2, true},
    {"audio_emitter_falloff", F_EmitterFalloff, 4, true},
    {"audio_channel_num", F_ChannelNum, 1, true},
    {"audio_play_music", F_DeprecatedMusic<kPlayMusic, false>, 2, false},
    {"audio_stop_music", F_DeprecatedMusic<kStopMusic, false>, 0, true},
    {"audio_pause_music", F_DeprecatedMusic<kPauseMusic, false>, 0, true},
    {"audio_resume_music", F_DeprecatedMusic<kResumeMusic, false>, 0, true},
    {"audio_music_is_playing", F_DeprecatedMusic<kMusicIsPlaying, true>, 0, true},
    {"audio_music_gain", F_DeprecatedMusic<kMusicGain, false>, 2, true},
    {"audio_sound_gain", F_SoundGain, 3, true},
    {"audio_sound_pitch", F_SoundPitch, 2, true},
    {"audio_stop_all", F_StopAll, 0, true},
    {"audio_sound_length", F_SoundLength, 1, true},
    {"audio_emitter_get_gain", F_EmitterGetGain, 1, true},
    {"audio_emitter_get_pitch", F_EmitterGetPitch, 1, true},
    {"audio_emitter_get_x", F_EmitterCoordinate<Audio_GetEmitterPosition, 0>, 1, true},
    {"audio_emitter_get_y", F_EmitterCoordinate<Audio_GetEmitterPosition, 1>, 1, true},
    {"audio_emitter_get_z", F_EmitterCoordinate<Audio_GetEmitterPosition, 2>, 1, true},
    {"audio_emitter_get_vx", F_EmitterCoordinate<Audio_GetEmitterVelocity, 0>, 1, true},
    {"audio_emitter_get_vy", F_EmitterCoordinate<Audio_GetEmitterVelocity, 1>, 1, true},
    {"audio_emitter_get_vz", F_EmitterCoordinate<Audio_GetEmitterVelocity, 2>, 1, true},
    {"audio_listener_set_position", F_ListenerSetPosition, 4, true},
    {"audio_listener_set_velocity", F_ListenerSetVelocity, 4, true},
    {"audio_listener_set_orientation", F_ListenerSetOrientation, 7, true},
    {"audio_listener_get_data", F_ListenerGetData, 1, true},
    {"audio_set_master_gain", F_SetMasterGain, 2, true},
    {"audio_get_master_gain", F_GetMasterGain, 1, true},
    {"audio_sound_get_gain", F_SoundGetGain, 1, true},
    {"audio_sound_get_pitch", F_SoundGetPitch, 1, true},
    {"audio_get_name", F_GetName, 1, true},
    {"audio_sound_set_track_position", F_SetTrackPosition, 2, true},
    {"audio_sound_get_track_position", F_GetTrackPosition, 1, true},
    {"audio_group_load", F_GroupLoad, 1, false},
    {"audio_group_unload", F_GroupUnload, 1, false},
    {"audio_group_is_loaded", F_GroupIsLoaded, 1, false},
    {"audio_group_load_progress", F_GroupLoadProgress, 1, false},
    {"audio_group_name", F_GroupName, 1, false},
    {"audio_group_stop_all", F_GroupStopAll, 1, false},
    {"audio_group_set_gain", F_GroupSetGain, 3, false},
    {"audio_create_buffer_sound", F_CreateBufferSound, 6, false},
    {"audio_free_buffer_sound", F_FreeBufferSound, 1, false},
    {"audio_create_play_queue", F_CreatePlayQueue, 3, false},
    {"audio_free_play_queue", F_FreePlayQueue, 1, false},
    {"audio_queue_sound", F_QueueSound, 4, false},
    {"audio_start_recording", F_StartRecording, 1, false},
    {"audio_stop_recording", F_StopRecording, 1, false},
    {"audio_get_recorder_count", F_GetRecorderCount, 0, false},
    {"audio_get_recorder_info", F_GetRecorderInfo, 1, false},
    {"audio_sound_get_listener_mask", F_SoundGetListenerMask, 1, true},
    {"audio_sound_set_listener_mask", F_SoundSetListenerMask, 2, true},
    {"audio_emitter_get_listener_mask", F_EmitterGetListenerMask, 1, true},
    {"audio_emitter_set_listener_mask", F_EmitterSetListenerMask, 2, true},
    {"audio_get_listener_mask", F_GetListenerMask, 0, true},
    {"audio_set_listener_mask", F_SetListenerMask, 1, true},
    {"audio_get_listener_info", F_GetListenerInfo, 1, true},
    {"audio_get_listener_count", F_GetListenerCount, 0, true},
    {"audio_create_stream", F_CreateStream, 1, false},
    {"audio_destroy_stream", F_DestroyStream, 1, false},
    {"audio_debug", F_Debug, 1, false},
};

}  // namespace

void RegisterSoundFunctions() {
  LegacySound_RegisterBuiltins();
  Music_RegisterBuiltins();
  // Rows are added in table order after the two groups above, so a row inserted in the middle
  // moves every later built-in down by one place.
  for (const SoundBuiltin& b : kAudioBuiltins) Function_Add(b.name, b.handler, b.argumentCount, b.flag);
}
