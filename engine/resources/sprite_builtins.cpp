// The sprite built-ins: queries, changes, run-time sprites, saving and texture prefetch.
#include <algorithm>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/runtime_error.h"
#include "engine/resources/bitmap.h"
#include "engine/resources/bitmap32.h"
#include "engine/resources/image_grab.h"
#include "engine/resources/resource_builtin_kinds.h"
#include "engine/resources/resource_builtins.h"
#include "engine/resources/sprite.h"

namespace {

// Handlers that scripts reach by name through the table at the end, which SpriteBuiltins hands out
// as a span. A typical handler converts its arguments by position, looks the sprite up by index,
// rejects a missing sprite or an unsuitable kind, then passes the work to a CSprite method or a
// Sprite_ function. No state is kept here between calls; what changes lives in the sprite and in
// the instances marked dirty after it. Handlers that leave the result parameter unnamed write no
// result. Screen and surface grabs share helpers that own the grabbed bitmap until the sprite has
// been built from it.
CSprite* SpriteArg(Value* args, int index) { return Sprite_Get(GetArgInt32(args, index)); }

// Hands the index straight to Sprite_Name without looking the sprite up first, so the text for a
// missing sprite is that function's choice.
void SpriteName(Value& r, CInstance*, CInstance*, int, Value* a) { ResultText(r, Sprite_Name(GetArgInt32(a, 0))); }
void SpriteExists(Value& r, CInstance*, CInstance*, int, Value* a) { ResultBool(r, Sprite_Exists(GetArgInt32(a, 0))); }

// A field of the sprite as a number; -1 for a missing sprite.
template <auto Field>
void SpriteField(Value& r, CInstance*, CInstance*, int, Value* a) {
  // One template serves all the plain getters: the member pointer picks the field at compile time,
  // and the value is widened to double, so a bool field would read as 0 or 1. A result of -1 does
  // not prove that the sprite is missing, since an origin of -1 reads the same.
  const CSprite* s = SpriteArg(a, 0);
  ResultReal(r, s ? double(s->*Field) : -1.0);
}

// Handlers that read nothing and answer 0.
void AnswerZero(Value& r, CInstance*, CInstance*, int, Value*) { ResultReal(r, 0); }

void SpriteCollisionMask(Value&, CInstance*, CInstance*, int, Value* a) {
  CSprite* s = SpriteArg(a, 0);
  // All nine arguments are converted before the sprite is tested, so the conversions run even when
  // the index names no sprite.
  const bool separate = ArgPositive(a, 1);
  const int32_t mode = GetArgInt32(a, 2);
  const CollisionRect box{GetArgInt32(a, 3), GetArgInt32(a, 4), GetArgInt32(a, 5), GetArgInt32(a, 6)};
  const int32_t shape = GetArgInt32(a, 7), tolerance = GetArgInt32(a, 8);
  if (!s) return;
  // The test is against the bitmap kind, not for the vector kind, so skeletal sprites are turned
  // away with the same message.
  if (s->kind != kSpriteBitmap) {
    ReportError("sprite_collision_mask: not supported for vector sprites", false);
    return;
  }
  // The flag is set directly and not through SetPrecise, which would first build masks from the
  // frames' alpha, only for CreateCollisionMask to replace them.
  s->precise = true;
  s->CreateCollisionMask(separate, mode, box, shape, tolerance);
}

void SpriteSetOffset(Value&, CInstance*, CInstance*, int, Value* a) {
  const int32_t id = GetArgInt32(a, 0);
  const int32_t x = GetArgInt32(a, 1), y = GetArgInt32(a, 2);
  CSprite* s = Sprite_Get(id);
  if (!s) return;
  // Both origin fields must hold their new values before ComputeRadius runs, and the instances are
  // marked last, when the sprite is consistent again. A missing sprite returns earlier and marks
  // nothing.
  s->xOrigin = x;
  s->yOrigin = y;
  s->ComputeRadius();  // view culling reads the radius around the origin
  Sprite_MarkInstancesDirty(id);
}

void SpriteSetBBoxMode(Value&, CInstance*, CInstance*, int, Value* a) {
  const int32_t id = GetArgInt32(a, 0), mode = GetArgInt32(a, 1);
  CSprite* s = Sprite_Get(id);
  if (!s) return;
  // SetBBoxMode ignores a mode out of range or equal to the present one; the instances are marked
  // dirty even then.
  s->SetBBoxMode(mode);
  Sprite_MarkInstancesDirty(id);
}

void SpriteSetBBox(Value&, CInstance*, CInstance*, int, Value* a) {
  const int32_t id = GetArgInt32(a, 0);
  const CollisionRect box{GetArgInt32(a, 1), GetArgInt32(a, 2), GetArgInt32(a, 3), GetArgInt32(a, 4)};
  CSprite* s = Sprite_Get(id);
  if (!s) return;
  // The box is passed on in the order left, top, right, bottom, as the script gives it. No limit
  // is applied here, unlike the clamping that CreateCollisionMask does for a manual box.
  s->SetBBox(box);
  Sprite_MarkInstancesDirty(id);
}

void SpriteSetPrecise(Value&, CInstance*, CInstance*, int, Value* a) {
  const int32_t id = GetArgInt32(a, 0);
  const bool precise = ArgPositive(a, 1);
  CSprite* s = Sprite_Get(id);
  if (!s) return;
  // Only switching precision on can fail. A non-bitmap sprite has no pixels that SetPrecise could
  // turn into masks, so it must already have some; switching precision off goes through for every
  // kind.
  if (precise && s->kind != kSpriteBitmap && !s->hasMasks) {
    ReportError("sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated",
                false);
    return;
  }
  s->SetPrecise(precise);
  Sprite_MarkInstancesDirty(id);
}

void SpriteSetAlphaFromSprite(Value&, CInstance*, CInstance*, int, Value* a) {
  CSprite* target = SpriteArg(a, 0);
  const CSprite* source = SpriteArg(a, 1);
  // A missing sprite on either side ends the call silently. After that the target's kind is tested
  // before the source's, so two vector sprites give one message, the one about the target.
  if (!target || !source) return;
  if (target->kind != kSpriteBitmap)
    ReportError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite",
                false);
  else if (source->kind != kSpriteBitmap)
    ReportError(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
        "vector sprite",
        false);
  else
    target->SetAlphaFromSprite(*source);
}

