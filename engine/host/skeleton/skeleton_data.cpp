// The skeleton JSON reader (over json-c) and the lookups of the shared data.
#include "engine/host/skeleton/skeleton_data.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/host/skeleton/animation.h"

namespace skel {

namespace {

// Turns skeleton JSON into a SkeletonData, and fills in the corner offsets and texture coordinates
// of its attachments. SkeletonJson_Read checks the size, parses the whole text with json-c and
// hands the tree to a JsonReader. That reads bones, slots, skins and animations in this order,
// because the later parts look up names from the earlier ones. Bone, slot and region names become
// indexes or pointers on the way. An error is latched in ok_ and the half-built data is dropped,
// so the caller gets either complete data or null with a reason.
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// One read: the first error wins and stops it; every count is checked before it allocates.
class JsonReader {
 public:
  JsonReader(const Atlas& atlas, std::string* error) : atlas_(atlas), error_(error) {}

  std::unique_ptr<SkeletonData> Read(json_object* root);

 private:
  // Returns false so that a caller can fail and leave in one statement. Later calls keep the first
  // reason, which lets a caller add a general message such as "has no name" after a more exact one
  // was already recorded.
  bool Fail(const std::string& why) {
    if (ok_) *error_ = why;
    ok_ = false;
    return false;
  }
  // Gives null alike for an absent key, for a JSON null (json-c hands that out as a null pointer)
  // and for an o that is not an object. A bone list holding the number 5 thus ends as "bone 0 has
  // no name".
  json_object* Member(json_object* o, const char* key) {
    json_object* v = nullptr;
    return o && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v) ? v : nullptr;
  }
  // A number member (fallback when absent); a member of another kind or out of bounds fails.
  float Number(json_object* o, const char* key, float fallback, const std::string& what) {
    json_object* v = Member(o, key);
    if (!v || json_object_is_type(v, json_type_null)) return fallback;
    if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int)) {
      Fail(what + " \"" + key + "\" is not a number");
      return fallback;
    }
    // A failed check still returns a number, so code that uses the result for more than storing it
    // must look at ok_ first.
    return CheckedNumber(json_object_get_double(v), what + " \"" + key + "\"");
  }
  float CheckedNumber(double d, const std::string& what) {
    // The finite test is needed beside the bound: NaN compares false with everything and would
    // pass the second test alone. Both run on the double, before it is narrowed to float.
    if (!std::isfinite(d) || std::fabs(d) > kMaxMagnitude) {
      Fail(what + " is not a finite number within " + std::to_string(int64_t(kMaxMagnitude)));
      return 0;
    }
    return float(d);
  }
  // Unlike Number, a member of another kind is not an error here: it quietly gives the fallback.
  bool Bool(json_object* o, const char* key, bool fallback) {
    json_object* v = Member(o, key);
    return v && json_object_is_type(v, json_type_boolean) ? json_object_get_boolean(v) != 0 : fallback;
  }
  // A string member into *out; false when absent. A string too long or with a zero byte fails.
  bool String(json_object* o, const char* key, std::string* out, const std::string& what) {
    // False means either absent or failed, and only ok_ tells the two apart. *out is left
    // untouched in both cases, so a caller may put a default in it beforehand.
    json_object* v = Member(o, key);
    if (!v || json_object_is_type(v, json_type_null)) return false;
    if (!json_object_is_type(v, json_type_string)) return Fail(what + " \"" + key + "\" is not a string");
    return Text(v, out, what + " \"" + key + "\"");
  }
  bool Text(json_object* v, std::string* out, const std::string& what) {
    const char* s = json_object_get_string(v);
    const size_t n = size_t(json_object_get_string_len(v));
    if (n > kMaxNameBytes) return Fail(what + " is longer than " + std::to_string(kMaxNameBytes) + " bytes");
    if (std::strlen(s) != n) return Fail(what + " holds a zero byte");
    out->assign(s, n);
    return true;
  }
  // For the keys of JSON objects, which arrive as plain C strings and so do not pass through Text;
  // the same length limit is applied to them here.
  bool Name(const char* key, std::string* out, const std::string& what) {
    const size_t n = std::strlen(key);
    if (n > kMaxNameBytes) return Fail(what + " is longer than " + std::to_string(kMaxNameBytes) + " bytes");
    out->assign(key, n);
    return true;
  }
  // An array member of at most max elements (null when absent; a member of another kind fails).
  json_object* Array(json_object* o, const char* key, size_t max, const std::string& what) {
    json_object* v = Member(o, key);
    if (!v) return nullptr;
    if (!json_object_is_type(v, json_type_array)) {
      Fail(what + " \"" + key + "\" is not a list");
      return nullptr;
    }
    // Checked before the caller reserves room, so the length of a list cannot ask for more memory
    // than its limit allows.
    if (json_object_array_length(v) > max) {
      Fail(what + " \"" + key + "\" holds more than " + std::to_string(max) + " entries");
      return nullptr;
    }
    return v;
  }
  json_object* Object(json_object* o, const char* key, const std::string& what) {
    json_object* v = Member(o, key);
    if (!v) return nullptr;
    if (!json_object_is_type(v, json_type_object)) {
      Fail(what + " \"" + key + "\" is not an object");
      return nullptr;
    }
    return v;
  }
  // Appends to *out without clearing it, so callers pass an empty vector. A null in the list fails
  // too, since it is of neither number type.
  bool Floats(json_object* array, std::vector<float>* out, const std::string& what) {
    const size_t n = json_object_array_length(array);
    out->reserve(n);
    for (size_t i = 0; i < n && ok_; ++i) {
      json_object* v = json_object_array_get_idx(array, i);
      if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int))
        return Fail(what + " holds something that is not a number");
      out->push_back(CheckedNumber(json_object_get_double(v), what + " entry"));
    }
    return ok_;
  }
  // "rrggbbaa" into four 0..1 values.
  bool Colour(json_object* o, const char* key, float rgba[4], const std::string& what) {
    std::string text;
    // An absent colour is no error: rgba keeps the default the caller put in it.
    if (!String(o, key, &text, what)) return ok_;
    // This test must come before the conversion, because std::stoi throws on text that does not
    // start with a digit of its base. "80ff0040" gives 128/255, 1, 0 and 64/255, about 0.502, 1, 0
    // and 0.251.
    if (text.size() != 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return Fail(what + " \"" + key + "\" is not a colour of 8 hexadecimal digits");
    for (int k = 0; k < 4; ++k) rgba[k] = float(std::stoi(text.substr(size_t(2 * k), 2), nullptr, 16)) / 255.0f;
    return true;
  }
  // The count runs over all timelines of all animations in one read, not per list, and is raised
  // before the keys of a list are read.
  bool CountKeyframes(size_t n) {
    keyframes_ += n;
    if (keyframes_ > kMaxKeyframes) return Fail("the animations hold more than " + std::to_string(kMaxKeyframes) + " keys");
    return true;
  }

  bool ReadBones(json_object* root, SkeletonData* d);
  bool ReadSlots(json_object* root, SkeletonData* d);
  bool ReadSkins(json_object* root, SkeletonData* d);
  std::unique_ptr<Attachment> ReadAttachment(json_object* o, const std::string& name, const SkeletonData& d,
                                             const std::string& what);
  bool ReadMesh(json_object* o, MeshAttachment* m, const SkeletonData& d, const std::string& what);
  bool ReadAnimation(json_object* o, const std::string& name, SkeletonData* d);
  bool ReadCurve(json_object* key, Curve* curve, const std::string& what);
  // Reads the keys' times, in order; calls each(key object, time) for every key.
  template <typename Each>
  bool ReadKeys(json_object* keys, const std::string& what, float* duration, Each each);

  // Region and mesh attachments keep pointers to this atlas's regions, so the atlas must outlive
  // the data that is read.
  const Atlas& atlas_;
  std::string* error_;
  // Once false it stays false for the rest of the read. Loops test it, since helpers such as
  // Number only record an error and carry on.
  bool ok_ = true;
  // Counted over all skins together.
  size_t attachments_ = 0;
  size_t keyframes_ = 0;
};

