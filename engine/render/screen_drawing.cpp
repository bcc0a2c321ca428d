// The frame's drawing of the current room.
#include "engine/core/profiler.h"
#include "engine/render/screen_drawing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/runtime_error.h"
#include "engine/core/seams/particle_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/render/batch.h"
#include "engine/render/display.h"
#include "engine/render/graphics_device.h"
#include "engine/render/gui.h"
#include "engine/render/main_window.h"
#include "engine/render/primitives.h"
#include "engine/render/quads.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/surfaces.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/game_state.h"
#include "engine/world/instance.h"
#include "engine/world/object.h"
#include "engine/world/room.h"

CInstance* GraphicsDrawInstance = nullptr;

namespace {

// Particle depths at or below this mean "no system" (none is -1e9).
constexpr float kNoParticles = -1e8f;
constexpr float kDepthCeiling = 11000.0f;
constexpr int32_t kFollowInstanceIds = 100000;

ViewDrawState g_view;
// Whether any object answers a draw event, looked up again when the object graph changed (a
// frame's passes ask each instance of the room, and most of a game's passes have no handler
// anywhere). Nothing a pass runs can change the graph unless some object answers.
struct PassAnswers {
  uint64_t generation[kDrawEventPost + 1] = {};  // 0: not looked up (generations start at 1)
  bool any[kDrawEventPost + 1] = {};
};
PassAnswers g_passAnswers;


ViewBounds CurrentViewBounds() {
  const int32_t* b = Transforms().viewBounds;
  return ViewBounds{b[0], b[1], b[2], b[3]};
}

void SetBounds(const ViewBounds& bounds) {
  int32_t* b = Transforms().viewBounds;
  b[0] = bounds.left, b[1] = bounds.top, b[2] = bounds.right, b[3] = bounds.bottom;
  Transforms().transformChanged = true;
}

bool Drawable(const CInstance* instance) { return !instance->Marked() && !instance->deactivated && instance->visible; }

// The draw list runs from the highest depth down: the active list backwards (it is kept in
// ascending depth, equal depths in insertion order, so the last inserted of a depth comes first).
CInstance* FirstToDraw(CRoom* room) { return room ? room->active.last : nullptr; }

// How many instances ahead of the one drawn the walk asks the memory for.
constexpr ptrdiff_t kDrawLookahead = 8;

// Asks the memory for what drawing an instance reads (its flags, object, place, sprite, frame,
// depth and transform, which share one cache line of the instance), so that it arrives while
// others are drawn.
void PrefetchForDraw(const CInstance* instance) { __builtin_prefetch(&instance->deactivated); }

// A walk of the draw list. While the list is unchanged it runs backwards over the list's array
// view, which lets it look ahead; once a Draw event has changed the list (an instance made or
// moved) it follows the links from the instance that was next before that event, as a walk of
// the links alone would.
class DrawListWalk {
 public:
  explicit DrawListWalk(CRoom* room) {
    if (!room) return;
    list_ = &room->active;
    const std::vector<CInstance*>& view = RoomInstanceList_View(list_);
    version_ = list_->version;
    if (view.empty()) return;
    // While the version stands the view is neither rebuilt nor moved.
    first_ = view.data();
    entry_ = first_ + view.size() - 1;
    lookaheadFrom_ = view.size() > size_t(kDrawLookahead) ? first_ + kDrawLookahead : entry_ + 1;
    at_ = *entry_;
    for (ptrdiff_t k = 0; k < kDrawLookahead && k < ptrdiff_t(view.size()); ++k) PrefetchForDraw(entry_[-k]);
  }
  // The instance at hand; null once the list is done.
  CInstance* At() const { return at_; }
  // Moves on past the instances that are not drawn; the one at hand then, or null.
  CInstance* SkipHidden() {
    while (at_ && !Drawable(at_)) MoveTo(Next());
    return at_;
  }