void SpriteAdd(Value& r, CInstance*, CInstance*, int argc, Value* a) {
  // The argument count alone tells the two forms apart, and it must be known before position 2 is
  // read: there the older form holds precise, while the newer one holds the transparency flag.
  const char* file = GetArgString(a, 0);
  const int32_t frames = GetArgInt32(a, 1);
  if (argc == 8) {  // the older form: precise, transparent, smooth, preload
    ResultReal(r, Sprite_Add(file, frames, ArgPositive(a, 2), ArgPositive(a, 3), ArgPositive(a, 4), ArgPositive(a, 5),
                             GetArgInt32(a, 6), GetArgInt32(a, 7)));
    return;
  }
  // The newer form has no precise or preload argument and passes false for both. Its origin sits
  // at positions 4 and 5, not 6 and 7.
  ResultReal(r, Sprite_Add(file, frames, false, ArgPositive(a, 2), ArgPositive(a, 3), false, GetArgInt32(a, 4),
                           GetArgInt32(a, 5)));
}

// The new sprite of a create-from-screen or -surface built-in; its index is the result even when
// nothing could be read.
void CreateFromGrab(Value& r, std::unique_ptr<TBitmap> grab, bool precise, bool removeBack, bool smooth, bool preload,
                    int32_t xOrigin, int32_t yOrigin, bool keepAlpha) {
  // The index is reserved before the grab is looked at, so a failed grab still uses up a sprite
  // slot and leaves an empty sprite behind it.
  const int32_t id = Sprite_CreateEmpty();
  // The bitmap stays owned by grab and is destroyed when this function returns. CreateFromBitmap
  // gets a borrowed pointer and must be finished with the pixels by then.
  if (grab) Sprite_Get(id)->CreateFromBitmap(grab.get(), precise, removeBack, smooth, preload, xOrigin, yOrigin, keepAlpha);
  ResultReal(r, id);
}