std::unique_ptr<SkeletonData> JsonReader::Read(json_object* root) {
  if (!json_object_is_type(root, json_type_object)) {
    Fail("the skeleton is not a JSON object");
    return nullptr;
  }
  auto d = std::make_unique<SkeletonData>();
  if (json_object* s = Object(root, "skeleton", "the skeleton's")) {
    d->width = Number(s, "width", 0, "the skeleton's");
    d->height = Number(s, "height", 0, "the skeleton's");
  }
  // The order matters: slots look up bones, skins look up slots, and skinned meshes check their
  // bone indexes against the finished bone list.
  if (!ok_ || !ReadBones(root, d.get()) || !ReadSlots(root, d.get()) || !ReadSkins(root, d.get())) return nullptr;
  if (json_object* animations = Object(root, "animations", "the skeleton's")) {
    if (size_t(json_object_object_length(animations)) > kMaxAnimations) {
      Fail("more than " + std::to_string(kMaxAnimations) + " animations");
      return nullptr;
    }
    json_object_object_foreach(animations, key, value) {
      std::string name;
      if (!Name(key, &name, "an animation's name") || !ReadAnimation(value, name, d.get())) return nullptr;
    }
  }
  // Catches errors that were only recorded, such as an "animations" member that is not an object,
  // for which Object returns null as if it were absent.
  return ok_ ? std::move(d) : nullptr;
}