  // Draws the instance at hand, which is to be drawn, and those after it, calling draw on each,
  // until waits(instance) says that the next one to draw waits for something else (it is called
  // on each after the walk moved past the hidden ones, and with null once the list is done).
  // Gives the instance at hand then, or null.
  template <class Draw, class Waits>
  CInstance* Run(Draw draw, Waits waits) {
    if (!links_ && entry_ != first_) {
      // The entry at hand is kept in a local, the array's bounds are read from the walk as they
      // are needed (the compiler has no registers left for them across the draws). The entry
      // after the one drawn is read before the draw into the walk, which keeps it for a draw that
      // changes the list (the array may then be rebuilt). The array's first entry, which has no
      // entry after it, is left to the walk of the links, which reads the same instance next
      // while the list stands.
      CInstance* const* entry = entry_;
      CInstance* instance = *entry;
      for (;;) {
        at_ = entry[-1];
        draw(instance);
        if (list_->version != version_) [[unlikely]] {
          // Changed by the draw: on along the links from the instance that was next.
          entry_ = entry;
          links_ = true;
          if (CInstance* next = SkipHidden(); waits(next)) return next;
          break;
        }
        // While the list stands its next entry is next; one at the lookahead's distance or more
        // from the first is not the first.
        bool atFirst = false;
        do {
          instance = *--entry;
          if (entry >= lookaheadFrom_) {
            PrefetchForDraw(entry[-kDrawLookahead]);
          } else if (entry == first_) {
            atFirst = true;
            break;
          }
        } while (!Drawable(instance));
        if (atFirst) [[unlikely]] {
          entry_ = entry;
          at_ = instance;
          links_ = true;
          if (CInstance* next = SkipHidden(); waits(next)) return next;
          break;
        }
        if (waits(instance)) {
          entry_ = entry;
          at_ = instance;
          return instance;
        }
      }
    }
    links_ = true;
    for (;;) {
      CInstance* const next = at_->prev_instance;
      draw(at_);
      at_ = next;
      if (CInstance* instance = SkipHidden(); waits(instance)) return instance;
    }
  }

 private:
  // The instance after the one at hand, read before anything is done with it.
  CInstance* Next() const { return links_ ? at_->prev_instance : entry_ != first_ ? entry_[-1] : nullptr; }
  // Moves on to next (what Next gave before the instance at hand was drawn).
  void MoveTo(CInstance* next) {
    if (!links_ && list_->version != version_) links_ = true;
    at_ = next;
    if (links_ || !next) return;
    --entry_;
    if (entry_ >= lookaheadFrom_) PrefetchForDraw(entry_[-kDrawLookahead]);
  }

  RoomInstanceList* list_ = nullptr;
  uint64_t version_ = 0;
  CInstance* const* first_ = nullptr;          // the view's first entry
  CInstance* const* entry_ = nullptr;          // the view's entry of the instance at hand
  CInstance* const* lookaheadFrom_ = nullptr;  // the first entry with kDrawLookahead before it, else past the last
  CInstance* at_ = nullptr;
  bool links_ = false;
};

void DrawParticlesAt(float* depth) {
  ParticleServices& particles = ParticleService();
  GR_Set3DDepth(std::min(*depth, kDepthCeiling));
  particles.ParticleSystem_DrawAtDepth(*depth);
  *depth = particles.ParticleSystem_NextDepthBelow(*depth);
}

// The frame of an image index past the common ones (see FrameOf).
[[gnu::noinline]] int32_t FrameOfAnyIndex(float index, bool down) {
  if (!(index >= -2147483648.0f && index < 2147483648.0f)) return INT32_MIN;
  const int32_t frame = int32_t(index);
  return down && float(frame) > index ? frame - 1 : frame;
}

// The frame of an image index, rounded down or toward zero; an index past 32 bits gives the lowest
// frame number, as the processor's own conversion does.
int32_t FrameOf(float index, bool down) {
  // An index from 0 up to below 2^31 (told by its bits at once: a negative index or a NaN has
  // higher ones), where both roundings are the conversion's.
  if (std::bit_cast<uint32_t>(index) < std::bit_cast<uint32_t>(2147483648.0f)) [[likely]]
    return int32_t(index);
  return FrameOfAnyIndex(index, down);
}

// The 3-D depth of something drawn at depth (taken by reference: read only while 3-D is on).
void Set3DDepth(TransformState& transforms, const float& depth) {
  if (transforms.mode3D)
    transforms.depth3D = GR_3DDepthFor(transforms, std::min(depth, kDepthCeiling));
  else
    transforms.depth3D = 0.0f;
}

// An instance drawn with its scales, angle, blend and alpha; out of the merge's loop, so that the
// loop reads these fields only as the bits its test needs.
[[gnu::noinline]] void DrawTransformed(const CInstance* instance, ResourceServices& resources) {
  resources.Sprite_Draw(instance->sprite_index, FrameOf(instance->image_index, false), instance->x, instance->y,
                        instance->image_xscale, instance->image_yscale, instance->image_angle, instance->image_blend,
                        instance->image_alpha);
}

// Whether an instance is drawn as its sprite is: scales and alpha of exactly 1, an angle of 0 and
// the white blend, tested on the bits at once (1.0f has a single pattern, and 0.0f two that differ
// only in the sign). The scales, angle and alpha lie side by side in the instance, so that they
// are read and compared as one 16-byte row where the processor has the instructions for it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"  // the instance has no virtual bases
constexpr size_t kScalesAt = offsetof(CInstance, image_xscale);
static_assert(offsetof(CInstance, image_yscale) == kScalesAt + 4 && offsetof(CInstance, image_angle) == kScalesAt + 8 &&
                  offsetof(CInstance, image_alpha) == kScalesAt + 12,
              "the instance's scales, angle and alpha are read as one row");
#pragma GCC diagnostic pop
bool DrawnAsIs(const CInstance* instance) {
  constexpr uint32_t kOne = 0x3F800000u;
#if defined(__SSE2__)
  const __m128i row =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(reinterpret_cast<const char*>(instance) + kScalesAt));
  const __m128i noSign = _mm_and_si128(row, _mm_setr_epi32(-1, -1, 0x7FFFFFFF, -1));
  const __m128i identity = _mm_setr_epi32(int32_t(kOne), int32_t(kOne), 0, int32_t(kOne));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(noSign, identity)) == 0xFFFF && instance->image_blend == 0xFFFFFFu;