void SpriteCreateFromScreen(Value& r, CInstance*, CInstance*, int argc, Value* a) {
  const int32_t x = GetArgInt32(a, 0), y = GetArgInt32(a, 1), w = GetArgInt32(a, 2), h = GetArgInt32(a, 3);
  if (argc == 10) {  // the older form: precise, transparent, smooth, preload, origin
    const bool precise = ArgPositive(a, 4), transparent = ArgPositive(a, 5), smooth = ArgPositive(a, 6),
               preload = ArgPositive(a, 7);
    const int32_t xo = GetArgInt32(a, 8), yo = GetArgInt32(a, 9);
    // The older screen form passes false for keepAlpha, whatever its transparent argument says;
    // the older surface form passes true.
    CreateFromGrab(r, GR_GrabScreenBitmap(x, y, w, h), precise, transparent, smooth, preload, xo, yo, false);
    return;
  }
  const bool removeBack = ArgPositive(a, 4), smooth = ArgPositive(a, 5);
  const int32_t xo = GetArgInt32(a, 6), yo = GetArgInt32(a, 7);
  // The newer form fixes precise and preload to true. Alpha is kept exactly when the background is
  // not removed: removeBack 1 gives keepAlpha false, and 0 gives true.
  CreateFromGrab(r, GR_GrabScreenBitmap(x, y, w, h), true, removeBack, smooth, true, xo, yo, !removeBack);
}

void SpriteCreateFromSurface(Value& r, CInstance*, CInstance*, int argc, Value* a) {
  // The surface id comes first and moves every later argument up by one place against the screen
  // version, which is why the older form has 11 arguments here and 10 there.
  const int32_t id = GetArgInt32(a, 0);
  const int32_t x = GetArgInt32(a, 1), y = GetArgInt32(a, 2), w = GetArgInt32(a, 3), h = GetArgInt32(a, 4);
  if (argc == 11) {  // the older form: precise, transparent, smooth, preload, origin; alpha kept
    const bool precise = ArgPositive(a, 5), transparent = ArgPositive(a, 6), smooth = ArgPositive(a, 7),
               preload = ArgPositive(a, 8);
    const int32_t xo = GetArgInt32(a, 9), yo = GetArgInt32(a, 10);
    CreateFromGrab(r, GR_Surface_ToBitmap(id, x, y, w, h), precise, transparent, smooth, preload, xo, yo, true);
    return;
  }
  const bool removeBack = ArgPositive(a, 5), smooth = ArgPositive(a, 6);
  const int32_t xo = GetArgInt32(a, 7), yo = GetArgInt32(a, 8);
  // Differs from the newer screen form in one fixed value: preload is false here, while precise is
  // true in both.
  CreateFromGrab(r, GR_Surface_ToBitmap(id, x, y, w, h), true, removeBack, smooth, false, xo, yo, !removeBack);
}

// Appends a grabbed image as a new frame of a bitmap sprite; grab runs only for one.
template <typename Grab>
void AddGrabbedFrame(CSprite* s, const char* message, Grab grab, bool removeBack, bool smooth) {
  if (!s) return;
  if (s->kind != kSpriteBitmap) {
    ReportError(message, false);
    return;
  }
  // A null grab adds no frame and reports nothing. Otherwise the bitmap lives only for this
  // statement, so AddFrameFromBitmap works on a borrowed pointer, and alpha is kept only if the
  // background stays.
  if (std::unique_ptr<TBitmap> bitmap = grab()) s->AddFrameFromBitmap(bitmap.get(), removeBack, smooth, !removeBack);
}