// The first bone is the root and each later one must name a parent. UpdateWorldTransform relies on
// the resulting order, with parents ahead of their children.
bool JsonReader::ReadBones(json_object* root, SkeletonData* d) {
  json_object* bones = Array(root, "bones", kMaxBones, "the skeleton's");
  if (!ok_) return false;
  if (!bones || json_object_array_length(bones) == 0) return Fail("the skeleton has no bones");
  const size_t n = json_object_array_length(bones);
  d->bones.reserve(n);
  for (size_t i = 0; i < n && ok_; ++i) {
    json_object* b = json_object_array_get_idx(bones, i);
    const std::string what = "bone " + std::to_string(i);
    BoneData bone;
    if (!String(b, "name", &bone.name, what)) return Fail(what + " has no name");
    std::string parent;
    if (String(b, "parent", &parent, what)) {
      // d->bones holds only the bones read so far, so a parent that comes later, or the bone
      // itself, is not found. For the same reason a parent named by the first bone fails.
      bone.parent = d->FindBone(parent);
      if (bone.parent < 0) return Fail(what + " names a parent \"" + parent + "\" that comes before no bone of that name");
    } else if (i > 0 && ok_) {
      return Fail(what + " has no parent: only the first bone is the root");
    }
    bone.length = Number(b, "length", 0, what);
    bone.x = Number(b, "x", 0, what);
    bone.y = Number(b, "y", 0, what);
    bone.rotation = Number(b, "rotation", 0, what);
    // Scales fall back to 1 and not 0, which would collapse the bone and the children that inherit
    // its scale.
    bone.scaleX = Number(b, "scaleX", 1, what);
    bone.scaleY = Number(b, "scaleY", 1, what);
    bone.inheritScale = Bool(b, "inheritScale", true);
    bone.inheritRotation = Bool(b, "inheritRotation", true);
    d->bones.push_back(std::move(bone));
  }
  return ok_;
}

bool JsonReader::ReadSlots(json_object* root, SkeletonData* d) {
  json_object* slots = Array(root, "slots", kMaxSlots, "the skeleton's");
  if (!ok_) return false;
  // A skeleton without slots is accepted, unlike one without bones.
  const size_t n = slots ? json_object_array_length(slots) : 0;
  d->slots.reserve(n);
  for (size_t i = 0; i < n && ok_; ++i) {
    json_object* s = json_object_array_get_idx(slots, i);
    const std::string what = "slot " + std::to_string(i);
    SlotData slot;
    if (!String(s, "name", &slot.name, what)) return Fail(what + " has no name");
    std::string bone;
    if (!String(s, "bone", &bone, what)) return Fail(what + " names no bone");
    slot.bone = d->FindBone(bone);
    if (slot.bone < 0) return Fail(what + " names a bone \"" + bone + "\" the skeleton lacks");
    float rgba[4] = {1, 1, 1, 1};
    // The result can be ignored: a bad colour clears ok_, which ends the loop and makes the method
    // return false.
    Colour(s, "color", rgba, what);
    slot.r = rgba[0], slot.g = rgba[1], slot.b = rgba[2], slot.a = rgba[3];
    // An absent or null attachment means the slot starts empty, and SetSlotsToSetupPose then gives
    // it a null attachment.
    slot.hasAttachment = String(s, "attachment", &slot.attachmentName, what);
    d->slots.push_back(std::move(slot));
  }
  return ok_;
}