#else
  return ((std::bit_cast<uint32_t>(instance->image_xscale) ^ kOne) |
          (std::bit_cast<uint32_t>(instance->image_yscale) ^ kOne) |
          (std::bit_cast<uint32_t>(instance->image_angle) << 1) | (instance->image_blend ^ 0xFFFFFFu) |
          (std::bit_cast<uint32_t>(instance->image_alpha) ^ kOne)) == 0;
#endif
}

// One instance of a merge that is to be drawn (see Drawable); kFloorFrame rounds a simple
// sprite's frame down instead of toward zero. Game code may run meanwhile: the instance's Draw
// event, or an event a sprite's drawing raises.
template <bool kFloorFrame>
[[gnu::always_inline]] inline void DrawDrawable(CInstance* instance, ResourceServices& resources,
                                                 TransformState& transforms) {
  Set3DDepth(transforms, instance->depth);
  if (instance->object && instance->object->ResolveEvent(kEventDraw, kDrawEventDraw).event) {
    Perform_Event_Self(instance, instance, kEventDraw, kDrawEventDraw);
    return;
  }
  if (instance->sprite_index < 0) return;
  GraphicsDrawInstance = instance;
  if (DrawnAsIs(instance))
    resources.Sprite_DrawSimple(instance->sprite_index, FrameOf(instance->image_index, kFloorFrame), instance->x,
                                instance->y);
  else
    DrawTransformed(instance, resources);
  GraphicsDrawInstance = nullptr;
}

void DrawBackgrounds(const CRoom& room, const ViewBounds& bounds, bool foregrounds) {
  ResourceServices& resources = ResourceService();
  for (const RoomBackground& slot : room.backgrounds) {
    int32_t w, h;
    if (!slot.visible || slot.foreground != foregrounds || !resources.Background_GetSize(slot.index, &w, &h))
      continue;
    resources.Background_DrawTiled(slot.index, slot.x, slot.y, slot.xscale, slot.yscale, slot.tileHorizontally,
                                   slot.tileVertically, float(bounds.left), float(bounds.top),
                                   float(bounds.right - bounds.left), float(bounds.bottom - bounds.top),
                                   uint32_t(slot.blend), slot.alpha);
  }
}

// What the tiles' side of the merge holds once no tile is left: a visible tile below every
// depth, so that the instances' turns compare with it as with a tile.
const RoomTile kNoTileLeft = [] {
  RoomTile tile;
  tile.depth = -std::numeric_limits<float>::infinity();
  return tile;
}();

// The tiles' side of the depth merge: the next visible tile in the room's sorted array. Game code
// run while an instance is drawn may change the tiles (delete, add, hide or move them): the room
// moves the walk back past each one deleted before it (the walk is registered with it), and the
// next tile is found again when the array changed or the one at hand was hidden.
class TileMerge {
 public:
  TileMerge(CRoom* room, const ViewBounds& bounds, ResourceServices& resources, TransformState& transforms)
      : room_(room),
        resources_(resources),
        transforms_(transforms),
        left_(float(bounds.left)),
        top_(float(bounds.top)),
        right_(float(bounds.right)),
        bottom_(float(bounds.bottom)) {
    room_->BeginTileWalk(&walk_);
    TakeArray();
    Find();
  }
  ~TileMerge() { room_->EndTileWalk(&walk_); }
  TileMerge(const TileMerge&) = delete;
  TileMerge& operator=(const TileMerge&) = delete;