void SpriteAddFromScreen(Value&, CInstance*, CInstance*, int, Value* a) {
  CSprite* s = SpriteArg(a, 0);
  const int32_t x = GetArgInt32(a, 1), y = GetArgInt32(a, 2), w = GetArgInt32(a, 3), h = GetArgInt32(a, 4);
  const bool removeBack = ArgPositive(a, 5), smooth = ArgPositive(a, 6);
  // The grab is wrapped in a lambda so that the screen is not read for a missing or vector sprite.
  // Capturing by reference is fine because AddGrabbedFrame calls it before this handler returns.
  AddGrabbedFrame(s, "sprite_add_from_screen: not supported with vector sprites",
                  [&] { return GR_GrabScreenBitmap(x, y, w, h); }, removeBack, smooth);
}

void SpriteAddFromSurface(Value&, CInstance*, CInstance*, int, Value* a) {
  CSprite* s = SpriteArg(a, 0);
  const int32_t id = GetArgInt32(a, 1);
  const int32_t x = GetArgInt32(a, 2), y = GetArgInt32(a, 3), w = GetArgInt32(a, 4), h = GetArgInt32(a, 5);
  const bool removeBack = ArgPositive(a, 6), smooth = ArgPositive(a, 7);
  AddGrabbedFrame(s, "sprite_add_from_surface: not supported with vector sprites",
                  [&] { return GR_Surface_ToBitmap(id, x, y, w, h); }, removeBack, smooth);
}

void SpriteReplace(Value& r, CInstance*, CInstance*, int argc, Value* a) {
  // Any other count is refused before a single argument is read, so the positions used below
  // exist: 0 to 6 in the newer form, 0 to 8 in the older one.
  if (argc != 7 && argc != 9) {
    ResultReal(r, -1);
    return;
  }
  const int32_t id = GetArgInt32(a, 0);
  const char* file = GetArgString(a, 1);
  const int32_t frames = GetArgInt32(a, 2);
  // precise and preload start with the values of the newer form, which has no arguments for them.
  // The four variables without a starting value are set in both branches below; a new form would
  // have to set them too.
  bool precise = true, removeBack, smooth, preload = true;
  int32_t xo, yo;
  if (argc == 9) {  // the older form: precise, transparent, smooth, preload, origin
    precise = ArgPositive(a, 3);
    removeBack = ArgPositive(a, 4);
    smooth = ArgPositive(a, 5);
    preload = ArgPositive(a, 6);
    xo = GetArgInt32(a, 7);
    yo = GetArgInt32(a, 8);
  } else {
    removeBack = ArgPositive(a, 3);
    smooth = ArgPositive(a, 4);
    xo = GetArgInt32(a, 5);
    yo = GetArgInt32(a, 6);
  }
  // A missing sprite answers -1, as a wrong argument count does. For an existing one the answer is
  // the outcome of Sprite_Replace as a bool, so scripts can tell 0, a failed replacement, from -1.
  if (!Sprite_Exists(id)) {
    ResultReal(r, -1);
    return;
  }
  ResultBool(r, Sprite_Replace(id, file, frames, precise, removeBack, smooth, preload, xo, yo));
}

// Serves sprite_add_sprite and sprite_replace_sprite. The report comes first and -1 is stored
// afterwards, for the case that the report returns.
void Unsupported(Value& r, CInstance*, CInstance*, int, Value*) {
  ReportUnsupportedFunction();
  ResultReal(r, -1);
}