// Skins nest three deep: skin name, slot name, attachment name. Entries store the slot's index, so
// the slots must already be read and must keep their order afterwards.
bool JsonReader::ReadSkins(json_object* root, SkeletonData* d) {
  json_object* skins = Object(root, "skins", "the skeleton's");
  if (!ok_ || !skins) return ok_;
  if (size_t(json_object_object_length(skins)) > kMaxSkins)
    return Fail("more than " + std::to_string(kMaxSkins) + " skins");
  json_object_object_foreach(skins, skinName, skinObject) {
    auto skin = std::make_unique<Skin>();
    if (!Name(skinName, &skin->name, "a skin's name")) return false;
    if (!json_object_is_type(skinObject, json_type_object)) return Fail("skin \"" + skin->name + "\" is not an object");
    json_object_object_foreach(skinObject, slotName, slotObject) {
      const int32_t slot = d->FindSlot(slotName);
      if (slot < 0) return Fail("skin \"" + skin->name + "\" names a slot \"" + std::string(slotName) + "\" the skeleton lacks");
      if (!json_object_is_type(slotObject, json_type_object))
        return Fail("skin \"" + skin->name + "\" slot \"" + slotName + "\" is not an object");
      json_object_object_foreach(slotObject, attachmentName, attachmentObject) {
        std::string name;
        if (!Name(attachmentName, &name, "an attachment's name")) return false;
        // The limit is tested before the attachment is read, so one past it is never built.
        if (++attachments_ > kMaxAttachments)
          return Fail("the skins hold more than " + std::to_string(kMaxAttachments) + " attachments");
        const std::string what = "attachment \"" + name + "\" of skin \"" + skin->name + "\"";
        std::unique_ptr<Attachment> a = ReadAttachment(attachmentObject, name, *d, what);
        if (!a) return false;
        skin->entries.push_back({slot, name, std::move(a)});
      }
    }
    // The pointer stays good after the move below: moving a unique_ptr leaves the Skin where it
    // is, and so does growth of the skins vector.
    if (skin->name == "default") d->defaultSkin = skin.get();
    d->skins.push_back(std::move(skin));
  }
  return ok_;
}

// Returns null only after an error was recorded, so ReadSkins can stop on null without a message
// of its own.
std::unique_ptr<Attachment> JsonReader::ReadAttachment(json_object* o, const std::string& name, const SkeletonData& d,
                                                       const std::string& what) {
  if (!json_object_is_type(o, json_type_object)) {
    Fail(what + " is not an object");
    return nullptr;
  }
  std::string type = "region";
  String(o, "type", &type, what);
  std::string path = name;
  // The region is looked up by "path", else by "name", else by the attachment's key. With key
  // "head", name "img/head" and no path, the atlas is asked for "img/head", while the skin still
  // lists the attachment as "head".
  if (!String(o, "path", &path, what)) String(o, "name", &path, what);
  if (!ok_) return nullptr;
  // A lambda, so that the lookup happens only for the types that draw from the atlas; a bounding
  // box needs no region.
  auto region = [&]() -> const AtlasRegion* {
    const AtlasRegion* r = atlas_.FindRegion(path);
    if (!r) Fail(what + " takes a region \"" + path + "\" the atlas lacks");
    return r;
  };
  if (type == "region") {
    auto r = std::make_unique<RegionAttachment>();
    r->name = name;
    r->path = path;
    r->x = Number(o, "x", 0, what);
    r->y = Number(o, "y", 0, what);
    r->scaleX = Number(o, "scaleX", 1, what);
    r->scaleY = Number(o, "scaleY", 1, what);
    r->rotation = Number(o, "rotation", 0, what);
    r->width = Number(o, "width", 32, what);
    r->height = Number(o, "height", 32, what);
    r->region = region();
    // Must stand before the next line: on a missing region the pointer is null and is dereferenced
    // there.
    if (!ok_) return nullptr;
    r->SetUVs(r->region->u, r->region->v, r->region->u2, r->region->v2, r->region->rotate);
    // Last, since the corners are worked out from the position, scale, rotation and size set
    // above.
    r->UpdateOffset();
    return r;
  }
  if (type == "boundingbox") {
    auto b = std::make_unique<BoundingBoxAttachment>();
    b->name = name;
    json_object* v = Array(o, "vertices", 2 * kMaxMeshVertices, what);
    if (!ok_ || !v || !Floats(v, &b->vertices, what + " vertices")) {
      // Array gives null both for an absent list and for a bad one; only the absent one still
      // needs its message.
      if (ok_) Fail(what + " has no vertices");
      return nullptr;
    }
    // Six numbers are three corners, the fewest that enclose an area.
    if (b->vertices.size() % 2 != 0 || b->vertices.size() < 6) {
      Fail(what + " does not hold a polygon of x, y pairs");
      return nullptr;
    }
    return b;
  }
  if (type == "mesh" || type == "skinnedmesh") {
    // Both mesh types share one class, and kind tells ReadMesh and Attachment_ComputeWorldVertices
    // which vertex layout is in use.
    auto m = std::make_unique<MeshAttachment>(type == "mesh" ? AttachmentKind::Mesh : AttachmentKind::SkinnedMesh);
    m->name = name;
    m->path = path;
    m->region = region();
    if (!ok_ || !ReadMesh(o, m.get(), d, what)) return nullptr;
    // Needs both the region and the regionUVs that ReadMesh has just filled.
    m->UpdateUVs();
    return m;
  }
  Fail(what + " is of an unknown type \"" + type + "\"");
  return nullptr;
}