  // The tile at hand; null once none is left.
  const RoomTile* At() const { return tile_ != &kNoTileLeft ? tile_ : nullptr; }
  // The tile at hand, or kNoTileLeft.
  const RoomTile& Next() const { return *tile_; }
  // Draws the tile at hand and those after it as long as each comes before an instance at
  // instanceDepth (NaN: none left) and, with particlesBefore, the particles at particleDepth.
  // Only a tile in the view calls out, so the walk's place is kept in a local between them; out of
  // the merge's function, where the run's bounds and depths find registers.
  [[gnu::noinline]] void DrawRun(float instanceDepth, bool particlesBefore, float particleDepth) {
    source_.background = -1;  // game code may have changed the backgrounds since the last run
    source_.known = false;
    undrawn_ = !GR_Batch_Submits();
    const RoomTile* tile = tile_;
    const RoomTile* end = tiles_ + count_;
    for (;;) {
      if (InView(*tile)) {
        walk_.next = int32_t(tile - tiles_) + 1;
        Draw(*tile);
        if (room_->TileArrayVersion() != array_) {
          TakeArray();
          end = tiles_ + count_;
        }
        tile = tiles_ + std::min(walk_.next, count_);
      } else {
        ++tile;
      }
      while (tile != end && !tile->visible) ++tile;
      if (tile == end) {
        EndCount();
        walk_.next = count_;
        tile_ = &kNoTileLeft;
        return;
      }
      if (tile->depth <= instanceDepth || (particlesBefore && particleDepth >= tile->depth)) break;
    }
    EndCount();
    walk_.next = int32_t(tile - tiles_);
    tile_ = tile;
  }
  // After an instance was drawn (and game code may have run).
  void Recheck() {
    if (room_->TileArrayVersion() == array_ && tile_->visible) [[likely]]
      return;
    TakeArray();
    Find();
  }

 private:
  void TakeArray() {
    array_ = room_->TileArrayVersion();
    count_ = room_->TileCount();
    tiles_ = count_ > 0 ? &room_->Tile(0) : nullptr;
  }
  void Find() {
    for (; walk_.next < count_; ++walk_.next)
      if (tiles_[walk_.next].visible) {
        tile_ = &tiles_[walk_.next];
        return;
      }
    tile_ = &kNoTileLeft;
  }
  // Whether a tile meets the view (its scaled rectangle, either way round).
  bool InView(const RoomTile& tile) const {
    const float x2 = tile.x + float(tile.width) * tile.xscale, y2 = tile.y + float(tile.height) * tile.yscale;
    // As min and max: a NaN corner is passed on as the comparisons of a swap would.
    return !(std::min(tile.x, x2) > right_ || std::min(tile.y, y2) > bottom_ || std::max(x2, tile.x) < left_ ||
             std::max(y2, tile.y) < top_);
  }
  void Draw(const RoomTile& tile) {
    Set3DDepth(transforms_, tile.depth);
    // As the background's own part draw does, from its source looked up once for the tiles of a
    // run that share it.
    if (tile.background != source_.background) {
      EndCount();
      source_.known = resources_.Background_Source(tile.background, &source_.entry, &source_.texture);
      source_.background = tile.background;
      // In an undrawn frame the parts of one page entry are only counted, and nothing else is
      // drawn until the source changes or the run ends: their quads are counted at once.
      if (undrawn_ && source_.known && source_.entry) {
        parts_.Begin(source_.entry);
        counting_ = true;
      }
    }
    if (counting_) {
      parts_.Add(float(tile.left), float(tile.top), float(tile.width), float(tile.height));
      return;
    }
    if (source_.known) {
      if (source_.entry)
        GR_TPE_DrawPart(source_.entry, float(tile.left), float(tile.top), float(tile.width), float(tile.height), tile.x,
                        tile.y, tile.xscale, tile.yscale, 0, uint32_t(tile.blend), tile.alpha);
      else
        GR_Texture_DrawPart(source_.texture, float(tile.left), float(tile.top), float(tile.width), float(tile.height),
                            tile.x, tile.y, tile.xscale, tile.yscale, 0, uint32_t(tile.blend), tile.alpha);
      return;
    }
    int32_t w, h;
    if (!resources_.Background_GetSize(tile.background, &w, &h)) return;
    resources_.Background_DrawPart(tile.background, float(tile.left), float(tile.top), float(tile.width),
                                   float(tile.height), tile.x, tile.y, tile.xscale, tile.yscale, uint32_t(tile.blend),
                                   tile.alpha);
  }

  void EndCount() {
    if (!counting_) return;
    parts_.End();
    counting_ = false;
  }

  CRoom* room_;
  ResourceServices& resources_;
  TransformState& transforms_;
  const float left_, top_, right_, bottom_;  // the view's bounds
  RoomTileWalk walk_;
  const RoomTile* tile_ = &kNoTileLeft;
  bool undrawn_ = false;   // the run's frame is not submitted
  bool counting_ = false;  // the parts of source_.entry are being counted
  GR_TPE_PartCount parts_;
  // The source of the last tile's background, within one run.
  struct {
    int32_t background = -1;
    bool known = false;
    TexturePageEntry* entry = nullptr;
    int32_t texture = -1;
  } source_;
  // The tile array as it was when the tile at hand was found: its version, first tile and count.
  uint64_t array_ = 0;
  const RoomTile* tiles_ = nullptr;
  int32_t count_ = 0;
};