void SpriteSaveStrip(Value&, CInstance*, CInstance*, int, Value* a) {
  const CSprite* s = SpriteArg(a, 0);
  const char* file = GetArgString(a, 1);
  if (!s || !file) return;
  if (s->kind != kSpriteBitmap) {
    ReportError("sprite_save_strip: not supported for vector sprites", false);
    return;
  }
  if (s->frameCount < 1) return;
  // The product is formed in 64 bits because it can pass the 32-bit limit: 70000 pixels by 40000
  // frames is 2800000000, above 2147483647. Only after the test is it narrowed to the bitmap's
  // width.
  const int64_t stripWidth = int64_t(s->width) * s->frameCount;
  if (stripWidth > INT32_MAX || !ImageSizeAllowed(stripWidth, s->height)) return;
  CBitmap32 strip(int32_t(stripWidth), s->height, 0);  // opaque black
  uint32_t* out = strip.GetBits();
  if (!out) return;
  const int32_t sw = strip.GetWidth(), sh = strip.GetHeight();
  for (int32_t i = 0; i < s->frameCount; ++i) {
    // frameCount and the size of bitmaps may differ, so the index is tested before use. One
    // missing or invalid frame abandons the whole strip, and no file is written.
    const CBitmap32* frame = size_t(i) < s->bitmaps.size() ? s->bitmaps[size_t(i)].get() : nullptr;
    if (!frame || !frame->IsValid()) {
      OutputConsole.Output("sprite_save_strip() failed - Missing bitmap data\n");
      return;
    }
    // Rows and columns beyond the frame image or its cell in the strip are left black.
    const int32_t cols = std::min(frame->GetWidth(), s->width), rows = std::min(frame->GetHeight(), sh);
    // Rows are copied one at a time because the strides differ. With 4 frames 32 wide, the strip
    // is 128 wide, and row 3 of frame 2 starts at pixel 3 * 128 + 2 * 32 = 448. The test of cols
    // keeps a negative width from becoming a huge byte count.
    for (int32_t y = 0; y < rows && cols > 0; ++y)
      std::memcpy(out + size_t(y) * size_t(sw) + size_t(i) * size_t(s->width),
                  frame->GetBits() + size_t(y) * size_t(frame->GetWidth()), size_t(cols) * 4);
  }
  std::unique_ptr<TBitmap> bitmap = strip.ToTBitmap();
  WriteBitmapPng(file, bitmap.get());
}

void SpriteDelete(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t id = GetArgInt32(a, 0);
  // Three answers: 1 when the sprite was deleted, 0 when it exists but Sprite_Delete refused, and
  // -1 when there was no such sprite.
  ResultReal(r, Sprite_Exists(id) ? (Sprite_Delete(id) ? 1 : 0) : -1);
}

void SpriteDuplicate(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t id = GetArgInt32(a, 0);
  const CSprite* s = Sprite_Get(id);
  // The null test must come before the kind tests, which read through the pointer. A missing
  // sprite answers -1 without a message, while an unsupported kind is reported.
  if (!s) {
    ResultReal(r, -1);
    return;
  }
  if (s->kind == kSpriteVector) {
    ReportError("sprite_duplicate: not supported for vector sprites", false);
    return;
  }
  if (s->kind == kSpriteSkeletal) {
    ReportError("sprite_duplicate: not supported for skeleton based sprites", false);
    return;
  }
  ResultReal(r, Sprite_Duplicate(id));
}

// The checks sprite_assign and sprite_merge make, in order; the first that fails is reported.
bool CheckPair(const CSprite* destination, const CSprite* source, const char* const messages[5]) {
  // Existence is tested first because the later tests read both kinds. Vector tests come before
  // skeletal ones: a skeletal destination with a vector source gives messages[2], about the
  // source, not messages[3]. Callers must keep their five texts in this order.
  const char* failed = nullptr;
  if (!destination || !source)
    failed = messages[0];
  else if (destination->kind == kSpriteVector)
    failed = messages[1];
  else if (source->kind == kSpriteVector)
    failed = messages[2];
  else if (destination->kind == kSpriteSkeletal)
    failed = messages[3];
  else if (source->kind == kSpriteSkeletal)
    failed = messages[4];
  if (failed) ReportError(failed, false);
  return !failed;
}

void SpriteAssign(Value&, CInstance*, CInstance*, int, Value* a) {
  static const char* const kMessages[5] = {
      "Cannot assign to or from non-existing sprite",
      "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite",
      "sprite_assign: not supported for vector sprites - source sprite is a vector sprite",
      "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
      "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite"};
  const int32_t destination = GetArgInt32(a, 0), source = GetArgInt32(a, 1);
  // Both sprites are looked up only for the check. Sprite_Assign takes the indices and has its own
  // way to fail, which gets a separate message.
  if (!CheckPair(Sprite_Get(destination), Sprite_Get(source), kMessages)) return;
  if (!Sprite_Assign(destination, source)) ReportError("Error assigning a sprite.", false);
}