bool JsonReader::ReadMesh(json_object* o, MeshAttachment* m, const SkeletonData& d, const std::string& what) {
  json_object* uvs = Array(o, "uvs", 2 * kMaxMeshVertices, what);
  json_object* triangles = Array(o, "triangles", kMaxMeshTriangleIndices, what);
  // The bound is sized for the skinned layout, with one count and up to kMaxBoneWeights groups of
  // four numbers per vertex. A plain mesh is held to exactly two numbers per vertex further down.
  json_object* vertices = Array(o, "vertices", 2 * kMaxMeshVertices * (1 + 4 * kMaxBoneWeights), what);
  if (!ok_) return false;
  if (!uvs || !triangles || !vertices) return Fail(what + " lacks its uvs, triangles or vertices");
  if (!Floats(uvs, &m->regionUVs, what + " uvs")) return false;
  if (m->regionUVs.size() % 2 != 0) return Fail(what + " uvs are not x, y pairs");
  const size_t vertexCount = m->VertexCount();
  const size_t t = json_object_array_length(triangles);
  m->triangles.reserve(t);
  for (size_t i = 0; i < t; ++i) {
    json_object* v = json_object_array_get_idx(triangles, i);
    // An index written as 1.0 is refused too, because json-c reads it as a double.
    if (!json_object_is_type(v, json_type_int)) return Fail(what + " triangles hold something that is not a whole number");
    // Read as 64 bits so that a value beyond int32_t is seen and turned into -1 instead of being
    // cut to some other index.
    const int64_t index = json_object_get_int64(v);
    // An index past the vertices is kept: the triangle naming it is not drawn.
    m->triangles.push_back(index < 0 || index > INT32_MAX ? -1 : int32_t(index));
  }
  std::vector<float> values;
  if (!Floats(vertices, &values, what + " vertices")) return false;
  if (m->kind == AttachmentKind::Mesh) {
    if (values.size() != 2 * vertexCount) return Fail(what + " has not one x, y pair per uv pair");
    m->vertices = std::move(values);
    return true;
  }
  // Skinned: per vertex a bone count, then (bone, x, y, weight) for each bone.
  size_t at = 0, made = 0;
  // The flat list is split in two: counts and bone indexes go to bones, and x, y, weight to
  // weights. The values 2, 0, 10, 0, 0.5, 1, -5, 0, 0.5 are one vertex on bones 0 and 1: bones
  // gets 2, 0, 1 and weights gets 10, 0, 0.5, -5, 0, 0.5, while at goes 1, 5, 9.
  while (at < values.size()) {
    const float count = values[at++];
    // The count arrives as a float, so its range and wholeness are settled before the cast. Zero
    // is allowed and adds a vertex without weights.
    if (count < 0 || count > float(kMaxBoneWeights) || count != std::floor(count))
      return Fail(what + " has a vertex leaning on a bone count out of 0.." + std::to_string(kMaxBoneWeights));
    const size_t n = size_t(count);
    // Written as a subtraction from the size, which cannot wrap as at never passes it. This check
    // covers the reads up to values[at + 3] below.
    if (values.size() - at < 4 * n) return Fail(what + " ends inside a vertex");
    m->bones.push_back(int32_t(n));
    for (size_t k = 0; k < n; ++k) {
      const float bone = values[at];
      // Checked while still a float: a negative or fractional index must not reach the cast, where
      // it would wrap or be rounded to another bone.
      if (bone < 0 || bone >= float(d.bones.size()) || bone != std::floor(bone))
        return Fail(what + " names a bone index the skeleton lacks");
      m->bones.push_back(int32_t(bone));
      m->weights.insert(m->weights.end(), {values[at + 1], values[at + 2], values[at + 3]});
      at += 4;
    }
    ++made;
  }
  // Texture coordinates and vertices are matched by position, so their counts must agree.
  if (made != vertexCount) return Fail(what + " has not one vertex per uv pair");
  return true;
}

