// The resource built-ins' registrar, their flag rule and the helpers the kinds share.
#include "engine/resources/resource_builtins.h"

#include <cstring>
#include <string_view>

#include "engine/core/console.h"
#include "engine/render/png_writer.h"
#include "engine/render/textures.h"
#include "engine/resources/bitmap.h"
#include "engine/resources/resource_builtin_kinds.h"
#include "engine/world/instance.h"
#include "engine/world/room.h"

// Registers the resource built-ins by walking each kind's rows in a fixed order, and gives those
// kinds their shared helpers. The flag of a row comes from its name alone, through
// ResourceBuiltin_Flag. The helpers check their input first and skip or report what they cannot
// use.
void RegisterResourceFunctions() {
  using Kind = std::span<const ResourceBuiltin> (*)();
  static constexpr Kind kKinds[] = {SpriteBuiltins, BackgroundBuiltins, SoundBuiltins,    FontBuiltins,
                                    ScriptBuiltins, PathBuiltins,       TimeLineBuiltins, ObjectBuiltins,
                                    RoomBuiltins,   AssetBuiltins};
  for (Kind kind : kKinds)
    for (const ResourceBuiltin& b : kind()) {
      const int32_t count = Function_Add(b.name, b.handler, b.argumentCount, ResourceBuiltin_Flag(b.name));
      // Function_Add hands back the count after adding, so the new row sits at count - 1.
      if (b.readsArgumentsOnly) Function_SetReadsArgumentsOnly(count - 1);
    }
}

bool ResourceBuiltin_Flag(const char* name) {
  const std::string_view n(name);
  // Tested first, because both names contain "_get_" and the next rule would answer false for
  // them.
  if (n == "asset_get_index" || n == "asset_get_type") return true;
  // So "sprite_get_width" gives false, while a name that matches no rule here or in the list
  // below, such as "sprite_add", gives true.
  if (n.ends_with("_exists") || n.ends_with("_name") || n.find("_get_") != std::string_view::npos) return false;
  static constexpr std::string_view kQueries[] = {"sprite_collision_mask", "sprite_set_cache_size",
                                                  "sprite_set_cache_size_ext", "font_set_cache_size",
                                                  "sound_discard", "sound_restore", "script_execute",
                                                  "object_is_ancestor"};
  for (std::string_view q : kQueries)
    if (n == q) return false;
  return true;
}

void Sprite_MarkInstancesDirty(int32_t sprite) {
  CRoom* room = Room_GetCurrent();
  if (!room) return;
  // Deactivated instances are in a list of their own and would keep an outdated box if only the
  // active ones were marked.
  for (RoomInstanceList* list : {&room->active, &room->deactivated})
    for (CInstance* i = list->first; i; i = i->next_instance)
      if (i->sprite_index == sprite) i->bbox_dirty = true;
}

void PrefetchTextureHandle(int64_t handle) {
  TextureHandle resolved;
  // The handle -1 is what the texture getters return for a missing resource.
  if (handle == -1 || !GR_Texture_ResolveHandle(handle, &resolved)) return;
  if (GRTexture* texture = GR_Texture_GetObject(resolved.textureId)) GR_Texture_Prefetch(texture);
}

const ArrayRow* PrefetchArrayRow(const Value& argument, const char* builtin) {
  if (!argument.Is(ValueKind::Array)) {
    OutputConsole.Output("%s: parameter should be array of sprite indices\n", builtin);
    return nullptr;
  }
  const RefArray* array = argument.arr;
  // Exactly one row is accepted; the pointer returned below looks into the array itself, so it
  // must not outlive it.
  if (!array || array->rowCount != 1 || !array->rows) {
    OutputConsole.Output("%s: array parameter invalid\n", builtin);
    return nullptr;
  }
  return &array->rows[0];
}

bool WriteBitmapPng(const char* file, TBitmap* bitmap) {
  int32_t stride = 0;
  // A null bitmap and a failed lock end the same way, before anything is written. Once locked, the
  // pixels are unlocked after the writer has read them.
  uint8_t* pixels = bitmap ? bitmap->Lock(0, nullptr, &stride) : nullptr;
  if (!pixels) return false;
  write_png_file(file, pixels, bitmap->GetWidth(), bitmap->GetHeight());
  bitmap->Unlock(pixels);
  return true;
}

void ReportUnsupportedFunction() { OutputConsole.Output("unsupported function"); }