void SpriteMerge(Value&, CInstance*, CInstance*, int, Value* a) {
  static const char* const kMessages[5] = {
      "Cannot merge to or from non-existing sprite",
      "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite",
      "sprite_merge: not supported for vector sprites - source sprite is a vector sprite",
      "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
      "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"};
  CSprite* destination = SpriteArg(a, 0);
  const CSprite* source = SpriteArg(a, 1);
  // Merge changes the destination in place and only reads the source, which is passed as const.
  // Nothing happens when CheckPair has reported a problem.
  if (CheckPair(destination, source, kMessages)) destination->Merge(*source);
}

void SpriteSave(Value&, CInstance*, CInstance*, int, Value* a) {
  const CSprite* s = SpriteArg(a, 0);
  const int32_t frame = GetArgInt32(a, 1);
  const char* file = GetArgString(a, 2);
  if (!s) return;
  if (s->kind != kSpriteBitmap) {
    ReportError("sprite_save: not supported for vector sprites", false);
    return;
  }
  // A null file name skips the work of making the bitmap. The unique_ptr owns the copy and
  // releases it when the handler ends.
  std::unique_ptr<TBitmap> bitmap = file ? s->GetBitmap(frame) : nullptr;
  // The console line follows every false answer of WriteBitmapPng, whatever its cause.
  if (!WriteBitmapPng(file, bitmap.get())) OutputConsole.Output("sprite_save() failed - no bitmap data available\n");
}

void PrefetchFrames(const CSprite* s) {
  // Reads through the pointer without a test: both callers have already ruled out a missing sprite
  // and a non-bitmap kind. A sprite with no frames prefetches nothing.
  for (int32_t f = 0; f < s->frameCount; ++f) PrefetchTextureHandle(s->GetTexture(f));
}

void SpritePrefetch(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t id = GetArgInt32(a, 0);
  const CSprite* s = Sprite_Get(id);
  if (!s) {
    OutputConsole.Output("sprite_prefetch: Sprite id %d not found\n", id);
    // A missing sprite answers 0, the same as success, and only the console line tells them apart.
    // An unsupported kind answers -1.
    ResultReal(r, 0);
    return;
  }
  if (s->kind != kSpriteBitmap) {
    OutputConsole.Output("sprite_prefetch: not supported for vector sprites (sprite id %d)\n", id);
    ResultReal(r, -1);
    return;
  }
  PrefetchFrames(s);
  ResultReal(r, 0);
}

void SpritePrefetchMulti(Value& r, CInstance*, CInstance*, int, Value* a) {
  // The failure answer is stored first, so the early returns below need not set it. It becomes 0
  // only after the whole row has been walked, which includes an empty row.
  ResultReal(r, -1);
  const ArrayRow* row = PrefetchArrayRow(a[0], "sprite_prefetch_multi");
  if (!row) return;
  for (int32_t k = 0; k < row->length; ++k) {
    Value* entry = &row->values[k];
    // An entry that is not a real number is skipped, and the rest of the row still counts. The row
    // {3, "x", 5} prefetches sprites 3 and 5 and answers 0.
    if (!entry->Is(ValueKind::Real)) {
      OutputConsole.Output("sprite_prefetch_multi: array entry %d has wrong type\n", k);
      continue;
    }
    // The entry is treated as an argument list of length one, so that its conversion follows the
    // same rules as a direct argument.
    const int32_t id = GetArgInt32(entry, 0);
    const CSprite* s = Sprite_Get(id);
    if (!s) {
      OutputConsole.Output("sprite_prefetch_multi: Sprite id %d not found\n", id);
      continue;
    }
    if (s->kind != kSpriteBitmap) {
      OutputConsole.Output("sprite_prefetch_multi: not supported for vector sprites (sprite id %d)\n", id);
      // Unlike a bad type or a missing sprite, an unsupported kind ends the walk with -1. Sprites
      // earlier in the row have been prefetched by then; later ones are not tried.
      return;
    }
    PrefetchFrames(s);
  }
  ResultReal(r, 0);
}