// With no "curve" member, or with "linear", the curve is left as the caller made it.
bool JsonReader::ReadCurve(json_object* key, Curve* curve, const std::string& what) {
  json_object* c = Member(key, "curve");
  if (!c) return true;
  if (json_object_is_type(c, json_type_string)) {
    const std::string s = json_object_get_string(c);
    if (s == "stepped") curve->kind = Curve::Stepped;
    else if (s != "linear") return Fail(what + " has an unknown curve \"" + s.substr(0, 32) + "\"");
    return true;
  }
  if (!json_object_is_type(c, json_type_array) || json_object_array_length(c) != 4)
    return Fail(what + " has a curve that is neither a name nor four numbers");
  std::vector<float> v;
  if (!Floats(c, &v, what + " curve")) return false;
  curve->kind = Curve::Bezier;
  // The controls' x stay within the key's span, so that the curve goes forward in time.
  curve->cx1 = std::clamp(v[0], 0.0f, 1.0f), curve->cy1 = v[1];
  // Only the x values are clamped; the y values may leave 0..1. The list -0.2, 0.5, 1.3, 1.4 gives
  // cx1 0, cy1 0.5, cx2 1 and cy2 1.4.
  curve->cx2 = std::clamp(v[2], 0.0f, 1.0f), curve->cy2 = v[3];
  return true;
}

// Shared by all timeline kinds: it checks the list, counts it and settles each time, while each
// reads what is particular to the kind. *duration is only ever raised, so after all timelines it
// holds the latest key time of the animation.
template <typename Each>
bool JsonReader::ReadKeys(json_object* keys, const std::string& what, float* duration, Each each) {
  if (!json_object_is_type(keys, json_type_array)) return Fail(what + " is not a list of keys");
  const size_t n = json_object_array_length(keys);
  if (!CountKeyframes(n)) return false;
  float last = -1;
  for (size_t i = 0; i < n && ok_; ++i) {
    json_object* k = json_object_array_get_idx(keys, i);
    const std::string keyWhat = what + " key " + std::to_string(i);
    if (!json_object_is_type(k, json_type_object)) return Fail(keyWhat + " is not an object");
    const float time = Number(k, "time", 0, keyWhat);
    // Equal times pass, so 0, 0.5, 0.5 is accepted while 0, 0.5, 0.2 fails. A key without a time
    // counts as 0 and so fits only where the keys before it are also at 0.
    if (time < 0 || time < last) return Fail(keyWhat + " is before the key it follows or before 0");
    last = time;
    *duration = std::max(*duration, time);
    // ok_ comes first because a bad time was read as 0 and would otherwise be handed on as a real
    // key.
    if (!ok_ || !each(k, time, keyWhat)) return false;
  }
  return ok_;
}