// The merge's turns for the instance at hand and those after it, as long as each comes before the
// particles (at depth) and the tile at hand; after each draw the tiles are checked again. Returns
// the instance at hand after the run (null: none left).
template <bool kParticles>
[[gnu::noinline]] CInstance* DrawInstanceRun(DrawListWalk& walk, TileMerge& tiles, float depth,
                                             ResourceServices& resources, TransformState& transforms) {
  return walk.Run(
      [&](CInstance* instance) __attribute__((always_inline)) { DrawDrawable<true>(instance, resources, transforms); },
      [&](const CInstance* instance) __attribute__((always_inline)) {
        tiles.Recheck();
        if (!instance) return true;
        // With no tile left the tile is below every depth (and an instance's NaN depth ends the
        // run, to be drawn by the next).
        const RoomTile& tile = tiles.Next();
        if (kParticles && depth > instance->depth && depth >= tile.depth) return true;
        return !(instance->depth >= tile.depth);
      });
}

// The view's new position on one axis.
float Follow(float view0, float at, float border, float size, float roomSize, int32_t speed) {
  float view = view0;
  if (2 * border >= size) {
    view = at - size / 2;
  } else if (view0 > at - border) {
    view = at - border;
  } else if (at + border > view0 + size) {
    view = at + border - size;
  }
  if (view < 0) view = 0;
  if (view + size > roomSize) view = roomSize - size;
  if (speed >= 0) {
    const float limit = float(speed);
    if (view0 > view && view0 - view > limit) view = view0 - limit;
    if (view > view0 && view - view0 > limit) view = view0 + limit;
  }
  return view;
}

CInstance* Followed(int32_t object) {
  if (object < 0) return nullptr;
  if (object >= kFollowInstanceIds) {
    CInstance* instance = Instance_Lookup(object);
    return instance && instance->Live() ? instance : nullptr;
  }
  CObject* o = Object_Lookup(object);
  if (!o) return nullptr;
  for (auto* node = o->instancesRecursive.Head(); node; node = node->next)
    if (node->item->Live()) return node->item;
  return nullptr;
}

// Keeps the application surface as its settings ask, before anything is drawn.
void AppSurfaceUpkeep(int W, int H) {
  AppSurfaceState& app = AppSurface();
  if (app.enabled) {
    if (!app.inUse) app.width = app.savedWidth, app.height = app.savedHeight;
    if (app.id < 0 || !GR_Surface_Exists(app.id)) {
      // Surface creation answers the application surface's size through its id: the new id is
      // not known until it is made, so the size is set again below.
      const int width = app.width, height = app.height;
      app.id = GR_Surface_Create(width, height, -1);
      if (app.id >= 0) app.width = width, app.height = height;
      MainWindow().requestedWidth = width;
      MainWindow().requestedHeight = height;
    }
    if (app.resizePending) {
      app.resizePending = false;
      GR_Surface_Resize(app.id, app.pendingWidth, app.pendingHeight);
      app.width = app.pendingWidth, app.height = app.pendingHeight;
    }
  } else {
    app.width = W, app.height = H;
    if (GR_Surface_Exists(app.id)) GR_Surface_Free(app.id, true);
    app.id = kNoAppSurface;
  }
  app.inUse = app.enabled;
}

// The views, each into its port of the application surface or into its own surface.
void DrawViews(CRoom* room) {
  if (room->clearWithWindowColour) GR_Draw_Clear(Display().windowColour & 0xFFFFFF);
  for (int v = 0; v < kRoomViewCount; ++v) {
    g_view.viewCurrent = v;
    const RoomView& view = room->views[size_t(v)];
    if (!view.visible) continue;
    const float keptX = g_view.portScaleX, keptY = g_view.portScaleY;
    g_view.viewTarget = nullptr;
    const SurfaceRecord* surface = view.surfaceId != -1 ? GR_Surface_Get(view.surfaceId) : nullptr;
    bool intoSurface = false;
    if (surface) {
      GR_Batch_Flush();
      const int width = surface->width, height = surface->height;
      GRTexture* texture = GR_Texture_GetObject(surface->texture);
      intoSurface = GR_Surface_SetTarget(0, view.surfaceId);
      if (intoSurface) {
        g_view.viewTarget = texture;
        GR_SetViewport(0, 0, width, height);
      }
    }
    if (!intoSurface)
      GR_SetViewport(int(float(view.xport) * g_view.portScaleX), int(float(view.yport) * g_view.portScaleY),
                     int(float(view.wport) * g_view.portScaleX), int(float(view.hport) * g_view.portScaleY));
    GR_SetViewProjection(view.xview, view.yview, view.wview, view.hview, view.angle);
    GR_DrawView(CurrentViewBounds());
    if (intoSurface) {
      g_view.viewTarget = nullptr;
      GR_Surface_ResetTarget();
    }
    g_view.portScaleX = keptX, g_view.portScaleY = keptY;
  }
  GR_Batch_Flush();
}