// Pairs script names with handlers; two names may share one, as sprite_name and sprite_get_name
// do. For built-ins with two forms the number is the newer form's argument count: 6 for
// sprite_add, 8 and 9 for the two create calls, and 7 for sprite_replace. The handlers recognise
// the older form by argc, so a changed form needs both places changed.
constexpr ResourceBuiltin kSpriteBuiltins[] = {
    {"sprite_name", SpriteName, 1},
    {"sprite_get_name", SpriteName, 1},
    {"sprite_exists", SpriteExists, 1, true},
    {"sprite_get_number", SpriteField<&CSprite::frameCount>, 1},
    {"sprite_get_width", SpriteField<&CSprite::width>, 1},
    {"sprite_get_height", SpriteField<&CSprite::height>, 1},
    {"sprite_get_transparent", SpriteField<&CSprite::transparent>, 1},
    {"sprite_get_smooth", SpriteField<&CSprite::smooth>, 1},
    {"sprite_get_preload", SpriteField<&CSprite::preload>, 1},
    {"sprite_get_xoffset", SpriteField<&CSprite::xOrigin>, 1},
    {"sprite_get_yoffset", SpriteField<&CSprite::yOrigin>, 1},
    {"sprite_get_bbox_mode", SpriteField<&CSprite::bboxMode>, 1},
    {"sprite_get_bbox_left", SpriteField<&CSprite::bboxLeft>, 1},
    {"sprite_get_bbox_right", SpriteField<&CSprite::bboxRight>, 1},
    {"sprite_get_bbox_top", SpriteField<&CSprite::bboxTop>, 1},
    {"sprite_get_bbox_bottom", SpriteField<&CSprite::bboxBottom>, 1},
    {"sprite_get_precise", SpriteField<&CSprite::precise>, 1},
    {"sprite_collision_mask", SpriteCollisionMask, 9},
    {"sprite_set_cache_size", AnswerZero, 2},
    {"sprite_set_cache_size_ext", AnswerZero, 3},
    {"font_set_cache_size", AnswerZero, 2},
    {"sprite_get_tpe", AnswerZero, 2},
    {"sprite_set_offset", SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", SpriteSetBBoxMode, 2},
    {"sprite_set_bbox", SpriteSetBBox, 5},
    {"sprite_set_precise", SpriteSetPrecise, 2},
    {"sprite_set_alpha_from_sprite", SpriteSetAlphaFromSprite, 2},
    {"sprite_add", SpriteAdd, 6},
    {"sprite_create_from_screen", SpriteCreateFromScreen, 8},
    {"sprite_add_from_screen", SpriteAddFromScreen, 7},
    {"sprite_create_from_surface", SpriteCreateFromSurface, 9},
    {"sprite_add_from_surface", SpriteAddFromSurface, 8},
    {"sprite_replace", SpriteReplace, 7},
    {"sprite_add_sprite", Unsupported, 1},
    {"sprite_replace_sprite", Unsupported, 2},
    {"sprite_save_strip", SpriteSaveStrip, 2},
    {"sprite_delete", SpriteDelete, 1},
    {"sprite_duplicate", SpriteDuplicate, 1},
    {"sprite_assign", SpriteAssign, 2},
    {"sprite_merge", SpriteMerge, 2},
    {"sprite_save", SpriteSave, 3},
    {"sprite_prefetch", SpritePrefetch, 1},
    {"sprite_prefetch_multi", SpritePrefetchMulti, 1},
};

}  // namespace

// The span refers to the constexpr array above, which has static storage, so it stays valid for
// the whole run and nobody has to free it.
std::span<const ResourceBuiltin> SpriteBuiltins() { return kSpriteBuiltins; }