// The animation is built apart and joins d only at the end, so a failure leaves none half read in
// the list. Bones and slots are resolved to indexes here, so playing it needs no search for them
// by name.
bool JsonReader::ReadAnimation(json_object* o, const std::string& name, SkeletonData* d) {
  const std::string what = "animation \"" + name + "\"";
  if (!json_object_is_type(o, json_type_object)) return Fail(what + " is not an object");
  auto a = std::make_unique<Animation>();
  a->name = name;
  if (json_object* bones = Object(o, "bones", what)) {
    json_object_object_foreach(bones, boneName, timelines) {
      const int32_t bone = d->FindBone(boneName);
      if (bone < 0) return Fail(what + " names a bone \"" + std::string(boneName) + "\" the skeleton lacks");
      if (!json_object_is_type(timelines, json_type_object)) return Fail(what + " bone timelines are not an object");
      json_object_object_foreach(timelines, kindName, keys) {
        const std::string kind = kindName;
        BoneTimeline::Kind k;
        if (kind == "rotate") k = BoneTimeline::Rotate;
        else if (kind == "translate") k = BoneTimeline::Translate;
        else if (kind == "scale") k = BoneTimeline::Scale;
        else return Fail(what + " has an unknown bone timeline \"" + kind.substr(0, 32) + "\"");
        auto t = std::make_unique<BoneTimeline>(k, bone);
        // A missing x or y must mean no change: 1 for a scale, 0 for a translation.
        const float fallback = k == BoneTimeline::Scale ? 1 : 0;
        // The lambda captures by reference, which holds because ReadKeys calls it before
        // returning; t is moved into the animation only after that.
        if (!ReadKeys(keys, what + " " + kind, &a->duration, [&](json_object* key, float time, const std::string& kw) {
              Curve curve;
              // A rotation has a single value, so it goes in v1 and v2 stays 0.
              const float v1 = k == BoneTimeline::Rotate ? Number(key, "angle", 0, kw) : Number(key, "x", fallback, kw);
              const float v2 = k == BoneTimeline::Rotate ? 0 : Number(key, "y", fallback, kw);
              if (!ReadCurve(key, &curve, kw)) return false;
              t->AddKey(time, v1, v2, curve);
              // Number may have failed above and still returned its fallback. Returning ok_ stops
              // the read, and the key just added is dropped with the whole animation.
              return ok_;
            }))
          return false;
        a->timelines.push_back(std::move(t));
      }
    }
  }
  if (json_object* slots = Object(o, "slots", what)) {
    json_object_object_foreach(slots, slotName, timelines) {
      const int32_t slot = d->FindSlot(slotName);
      if (slot < 0) return Fail(what + " names a slot \"" + std::string(slotName) + "\" the skeleton lacks");
      if (!json_object_is_type(timelines, json_type_object)) return Fail(what + " slot timelines are not an object");
      json_object_object_foreach(timelines, kindName, keys) {
        const std::string kind = kindName;
        if (kind == "attachment") {
          auto t = std::make_unique<AttachmentTimeline>(slot);
          if (!ReadKeys(keys, what + " attachment", &a->duration, [&](json_object* key, float time, const std::string& kw) {
                std::string attachment;
                // A key with an absent or null name is kept, with has false, and is thereby told
                // apart from one that names an attachment. No curve is read for these keys.
                const bool has = String(key, "name", &attachment, kw);
                t->AddKey(time, has, attachment);
                return ok_;
              }))
            return false;
          a->timelines.push_back(std::move(t));
        } else if (kind == "color") {
          auto t = std::make_unique<ColorTimeline>(slot);
          if (!ReadKeys(keys, what + " color", &a->duration, [&](json_object* key, float time, const std::string& kw) {
                // A key without a colour is opaque white, as Colour leaves these values alone when
                // the member is absent.
                float rgba[4] = {1, 1, 1, 1};
                Curve curve;
                if (!Colour(key, "color", rgba, kw) || !ReadCurve(key, &curve, kw)) return false;
                t->AddKey(time, rgba, curve);
                return ok_;
              }))
            return false;
          a->timelines.push_back(std::move(t));
        } else {
          return Fail(what + " has an unknown slot timeline \"" + kind.substr(0, 32) + "\"");
        }
      }
    }
  }
  // Object returns null for a "bones" or "slots" member of the wrong kind, which skips its block
  // above; this is where that error takes effect.
  if (!ok_) return false;
  d->animations.push_back(std::move(a));
  return true;
}

}  // namespace

// Attachments ---------------------------------------------------------------------------------

void RegionAttachment::UpdateOffset() {
  // Scales the corners about the centre, turns them and then moves them by x, y, all in the bone's
  // space. A 32 by 32 region at x 10, y 0, turned 90 degrees, has its first corner go from (-16,
  // -16) to (26, -16). Call it again after changing any of these fields, as offset is not
  // refreshed by itself.
  const float halfW = width / 2, halfH = height / 2;
  const float localX = -halfW * scaleX, localY = -halfH * scaleY;
  const float localX2 = halfW * scaleX, localY2 = halfH * scaleY;
  const float radians = rotation * kDegreesToRadians;
  const float c = std::cos(radians), s = std::sin(radians);
  auto put = [&](int k, float lx, float ly) {
    offset[2 * k] = lx * c - ly * s + x;
    offset[2 * k + 1] = lx * s + ly * c + y;
  };
  // SetUVs lists its pairs in this same corner order; changing one without the other would turn or
  // mirror the image.
  put(0, localX, localY);    // bottom-left
  put(1, localX, localY2);   // top-left
  put(2, localX2, localY2);  // top-right
  put(3, localX2, localY);   // bottom-right
}

// With u 0, v 0, u2 0.5 and v2 0.25, the first corner takes (0, 0.25) when the region is stored
// upright and (0.5, 0.25) when it is turned.
void RegionAttachment::SetUVs(float u, float v, float u2, float v2, bool rotate) {
  if (rotate) {
    // Turned a quarter in the page: each corner takes the next corner's place.
    const float turned[8] = {u2, v2, u, v2, u, v, u2, v};
    std::copy(std::begin(turned), std::end(turned), uvs);
  } else {
    // The bottom corners take v2, because v grows down the page while the offsets have y up.
    const float plain[8] = {u, v2, u, v, u2, v, u2, v2};
    std::copy(std::begin(plain), std::end(plain), uvs);
  }
}

