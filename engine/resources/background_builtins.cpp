// The background built-ins: queries, run-time backgrounds, saving and texture prefetch.
#include "engine/core/console.h"
#include "engine/core/runtime_error.h"
#include "engine/resources/background.h"
#include "engine/resources/bitmap.h"
#include "engine/resources/bitmap32.h"
#include "engine/resources/image_grab.h"
#include "engine/resources/resource_builtin_kinds.h"

namespace {

// Null when the id argument is out of range or names an empty slot; every caller checks for it.
CBackground* BackgroundArg(Value* args, int index) { return Background_Get(GetArgInt32(args, index)); }

// Serves both background_name and background_get_name; a missing id gives "<undefined>".
void BackgroundName(Value& r, CInstance*, CInstance*, int, Value* a) {
  ResultText(r, Background_Name(GetArgInt32(a, 0)));
}
void BackgroundExists(Value& r, CInstance*, CInstance*, int, Value* a) {
  ResultBool(r, Background_Exists(GetArgInt32(a, 0)));
}

// Field is a pointer to a CBackground member, so one template serves both the int32 sizes and the
// bool flags. A transparent background gives 1.0; a missing one gives -1.
template <auto Field>
void BackgroundField(Value& r, CInstance*, CInstance*, int, Value* a) {
  const CBackground* b = BackgroundArg(a, 0);
  ResultReal(r, b ? double(b->*Field) : -1.0);
}

// Does nothing, with no error, when either id is missing; target and source may be the same id.
void BackgroundSetAlphaFromBackground(Value&, CInstance*, CInstance*, int, Value* a) {
  CBackground* target = BackgroundArg(a, 0);
  const CBackground* source = BackgroundArg(a, 1);
  if (target && source) target->SetAlphaFromBackground(*source);
}

void BackgroundCreateColour(Value& r, CInstance*, CInstance*, int argc, Value* a) {
  const int32_t w = GetArgInt32(a, 0), h = GetArgInt32(a, 1), colour = GetArgInt32(a, 2);
  // Without a fourth argument, the background is preloaded.
  const bool preload = argc == 4 ? GetArgBool(a, 3) : true;
  // CreateNew appends a constructed background, so Background_Get on its index is never null here.
  const int32_t index = Background_CreateNew();
  // The colour's int bits are passed on unchanged as uint32_t.
  Background_Get(index)->CreateColour(w, h, uint32_t(colour), preload);
  ResultReal(r, index);
}

void BackgroundReplace(Value& r, CInstance*, CInstance*, int argc, Value* a) {
  const int32_t index = GetArgInt32(a, 0);
  const char* file = GetArgString(a, 1);
  const bool removeBack = GetArgBool(a, 2), smooth = GetArgBool(a, 3);
  const bool preload = argc == 5 ? GetArgBool(a, 4) : true;
  // A missing or deleted id reports an error and answers 0. A URL always answers false, because
  // its image comes later with the image-loaded event.
  if (!Background_Exists(index)) {
    ReportError("Trying to replace non-existing background.", false);
    ResultReal(r, 0);
    return;
  }
  ResultBool(r, Background_Replace(index, file, removeBack, smooth, preload));
}

// The new background of a create-from-screen or -surface built-in; its index is the result even
// when nothing could be read.
void CreateFromGrab(Value& r, std::unique_ptr<TBitmap> grab, bool removeBack, bool smooth, bool preload,
                    bool keepAlpha) {
  // CreateNew always appends a constructed background, so Background_Get is never null here; a
  // null grab leaves it at size 0.
  const int32_t index = Background_CreateNew();
  if (grab) Background_Get(index)->CreateFromBitmap(grab.get(), removeBack, smooth, preload, keepAlpha);
  ResultReal(r, index);
}

void BackgroundCreateFromScreen(Value& r, CInstance*, CInstance*, int argc, Value* a) {
  const int32_t x = GetArgInt32(a, 0), y = GetArgInt32(a, 1), w = GetArgInt32(a, 2), h = GetArgInt32(a, 3);
  // ArgPositive, not GetArgBool, decides these flags for the screen grab.
  const bool removeBack = ArgPositive(a, 4), smooth = ArgPositive(a, 5);
  // With seven arguments, preload comes from the seventh and alpha is not kept. With any other
  // count, preload is off and alpha is kept only when removeBack is false.
  if (argc == 7) {
    const bool preload = ArgPositive(a, 6);
    CreateFromGrab(r, GR_GrabScreenBitmap(x, y, w, h), removeBack, smooth, preload, false);
    return;
  }
  CreateFromGrab(r, GR_GrabScreenBitmap(x, y, w, h), removeBack, smooth, false, !removeBack);
}

void BackgroundCreateFromSurface(Value& r, CInstance*, CInstance*, int argc, Value* a) {
  const int32_t id = GetArgInt32(a, 0);
  const int32_t x = GetArgInt32(a, 1), y = GetArgInt32(a, 2), w = GetArgInt32(a, 3), h = GetArgInt32(a, 4);
  const bool removeBack = GetArgBool(a, 5), smooth = GetArgBool(a, 6);
  // Preload defaults to true here, and alpha is kept only when removeBack is false.
  const bool preload = argc == 8 ? GetArgBool(a, 7) : true;
  CreateFromGrab(r, GR_Surface_ToBitmap(id, x, y, w, h), removeBack, smooth, preload, !removeBack);
}

void BackgroundCreateGradient(Value& r, CInstance*, CInstance*, int argc, Value* a) {
  const int32_t w = GetArgInt32(a, 0), h = GetArgInt32(a, 1);
  // kind is passed through unchecked to CBitmap32::CreateGradient.
  const int32_t colour1 = GetArgInt32(a, 2), colour2 = GetArgInt32(a, 3), kind = GetArgInt32(a, 4);
  const bool preload = argc == 6 ? GetArgBool(a, 5) : true;
  const int32_t index = Background_CreateNew();
  Background_Get(index)->CreateGradient(w, h, uint32_t(colour1), uint32_t(colour2), kind, preload);
  ResultReal(r, index);
}

void BackgroundAdd(Value& r, CInstance*, CInstance*, int argc, Value* a) {
  const char* file = GetArgString(a, 0);
  const bool removeBack = GetArgBool(a, 1), smooth = GetArgBool(a, 2);
  const bool preload = argc == 4 ? GetArgBool(a, 3) : true;
  // Answers -1 for a null name, a missing file or a URL request that could not start; otherwise a
  // URL gives its new index at once.
  ResultReal(r, Background_Add(file, removeBack, smooth, preload));
}

void Unsupported(Value& r, CInstance*, CInstance*, int, Value*) {
  // Reports the function as unsupported and answers -1.
  ReportUnsupportedFunction();
  ResultReal(r, -1);
}

void BackgroundDelete(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t index = GetArgInt32(a, 0);
  if (!Background_Exists(index)) {
    ReportError("Trying to delete non-existing background.", false);
    ResultReal(r, 0);
    return;
  }
  // The slot stays, so other ids keep their numbers.
  ResultBool(r, Background_Delete(index));
}

void BackgroundDuplicate(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t index = GetArgInt32(a, 0);
  if (!Background_Exists(index)) {
    ReportError("Trying to duplicate non-existing background.", false);
    ResultReal(r, -1);
    return;
  }
  // The copy is a new slot appended at the end of the table.
  ResultReal(r, Background_Duplicate(index));
}

void BackgroundAssign(Value&, CInstance*, CInstance*, int, Value* a) {
  const int32_t destination = GetArgInt32(a, 0), source = GetArgInt32(a, 1);
  // No result is set; this fails when the source is missing or the destination lies outside the
  // table.
  if (!Background_Assign(destination, source)) ReportError("Error assigning a background.", false);
}

void BackgroundSave(Value&, CInstance*, CInstance*, int, Value* a) {
  const CBackground* b = BackgroundArg(a, 0);
  const char* file = GetArgString(a, 1);
  if (!b || !file) {
    ReportError("Trying to save non-existing background bitmap.", false);
    return;
  }
  // A background read from the data file draws through its page entry and has no bitmap until it
  // is duplicated. So only backgrounds made or duplicated at run time can be saved.
  if (!b->bitmap || !b->bitmap->IsValid()) {
    OutputConsole.Output("background_save() failed - no bitmap data available\n");
    return;
  }
  // Written at the bitmap's own size: a duplicate of a trimmed background holds less than its
  // width and height.
  std::unique_ptr<TBitmap> bitmap = b->bitmap->ToTBitmap();
  // Written as PNG to the given file.
  WriteBitmapPng(file, bitmap.get());
}

void BackgroundPrefetch(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t index = GetArgInt32(a, 0);
  const CBackground* b = Background_Get(index);
  // GetTexture gives the page entry's handle or the own texture id.
  if (!b)
    OutputConsole.Output("background_prefetch: Background id %d not found\n", index);
  else
    PrefetchTextureHandle(b->GetTexture());
  // Answers 0 even when the id was not found.
  ResultReal(r, 0);
}

void BackgroundPrefetchMulti(Value& r, CInstance*, CInstance*, int, Value* a) {
  // -1 stands until PrefetchArrayRow accepts the argument as an array row.
  ResultReal(r, -1);
  const ArrayRow* row = PrefetchArrayRow(a[0], "background_prefetch_multi");
  if (!row) return;
  for (int32_t k = 0; k < row->length; ++k) {
    Value* entry = &row->values[k];
    // Entries that are not reals are reported and skipped, and the rest still run.
    if (!entry->Is(ValueKind::Real)) {
      OutputConsole.Output("background_prefetch_multi: array entry %d has wrong type\n", k);
      continue;
    }
    // The entry itself is read as argument 0.
    const int32_t index = GetArgInt32(entry, 0);
    const CBackground* b = Background_Get(index);
    if (!b) {
      OutputConsole.Output("background_prefetch_multi: Background id %d not found\n", index);
      continue;
    }
    PrefetchTextureHandle(b->GetTexture());
  }
  // Answers 0 once the row is walked, however many entries were skipped.
  ResultReal(r, 0);
}

// Each row gives a built-in's name, its handler and an argument count; aliases share one handler.
constexpr ResourceBuiltin kBackgroundBuiltins[] = {
    {"background_name", BackgroundName, 1},
    {"background_get_name", BackgroundName, 1},
    {"background_exists", BackgroundExists, 1},
    {"background_get_width", BackgroundField<&CBackground::width>, 1},
    {"background_get_height", BackgroundField<&CBackground::height>, 1},
    {"background_get_transparent", BackgroundField<&CBackground::transparent>, 1},
    {"background_get_smooth", BackgroundField<&CBackground::smooth>, 1},
    {"background_get_preload", BackgroundField<&CBackground::preload>, 1},
    {"background_set_alpha_from_background", BackgroundSetAlphaFromBackground, 2},
    {"background_create_color", BackgroundCreateColour, 3},
    {"background_create_colour", BackgroundCreateColour, 3},
    {"background_replace", BackgroundReplace, 4},
    {"background_create_from_screen", BackgroundCreateFromScreen, 6},
    {"background_create_from_surface", BackgroundCreateFromSurface, 7},
    {"background_create_gradient", BackgroundCreateGradient, 5},
    {"background_add", BackgroundAdd, 3},
    {"background_add_background", Unsupported, 1},
    {"background_replace_background", Unsupported, 2},
    {"background_delete", BackgroundDelete, 1},
    {"background_duplicate", BackgroundDuplicate, 1},
    {"background_assign", BackgroundAssign, 2},
    {"background_save", BackgroundSave, 2},
    {"background_prefetch", BackgroundPrefetch, 1},
    {"background_prefetch_multi", BackgroundPrefetchMulti, 1},
};

}  // namespace

// A view of the static table, valid for the whole run.
std::span<const ResourceBuiltin> BackgroundBuiltins() { return kBackgroundBuiltins; }
