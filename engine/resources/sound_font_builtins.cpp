// The sound and font built-ins. The sound rows ask the audio engine's assets when the game uses
// the newer audio engine and the legacy sounds otherwise, through the audio services.
#include "engine/core/runtime_error.h"
#include "engine/core/seams/audio_services.h"
#include "engine/resources/font.h"
#include "engine/resources/resource_builtin_kinds.h"
#include "engine/resources/sprite.h"

namespace {

// Sounds ------------------------------------------------------------------------------------

void SoundName(Value& r, CInstance*, CInstance*, int, Value* a) {
  // The asset table is chosen on every call: audio engine assets when Audio_EngineSelected is
  // true, legacy sounds otherwise.
  const int32_t index = GetArgInt32(a, 0);
  AudioServices& audio = AudioService();
  ResultText(r, audio.Audio_EngineSelected() ? audio.Audio_GetName(index) : audio.Sound_GetName(index));
}

void SoundExists(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t index = GetArgInt32(a, 0);
  AudioServices& audio = AudioService();
  ResultBool(r, audio.Audio_EngineSelected() ? audio.Audio_Exists(index) : audio.Sound_Exists(index));
}

void SoundGetKind(Value& r, CInstance*, CInstance*, int, Value* a) {
  // kind stays -1 unless Sound_GetKindAndPreload succeeds, and a failed lookup answers -1 whatever
  // kind holds.
  int kind = -1;
  bool preload = false;
  ResultReal(r, AudioService().Sound_GetKindAndPreload(GetArgInt32(a, 0), &kind, &preload) ? kind : -1);
}

void SoundGetPreload(Value& r, CInstance*, CInstance*, int, Value* a) {
  // The answer is true only when the lookup succeeds and the sound is marked preload.
  int kind = -1;
  bool preload = false;
  ResultBool(r, AudioService().Sound_GetKindAndPreload(GetArgInt32(a, 0), &kind, &preload) && preload);
}

void SoundDiscard(Value&, CInstance*, CInstance*, int, Value* a) {
  const int32_t index = GetArgInt32(a, 0);
  AudioServices& audio = AudioService();
  // Under the newer audio engine this is a no-op. A missing legacy sound gives a null Sound_Data,
  // which also does nothing.
  if (audio.Audio_EngineSelected()) return;
  if (CSound* sound = audio.Sound_Data(index)) audio.CSound_FreeHardware(sound);
}

void SoundRestore(Value&, CInstance*, CInstance*, int, Value* a) {
  const int32_t index = GetArgInt32(a, 0);
  AudioServices& audio = AudioService();
  // Mirrors SoundDiscard: CSound_Load runs only for an existing legacy sound.
  if (audio.Audio_EngineSelected()) return;
  if (CSound* sound = audio.Sound_Data(index)) audio.CSound_Load(sound);
}

void SoundAdd(Value& r, CInstance*, CInstance*, int, Value* a) {
  // The arguments are read before the engine check. Under the newer engine nothing is added and r
  // is left untouched.
  const char* file = GetArgString(a, 0);
  const int32_t kind = GetArgInt32(a, 1);
  const bool preload = GetArgBool(a, 2);
  AudioServices& audio = AudioService();
  if (audio.Audio_EngineSelected()) return;
  ResultReal(r, audio.Sound_Add(file, kind, preload));
}

void SoundReplace(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t index = GetArgInt32(a, 0);
  const char* file = GetArgString(a, 1);
  const int32_t kind = GetArgInt32(a, 2);
  const bool preload = GetArgBool(a, 3);
  AudioServices& audio = AudioService();
  if (audio.Audio_EngineSelected()) return;
  // The && means Sound_Replace runs only for an existing sound. A missing one answers false
  // without an error, unlike SoundDelete.
  ResultBool(r, audio.Sound_Exists(index) && audio.Sound_Replace(index, file, kind, preload));
}

void SoundDelete(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t index = GetArgInt32(a, 0);
  AudioServices& audio = AudioService();
  // Under the newer engine no result is set and no error is reported, even for a missing sound.
  if (audio.Audio_EngineSelected()) return;
  if (!audio.Sound_Exists(index)) {
    ReportError("Trying to delete non-existing sound.", false);
    ResultReal(r, 0);
    return;
  }
  ResultBool(r, audio.Sound_Delete(index));
}

// The argument counts here must match what each handler reads. For example, sound_replace reads
// arguments 0 to 3.
constexpr ResourceBuiltin kSoundBuiltins[] = {
    {"sound_name", SoundName, 1},
    {"sound_get_name", SoundName, 1},
    {"sound_exists", SoundExists, 1},
    {"sound_get_kind", SoundGetKind, 1},
    {"sound_get_preload", SoundGetPreload, 1},
    {"sound_discard", SoundDiscard, 1},
    {"sound_restore", SoundRestore, 1},
    {"sound_add", SoundAdd, 3},
    {"sound_replace", SoundReplace, 4},
    {"sound_delete", SoundDelete, 1},
};

// Fonts -------------------------------------------------------------------------------------

CFontRW* FontArg(Value* args, int index) { return Font_Get(GetArgInt32(args, index)); }

// Serves both font_name and font_get_name.
void FontName(Value& r, CInstance*, CInstance*, int, Value* a) { ResultText(r, Font_Name(GetArgInt32(a, 0))); }
void FontExists(Value& r, CInstance*, CInstance*, int, Value* a) { ResultBool(r, Font_Exists(GetArgInt32(a, 0))); }

void FontGetFontName(Value& r, CInstance*, CInstance*, int, Value* a) {
  const CFontRW* f = FontArg(a, 0);
  // A missing font gives a null text, and otherwise the answer is the font's face name.
  ResultText(r, f ? f->GetFontName().c_str() : nullptr);
}

// A font's number, or the given answer for a missing font.
template <auto Field, int Missing>
void FontField(Value& r, CInstance*, CInstance*, int, Value* a) {
  // Field is a data member of CFontRW, widened to double, so bold and italic answer 1 or 0. For a
  // missing font, size, bold and italic answer 0, while first and last answer -1.
  const CFontRW* f = FontArg(a, 0);
  ResultReal(r, f ? double(f->*Field) : double(Missing));
}

void FontAdd(Value& r, CInstance*, CInstance*, int, Value* a) {
  // Arguments in order are the face name, size, bold, italic and first and last, all passed
  // straight to Font_Add. The answer is its result.
  const char* name = GetArgString(a, 0);
  const int32_t size = GetArgInt32(a, 1);
  const bool bold = GetArgBool(a, 2), italic = GetArgBool(a, 3);
  const int32_t first = GetArgInt32(a, 4), last = GetArgInt32(a, 5);
  ResultReal(r, Font_Add(name, size, bold, italic, first, last));
}

void FontReplace(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t index = GetArgInt32(a, 0);
  const char* name = GetArgString(a, 1);
  const int32_t size = GetArgInt32(a, 2);
  const bool bold = GetArgBool(a, 3), italic = GetArgBool(a, 4);
  const int32_t first = GetArgInt32(a, 5), last = GetArgInt32(a, 6);
  // Every argument is read first, and then the existence check stops a missing font with an error
  // and answer 0.
  if (!Font_Exists(index)) {
    ReportError("Trying to replace non-existing font.", false);
    ResultReal(r, 0);
    return;
  }
  ResultBool(r, Font_Replace(index, name, size, bold, italic, first, last));
}

void FontAddSprite(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t sprite = GetArgInt32(a, 0), first = GetArgInt32(a, 1);
  const bool proportional = GetArgBool(a, 2);
  const int32_t separation = GetArgInt32(a, 3);
  // A missing sprite answers -1 here, while the sprite-replace built-ins answer 0 for the same
  // case.
  if (!Sprite_Exists(sprite)) {
    ReportError("Trying to create font from non-existing sprite.", false);
    ResultReal(r, -1);
    return;
  }
  ResultReal(r, Font_AddSprite(sprite, first, proportional, separation));
}

void FontAddSpriteExt(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t sprite = GetArgInt32(a, 0);
  const char* characters = GetArgString(a, 1);
  const bool proportional = GetArgBool(a, 2);
  const int32_t separation = GetArgInt32(a, 3);
  // Same check as font_add_sprite. Here the characters come as a string instead of a first index.
  if (!Sprite_Exists(sprite)) {
    ReportError("Trying to create font from non-existing sprite.", false);
    ResultReal(r, -1);
    return;
  }
  ResultReal(r, Font_AddSpriteExt(sprite, characters, proportional, separation));
}

// A missing font is reported and the replacement still goes ahead (the font table answers false
// for an index outside it); a missing sprite stops it.
template <typename Replace>
void ReplaceFromSprite(Value& r, int32_t font, int32_t sprite, Replace replace) {
  if (!Font_Exists(font)) ReportError("Trying to replace non-existing font.", false);
  if (!Sprite_Exists(sprite)) {
    ReportError("Trying to replace font from non-existing sprite.", false);
    ResultReal(r, 0);
    return;
  }
  // replace runs only at this point, after the sprite check, and its bool becomes the answer.
  ResultBool(r, replace());
}

void FontReplaceSprite(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t font = GetArgInt32(a, 0), sprite = GetArgInt32(a, 1), first = GetArgInt32(a, 2);
  const bool proportional = GetArgBool(a, 3);
  const int32_t separation = GetArgInt32(a, 4);
  // The lambda captures the locals by reference. It is only called inside ReplaceFromSprite,
  // before this function returns, so every capture is still alive.
  ReplaceFromSprite(r, font, sprite, [&] { return Font_ReplaceSprite(font, sprite, first, proportional, separation); });
}

void FontReplaceSpriteExt(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t font = GetArgInt32(a, 0), sprite = GetArgInt32(a, 1);
  const char* characters = GetArgString(a, 2);
  const bool proportional = GetArgBool(a, 3);
  const int32_t separation = GetArgInt32(a, 4);
  // Same shape as FontReplaceSprite. The characters pointer is the one read from argument 2.
  ReplaceFromSprite(r, font, sprite,
                    [&] { return Font_ReplaceSpriteExt(font, sprite, characters, proportional, separation); });
}

void FontDelete(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t index = GetArgInt32(a, 0);
  // A missing font is reported and answers 0. Otherwise the answer is Font_Delete's bool.
  if (!Font_Exists(index)) {
    ReportError("Trying to delete non-existing font.", false);
    ResultReal(r, 0);
    return;
  }
  ResultBool(r, Font_Delete(index));
}

// The missing answers in the FontField rows decide what scripts see for a missing font: 0 for
// size, bold and italic, and -1 for first and last.
constexpr ResourceBuiltin kFontBuiltins[] = {
    {"font_name", FontName, 1},
    {"font_get_name", FontName, 1},
    {"font_exists", FontExists, 1},
    {"font_get_fontname", FontGetFontName, 1},
    {"font_get_size", FontField<&CFontRW::size, 0>, 1},
    {"font_get_bold", FontField<&CFontRW::bold, 0>, 1},
    {"font_get_italic", FontField<&CFontRW::italic, 0>, 1},
    {"font_get_first", FontField<&CFontRW::first, -1>, 1},
    {"font_get_last", FontField<&CFontRW::last, -1>, 1},
    {"font_add", FontAdd, 6},
    {"font_replace", FontReplace, 7},
    {"font_add_sprite", FontAddSprite, 4},
    {"font_add_sprite_ext", FontAddSpriteExt, 4},
    {"font_replace_sprite", FontReplaceSprite, 5},
    {"font_replace_sprite_ext", FontReplaceSpriteExt, 5},
    {"font_delete", FontDelete, 1},
};

}  // namespace

std::span<const ResourceBuiltin> SoundBuiltins() { return kSoundBuiltins; }
std::span<const ResourceBuiltin> FontBuiltins() { return kFontBuiltins; }