void MeshAttachment::UpdateUVs() {
  // regionUVs, which run across the region, are kept and the page coordinates go to uvs, so this
  // can run again after the region changes.
  uvs.resize(regionUVs.size());
  // Without a region the mapping is the identity: start 0 and extent 1 on both axes.
  const float u = region ? region->u : 0, v = region ? region->v : 0;
  const float w = region ? region->u2 - u : 1, h = region ? region->v2 - v : 1;
  const bool rotate = region && region->rotate;
  for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
    if (rotate) {
      // For a turned region the axes trade places: the mesh's second coordinate runs along u, and
      // its first runs backwards along v. So (0, 0) maps to (u, v + h) and (1, 0) to (u, v).
      uvs[i] = u + regionUVs[i + 1] * w;
      uvs[i + 1] = v + h - regionUVs[i] * h;
    } else {
      // With u 0.5 and u2 0.75, w is 0.25 and a region coordinate of 0.5 becomes 0.625.
      uvs[i] = u + regionUVs[i] * w;
      uvs[i + 1] = v + regionUVs[i + 1] * h;
    }
  }
}

// A plain search that returns the first match. The skin still owns the attachment, so the pointer
// is good only as long as its entry.
const Attachment* Skin::GetAttachment(int32_t slot, const std::string& name) const {
  for (const Entry& e : entries)
    if (e.slot == slot && e.name == name) return e.attachment.get();
  return nullptr;
}

// The first bone of a name wins, so a later one with the same name can be reached only by index.
// ReadBones calls this on a list that is still growing.
int32_t SkeletonData::FindBone(const std::string& name) const {
  for (size_t i = 0; i < bones.size(); ++i)
    if (bones[i].name == name) return int32_t(i);
  return -1;
}

int32_t SkeletonData::FindSlot(const std::string& name) const {
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i].name == name) return int32_t(i);
  return -1;
}

const Skin* SkeletonData::FindSkin(const std::string& name) const {
  for (const auto& s : skins)
    if (s->name == name) return s.get();
  return nullptr;
}

const Animation* SkeletonData::FindAnimation(const std::string& name) const {
  for (const auto& a : animations)
    if (a->name == name) return a.get();
  return nullptr;
}

std::unique_ptr<SkeletonData> SkeletonJson_Read(const char* text, size_t length, const Atlas& atlas,
                                                std::string* error) {
  if (!text && length > 0) {
    *error = "no text";
    return nullptr;
  }
  // Tested before parsing because json-c takes the length as an int, to which it is narrowed
  // below.
  if (length > kJsonMaxTextBytes) {
    *error = "the skeleton is larger than " + std::to_string(kJsonMaxTextBytes) + " bytes";
    return nullptr;
  }
  json_tokener* tokener = json_tokener_new_ex(kJsonMaxDepth);
  if (!tokener) {
    *error = "no memory for the reader";
    return nullptr;
  }
  // A null text of length 0 is parsed as an empty one and reported as ending too soon.
  json_object* root = json_tokener_parse_ex(tokener, text ? text : "", int(length));
  const json_tokener_error parsed = json_tokener_get_error(tokener);
  // The error and the end position belong to the tokener, so both are fetched before it is freed.
  const size_t used = size_t(json_tokener_get_parse_end(tokener));
  json_tokener_free(tokener);
  if (!root || parsed != json_tokener_success) {
    if (root) json_object_put(root);
    *error = parsed == json_tokener_error_depth
                 ? "the JSON nests deeper than " + std::to_string(kJsonMaxDepth)
                 : std::string("the JSON does not parse: ") +
                       (parsed == json_tokener_continue ? "it ends too soon" : json_tokener_error_desc(parsed));
    return nullptr;
  }
  // The parser stops after the first complete value, so the rest is checked here: a trailing
  // newline passes, while a second object fails. The cast is needed because isspace is undefined
  // for a negative char.
  for (size_t i = used; i < length; ++i)
    if (!std::isspace(static_cast<unsigned char>(text[i]))) {
      json_object_put(root);
      *error = "the JSON is followed by more text";
      return nullptr;
    }
  JsonReader reader(atlas, error);
  std::unique_ptr<SkeletonData> data = reader.Read(root);
  // Releases the tree whether or not the read succeeded. The data can outlive it, since names were
  // copied into strings and numbers stored by value. On success *error is left as it was, so the
  // caller must go by the returned pointer.
  json_object_put(root);
  return data;
}

}  // namespace skel