// The cursor sprite at the mouse, in window pixels.
void DrawCursor(int W, int H) {
  SpriteInfo info;
  const int32_t cursor = GameState().cursorSprite;
  if (cursor < 0 || !ResourceService().Sprite_GetInfo(cursor, &info)) return;
  Matrix view;
  Matrix_BuildTranslation(&view, -float(W) / 2, -float(H) / 2, 16000.0f);
  GR_SetMatrix(kMatrixView, view);
  const bool gameProjection = Transforms().gameProjection;
  Transforms().gameProjection = true;
  ResourceService().Sprite_Draw(cursor, int32_t(GameState().cursorImage), float(MainWindow().mouseX),
                                float(MainWindow().mouseY), 1, 1, 0, 0xFFFFFF, 1);
  Transforms().gameProjection = gameProjection;
}

}  // namespace

ViewDrawState& ViewDraw() { return g_view; }

void GR_ScreenDrawing_Reset() {
  g_view = ViewDrawState{};
  g_passAnswers = PassAnswers{};
  GraphicsDrawInstance = nullptr;
}

void GR_DrawScreen() {
  const ProfileScope section(kProfileEngine, kProfDrawRoom);
  const GraphicsDeviceState& device = GR_DeviceState();
  const int W = device.backBufferWidth, H = device.backBufferHeight;
  AppSurfaceUpkeep(W, H);
  const AppSurfaceState& app = AppSurface();
  CRoom* room = Room_GetCurrent();
  if (!room) return;

  GR_SetViewport(0, 0, W, H);
  GR_SetViewProjection(0, 0, float(W), float(H), 0);
  g_view.portScaleX = g_view.portScaleY = 1.0f;
  const ViewBounds window{0, 0, W, H};
  const bool clearWanted = room->clearDisplay && app.inUse;
  const bool clearLater = clearWanted && !GR_PerformDrawEventWithClear(window, kEventDraw, kDrawEventPre, clearWanted);
  // A surface that could not be made is not set, and so not reset either: the room goes
  // straight to the window this frame.
  const bool intoApp = app.inUse && GR_Surface_SetTarget(0, app.id);

  GR_UpdateViews();
  room->SortTiles();
  g_view.viewTarget = nullptr;
  if (room->viewsEnabled) {
    DrawViews(room);
  } else {
    g_view.viewCurrent = 0;
    GR_Batch_Flush();
    GR_SetViewport(0, 0, app.width, app.height);
    GR_SetViewProjection(0, 0, float(room->width), float(room->height), 0);
    GR_DrawView(CurrentViewBounds());
  }
  if (intoApp) GR_Surface_ResetTarget();

  TransformState& transforms = Transforms();
  const bool mode3D = transforms.mode3D;
  transforms.mode3D = false;
  GR_SetViewport(0, 0, W, H);
  GR_SetViewProjection(0, 0, float(W), float(H), 0);
  const float scaleX = g_view.portScaleX, scaleY = g_view.portScaleY;
  g_view.portScaleX = g_view.portScaleY = 1.0f;
  if (clearLater) GR_Draw_Clear(Display().windowColour & 0xFFFFFF);
  GR_PerformDrawEvent(window, kEventDraw, kDrawEventPost);

  if (GR_Surface_StackEntries() != 0) {
    ShowError("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
    return;
  }
  g_view.portScaleX = scaleX, g_view.portScaleY = scaleY;
  if (app.drawToWindow && app.inUse) GR_AppSurface_DrawToWindow(app.id, 0, 0, W, H, device.keepAspect, true);

  transforms.mode3D = mode3D;
  GR_Set3DMode(false);
  GR_Set3DDepth(0);
  const bool perspective = GR_RenderSettings().perspective;

  DrawingGUI = true;
  GR_GUI_SetProjection();
  const ViewBounds gui = CurrentViewBounds();
  GR_PerformDrawEvent(gui, kEventDraw, kDrawEventGUIBegin);
  GR_PerformDrawEvent(gui, kEventDraw, kDrawEventGUI);
  GR_PerformDrawEvent(gui, kEventDraw, kDrawEventGUIEnd);
  DrawingGUI = false;

  DrawCursor(W, H);
  GR_Set3DMode(mode3D);
  GR_RenderSettings().perspective = perspective;
  g_view.viewCurrent = 0;
}

void GR_DrawView(const ViewBounds& bounds) {
  const ProfileScope section(kProfileEngine, kProfDrawTheRoom);
  CRoom* room = Room_GetCurrent();
  if (!room) return;
  SetBounds(bounds);
  const bool showColour = room->showColour;
  if (Transforms().mode3D || showColour)
    GR_Clear(0xFF000000u | uint32_t(room->colour), 1.0f, 0, showColour ? 7 : 6);
  GR_PerformDrawEvent(bounds, kEventDraw, kDrawEventBegin);

  GR_Set3DDepth(12000.0f);
  DrawBackgrounds(*room, bounds, false);
  const float particles = ParticleService().ParticleSystem_HighestDepth();
  if (room->TileCount() > 0)
    GR_DrawByDepth(bounds);
  else if (room->active.count > 0 && particles > -1e9f)
    GR_DrawInstancesAndParticles();
  else if (room->active.count > 0)
    GR_DrawInstances();
  else
    GR_DrawByDepth(bounds);
  GR_Set3DDepth(-12000.0f);
  DrawBackgrounds(*room, bounds, true);
  GR_Set3DDepth(-13000.0f);
  GR_PerformDrawEvent(bounds, kEventDraw, kDrawEventEnd);
}

void GR_DrawInstances() {
  ResourceServices& resources = ResourceService();
  TransformState& transforms = Transforms();
  DrawListWalk walk(Room_GetCurrent());
  if (walk.SkipHidden())
    walk.Run([&](CInstance* instance)
                 __attribute__((always_inline)) { DrawDrawable<false>(instance, resources, transforms); },
             [](const CInstance* instance) { return !instance; });
}

void GR_DrawInstancesAndParticles() {
  ResourceServices& resources = ResourceService();
  TransformState& transforms = Transforms();
  float depth = ParticleService().ParticleSystem_HighestDepth();
  DrawListWalk walk(Room_GetCurrent());
  const auto draw = [&](CInstance* instance)
                        __attribute__((always_inline)) { DrawDrawable<true>(instance, resources, transforms); };
  CInstance* instance = walk.SkipHidden();
  for (;;) {
    if (depth > kNoParticles && (!instance || depth > instance->depth)) {
      DrawParticlesAt(&depth);
      instance = walk.SkipHidden();
    } else if (!instance) {
      return;
    } else if (depth > kNoParticles) {
      instance = walk.Run(draw, [&](const CInstance* at) { return !at || depth > at->depth; });
    } else {
      walk.Run(draw, [](const CInstance* at) { return !at; });
      return;
    }
  }
}

void GR_DrawByDepth(const ViewBounds& bounds) {
  CRoom* room = Room_GetCurrent();
  if (!room) return;
  ResourceServices& resources = ResourceService();
  TransformState& transforms = Transforms();
  DrawListWalk walk(room);
  float depth = ParticleService().ParticleSystem_HighestDepth();
  {
    TileMerge tiles(room, bounds, resources, transforms);
    CInstance* instance = walk.SkipHidden();
    for (;;) {
      const RoomTile* tile = tiles.At();
      const bool particlesBefore = depth > kNoParticles && (!instance || depth > instance->depth);
      if (particlesBefore && (!tile || depth >= tile->depth)) {
        DrawParticlesAt(&depth);
      } else if (instance && (!tile || tile->depth <= instance->depth)) {
        // Without particles left the run has no depth of theirs to compare.
        instance = depth > kNoParticles ? DrawInstanceRun<true>(walk, tiles, depth, resources, transforms)
                                        : DrawInstanceRun<false>(walk, tiles, depth, resources, transforms);
      } else if (tile) {
        tiles.DrawRun(instance ? instance->depth : std::nanf(""), particlesBefore, depth);
      } else {
        break;
      }
    }
  }
  GR_Batch_Flush();
}

namespace {

// Whether any object answers a draw event (see PassAnswers).
bool AnyObjectAnswers(int32_t type, int32_t sub) {
  if (type != kEventDraw || uint32_t(sub) > uint32_t(kDrawEventPost)) return true;
  if (g_passAnswers.generation[sub] != Object_Generation()) {
    g_passAnswers.generation[sub] = Object_Generation();
    g_passAnswers.any[sub] = false;
    for (CObject* object : object_table::byIndex)
      if (object && object->ResolveEvent(type, sub).event) {
        g_passAnswers.any[sub] = true;
        break;
      }
  }
  return g_passAnswers.any[sub];
}

}  // namespace

bool GR_PerformDrawEventWithClear(const ViewBounds& bounds, int32_t type, int32_t sub, bool clearFirst) {
  SetBounds(bounds);
  bool cleared = false;
  if (!AnyObjectAnswers(type, sub)) return cleared;
  for (CInstance* instance = FirstToDraw(Room_GetCurrent()); instance;) {
    CInstance* next = instance->prev_instance;
    if (Drawable(instance) && instance->object && instance->object->ResolveEvent(type, sub).event) {
      if (clearFirst && !cleared) {
        GR_Draw_Clear(Display().windowColour & 0xFFFFFF);
        cleared = true;
      }
      Perform_Event_Self(instance, instance, type, sub);
    }
    instance = next;
  }
  return cleared;
}

void GR_PerformDrawEvent(const ViewBounds& bounds, int32_t type, int32_t sub) {
  GR_PerformDrawEventWithClear(bounds, type, sub, false);
}

void GR_UpdateViews() {
  CRoom* room = Room_GetCurrent();
  if (!room) return;
  if (!room->viewsEnabled) {
    for (int v = 0; v < kRoomViewCount; ++v) GR_Window_ClearViewRect(v);
    return;
  }
  for (RoomView& view : room->views) {
    if (!view.visible) continue;
    CInstance* instance = Followed(view.object);
    if (!instance) continue;
    if (instance->bbox_dirty) instance->ComputeBoundingBox();
    const float fx = std::floor(instance->x), fy = std::floor(instance->y);
    view.xview = Follow(view.xview, fx, float(view.hborder), view.wview, float(room->width), view.hspeed);
    view.yview = Follow(view.yview, fy, float(view.vborder), view.hview, float(room->height), view.vspeed);
  }
  float left = 999999, top = 999999, right = -999999, bottom = -999999;
  for (int v = 0; v < kRoomViewCount; ++v) {
    GR_Window_ClearViewRect(v);
    const RoomView& view = room->views[size_t(v)];
    if (!view.visible) continue;
    GR_Window_SetViewRect(v, float(view.xport), float(view.yport), float(view.wport), float(view.hport), view.xview,
                          view.yview, view.wview, view.hview, view.angle, view.surfaceId);
    left = std::min(left, float(view.xport));
    top = std::min(top, float(view.yport));
    right = std::max(right, float(view.xport + view.wport));
    bottom = std::max(bottom, float(view.yport + view.hport));
  }
  g_view.portScaleX = float(AppSurface().width) / (right - left);
  g_view.portScaleY = float(AppSurface().height) / (bottom - top);
}

void GR_AppSurface_DrawToWindow(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect,
                                bool restoreStates) {
  GR_Batch_Flush();
  if (!GR_Texture_GetObject(GR_Surface_GetTexture(AppSurface().id))) return;
  const float sw = float(GR_Surface_GetWidth(id)), sh = float(GR_Surface_GetHeight(id));
  if (restoreStates) {
    for (const int state : {RS_Culling, RS_DepthTest, RS_Lighting, RS_Fog, RS_AlphaBlend, RS_AlphaTest,
                            RS_StencilTest})
      GR_D3D_SetRenderState(state, 0);
  }
  const float w = float(width), h = float(height);
  float left = 0, top = 0, right = w, bottom = h;
  if (keepAspect) {
    const float a = sw / sh;
    if (h > w / a) {
      const float tall = (sh / sw) * w;
      top = (h - tall) / 2;
      bottom = top + tall;
    } else if (w / a > h) {
      const float wide = h * a;
      left = (w - wide) / 2;
      right = left + wide;
    }
  }
  GR_Surface_DrawStretched(id, float(x) + left, float(y) + top, right - left, bottom - top, 0xFFFFFF, 1);
  GR_Batch_Flush();
  if (restoreStates) RenderStates().ApplyAll();
}

void GR_Window_FitToRoom() {
  CRoom* room = Room_GetCurrent();
  if (!room) return;
  int w = 8, h = 8;
  if (room->viewsEnabled) {
    for (const RoomView& view : room->views) {
      if (!view.visible) continue;
      w = std::max(w, view.xport + view.wport);
      h = std::max(h, view.yport + view.hport);
    }
  } else {
    w = room->width, h = room->height;
  }
  int screenW = w, screenH = h;
  GR_Display_GetSize(&screenW, &screenH);
  w = std::min(w, screenW);
  h = std::min(h, screenH);
  if (w != MainWindow().requestedWidth || h != MainWindow().requestedHeight) GR_SetScreenSize(w, h);
}

void GR_AppSurface_Enable(bool on) {
  AppSurfaceState& app = AppSurface();
  if (app.enabled) app.savedWidth = app.width, app.savedHeight = app.height;
  app.enabled = on;
}

void GR_AppSurface_DrawEnable(bool on) { AppSurface().drawToWindow = on; }
bool GR_AppSurface_IsEnabled() { return AppSurface().enabled; }

void GR_AppSurface_RequestResize(int32_t width, int32_t height) {
  AppSurfaceState& app = AppSurface();
  app.resizePending = true;
  app.pendingWidth = width, app.pendingHeight = height;
}
