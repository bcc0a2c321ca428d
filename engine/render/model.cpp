// The model table, the model file and the replay of models into recordings.
#include "engine/render/model.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/memory_manager.h"
#include "engine/core/seams/platform_services.h"
#include "engine/render/primitives.h"

namespace {

// Keeps a table of 3-D models, each a list of drawing commands, and draws them through recordings
// made on demand. The first draw with a texture handle replays the commands while a new
// GraphicsRecorder is current; later draws with that handle reuse the recorder, recoloured if the
// draw colour has changed. A model's id is its slot in the table, and calls with an id that names
// no model do nothing or report failure. Model_FormatFile and Model_ParseFile are the two
// directions of one text format, and both ask ModelRecord_IsInteger which values are whole
// numbers.
std::vector<std::unique_ptr<Graphics3DModel>> g_models;  // a null slot is free

// One line of the text: skips blank lines (bytes 0, 10, 13), then takes the bytes up to the
// next of them; false at the end.
bool NextLine(const char* data, size_t size, size_t* at, std::string* line) {
  while (*at < size && (data[*at] == 0 || data[*at] == '\n' || data[*at] == '\r')) ++*at;
  if (*at >= size) return false;
  const size_t start = *at;
  while (*at < size && data[*at] != 0 && data[*at] != '\n' && data[*at] != '\r') ++*at;
  line->assign(data + start, *at - start);
  return true;
}

// A whole-number or decimal field; false unless the text is one finite number.
bool ParseNumber(const char** p, double* out) {
  while (**p == ' ' || **p == '\t') ++*p;
  if (!**p) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but never clears it, so an old error would otherwise make a
  // good number fail.
  errno = 0;
  const double v = std::strtod(*p, &end);
  // strtod also accepts words such as "inf" and "nan", which the last test refuses. On failure
  // neither *p nor *out has changed.
  if (end == *p || errno == ERANGE || !std::isfinite(v)) return false;
  *p = end;
  *out = v;
  return true;
}

// Cuts off the fraction and clamps to the 32-bit range, since converting a double outside it is
// undefined: 3000000000 gives INT32_MAX. A NaN fails the range test and gives INT32_MIN.
int32_t ToInteger(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return v > 0 ? INT32_MAX : INT32_MIN;
  return int32_t(v);
}

// The texture-taking draw colour of the builder's plain forms, as recordings key it.
uint32_t DrawKey() { return GR_Draw_VertexColour() & ~1u; }

// True for the kinds that carry no colour of their own. The shapes are tested as a range, so their
// constants have to stay in one run from kModelBlock to kModelFloor.
bool TakesDrawColour(int32_t kind) {
  return kind == kModelVertex || kind == kModelVertexTexture || kind == kModelVertexNormal ||
         kind == kModelVertexNormalTexture || (kind >= kModelBlock && kind <= kModelFloor);
}

// Feeds one record to the builder. The texture comes from the draw call and not from the record,
// which is why Draw needs a recording for each handle.
void Replay(const ModelRecord& r, int64_t texture) {
  const float* v = r.values;
  const int32_t* n = r.integers;
  switch (r.kind) {
    case kModelBegin: GR_Prim_Begin(int(std::lround(v[0])), texture); break;
    case kModelEnd: GR_Prim_End(); break;
    case kModelVertex: GR_Prim_Vertex(v[0], v[1], v[2]); break;
    // The colour is read from integers because a float holds whole numbers exactly only up to 24
    // bits.
    case kModelVertexColour: GR_Prim_VertexColour(v[0], v[1], v[2], uint32_t(n[3]), v[4]); break;
    case kModelVertexTexture: GR_Prim_VertexTexture(v[0], v[1], v[2], v[3], v[4]); break;
    case kModelVertexTextureColour:
      GR_Prim_VertexTextureColour(v[0], v[1], v[2], v[3], v[4], uint32_t(n[5]), v[6]);
      break;
    case kModelVertexNormal: GR_Prim_VertexNormal(v[0], v[1], v[2], v[3], v[4], v[5]); break;
    case kModelVertexNormalColour:
      GR_Prim_VertexNormalColour(v[0], v[1], v[2], v[3], v[4], v[5], uint32_t(n[6]), v[7]);
      break;
    case kModelVertexNormalTexture: GR_Prim_VertexNormalTexture(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]); break;
    case kModelVertexNormalTextureColour:
      GR_Prim_VertexNormalTextureColour(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], uint32_t(n[8]), v[9]);
      break;
    case kModelBlock: GR_Shape_Block(v[0], v[1], v[2], v[3], v[4], v[5], texture, v[6], v[7]); break;
    case kModelCylinder:
      GR_Shape_Cylinder(v[0], v[1], v[2], v[3], v[4], v[5], texture, v[6], v[7], uint8_t(n[8]) != 0, n[9]);
      // Only the low byte decides the flag: 1 is true, while 256 is false.
      break;
    case kModelCone:
      GR_Shape_Cone(v[0], v[1], v[2], v[3], v[4], v[5], texture, v[6], v[7], uint8_t(n[8]) != 0, n[9]);
      break;
    case kModelEllipsoid: GR_Shape_Ellipsoid(v[0], v[1], v[2], v[3], v[4], v[5], texture, v[6], v[7], n[8]); break;
    case kModelWall: GR_Shape_Wall(v[0], v[1], v[2], v[3], v[4], v[5], texture, v[6], v[7]); break;
    case kModelFloor: GR_Shape_Floor(v[0], v[1], v[2], v[3], v[4], v[5], texture, v[6], v[7]); break;
    default: break;  // unknown kinds are skipped
  }
}

}  // namespace

// The index counts a record's ten values from 0. These positions have to match the places where
// Replay reads integers, or a value would be saved and loaded through the wrong array.
bool ModelRecord_IsInteger(int32_t kind, int i) {
  switch (kind) {
    case kModelVertexColour: return i == 3;
    case kModelVertexTextureColour: return i == 5;
    case kModelVertexNormalColour: return i == 6;
    case kModelVertexNormalTextureColour: return i == 8;
    case kModelCylinder:
    case kModelCone: return i == 8 || i == 9;
    case kModelEllipsoid: return i == 8;
    default: return false;
  }
}

// Room grows from 32 to 64 to 128 records and so on, so a long model is seldom copied while it is
// being built.
void Graphics3DModel::AddRecord(const ModelRecord& record) {
  if (records.size() == records.capacity()) records.reserve(records.empty() ? 32 : records.size() * 2);
  records.push_back(record);
}

// The recordings were made from the records and have to go with them; the next Draw makes new
// ones. shrink_to_fit asks for the records' memory to be given back, which clear alone does not
// do.
void Graphics3DModel::Clear() {
  records.clear();
  records.shrink_to_fit();
  recorders.clear();
}

void Graphics3DModel::Draw(float x, float y, float z, int64_t texture) {
  GraphicsRecorder* node = nullptr;
  // At most one recorder can match, because a new one is added only when its handle is not found.
  for (const std::unique_ptr<GraphicsRecorder>& r : recorders)
    if (r->textureHandle == texture) node = r.get();
  if (node) {
    // Both keys have bit 0 cleared, so colours that differ only in that bit cause no recolouring:
    // 0xFFFFFFFF and 0xFFFFFFFE share a key.
    if (node->colourKey != DrawKey()) node->Recolour(GR_Draw_VertexColour());
  } else {
    auto made = std::make_unique<GraphicsRecorder>();
    made->colourKey = DrawKey();
    made->textureHandle = texture;
    made->texture = GraphicsRecorder_ResolveTexture(texture);
    // The plain pointer stays good after the move, since the list owns the recorder through a
    // pointer and the object itself never changes address.
    node = made.get();
    recorders.push_back(std::move(made));
    GraphicsRecorder_SetCurrent(node);
    bool tookDrawColour = false;
    for (const ModelRecord& r : records) {
      Replay(r, texture);
      tookDrawColour = tookDrawColour || TakesDrawColour(r.kind);
    }
    // A key of 0 marks a recording in which each vertex brought its own colour.
    if (!tookDrawColour) node->colourKey = 0;
    // Without this, primitives built later by other code would be added to this recording.
    GraphicsRecorder_SetCurrent(nullptr);
  }
  node->Draw(x, y, z);
}

std::string Model_FormatFile(const std::vector<ModelRecord>& records) {
  std::string text = "100\n" + std::to_string(records.size()) + "\n";
  char field[64];
  for (const ModelRecord& r : records) {
    text += std::to_string(r.kind);
    for (int i = 0; i < 10; ++i) {
      const double v = ModelRecord_IsInteger(r.kind, i) ? double(r.integers[i]) : double(r.values[i]);
      // At least ten characters with four decimals, so finer detail is rounded away: 0.00004 is
      // saved as 0.0000. The largest float has 39 digits before the point, which still fits in the
      // 64 bytes.
      std::snprintf(field, sizeof field, " %10.4f", v);
      text += field;
    }
    text += "\n";
  }
  return text;
}

// The result is built in a local list and moved to out only when the whole text has been accepted,
// so a failure leaves out unchanged. Lines after the last counted record are not read.
bool Model_ParseFile(const char* data, size_t size, std::vector<ModelRecord>* out, std::string* why) {
  size_t at = 0;
  std::string line;
  auto fail = [why](const std::string& reason) {
    *why = reason;
    return false;
  };
  auto next = [&](const char* what) {
    if (!NextLine(data, size, &at, &line)) return fail(std::string("no ") + what);
    if (line.size() > kModelFileMaxLine) return fail(std::string("a line longer than 1024 bytes"));
    return true;
  };
  if (!data || !next("header")) return false;
  if (line != "100") return fail("the header is not 100");
  if (!next("record count")) return false;
  const char* p = line.c_str();
  double count = 0;
  // The count has to fill its line: "12" is accepted, while "12 x", "1.5" and "-1" are refused.
  if (!ParseNumber(&p, &count) || *p || count < 0 || count != std::floor(count)) return fail("a bad record count");
  // Each record takes a line of at least 21 bytes: a count beyond what the file holds is refused
  // before anything is allocated for it.
  if (count > kModelFileMaxRecords || count > double(size - at) / 21 + 1) return fail("more records than lines");
  std::vector<ModelRecord> records;
  records.reserve(size_t(count));
  for (int64_t k = 0; k < int64_t(count); ++k) {
    if (!next("record line")) return false;
    p = line.c_str();
    // Field 0 is the kind and fields 1 to 10 are the values, hence the i + 1 below.
    double fields[11];
    for (double& f : fields)
      if (!ParseNumber(&p, &f)) return fail("record " + std::to_string(k) + " does not parse");
    while (*p == ' ' || *p == '\t') ++p;
    if (*p) return fail("record " + std::to_string(k) + " does not parse");
    // Values are single precision: a number past the largest float is no value.
    for (int i = 1; i < 11; ++i)
      if (std::fabs(fields[i]) > double(FLT_MAX)) return fail("record " + std::to_string(k) + " does not parse");
    ModelRecord r;
    r.kind = ToInteger(fields[0]);
    for (int i = 0; i < 10; ++i) {
      r.values[i] = float(fields[i + 1]);
      // Taken from the double and not from the float just stored: 16777217 would come back from a
      // float as 16777216.
      if (ModelRecord_IsInteger(r.kind, i)) r.integers[i] = ToInteger(fields[i + 1]);
    }
    records.push_back(r);
  }
  *out = std::move(records);
  return true;
}

// Takes the first free slot, so the id of a destroyed model is handed out again. Growing the table
// moves only the pointers and leaves existing models where they are.
int32_t Model_Create() {
  size_t slot = 0;
  while (slot < g_models.size() && g_models[slot]) ++slot;
  if (slot == g_models.size()) {
    if (g_models.size() == g_models.capacity()) g_models.reserve(g_models.size() + 16);
    g_models.emplace_back();
  }
  g_models[slot] = std::make_unique<Graphics3DModel>();
  return int32_t(slot);
}

// The range is checked on the full 64-bit id, before the cast to size_t. A free slot gives null
// just as an id outside the table does.
Graphics3DModel* Model_Get(int64_t id) {
  return id >= 0 && id < int64_t(g_models.size()) ? g_models[size_t(id)].get() : nullptr;
}

void Model_Destroy(int32_t id) {
  // The slot is emptied but not removed, so the ids of the other models stay the same.
  if (Model_Get(id)) g_models[size_t(id)].reset();
}

void Model_Clear(int32_t id) {
  if (Graphics3DModel* m = Model_Get(id)) m->Clear();
}

bool Model_Save(int32_t id, const char* name) {
  const Graphics3DModel* m = Model_Get(id);
  if (!m || !name) return false;
  const std::string text = Model_FormatFile(m->records);
  // The write call takes its length as a 32-bit signed number.
  if (text.size() > size_t(INT32_MAX)) return false;
  return PlatformService().LoadSave_WriteFile(name, text.data(), int32_t(text.size()));
}

bool Model_Load(int32_t id, const char* name, bool* found) {
  *found = false;
  Graphics3DModel* m = Model_Get(id);
  if (!m || !name) return false;
  // The model is emptied before the file is looked for, so after a missing or bad file it holds
  // nothing instead of its old contents. found tells the caller which of the two happened.
  m->Clear();
  PlatformServices& platform = PlatformService();
  int32_t size = 0;
  void* block = nullptr;
  // A save file hides a bundled file of the same name.
  if (platform.LoadSave_SaveFileExists(name)) {
    *found = true;
    block = platform.LoadSave_ReadSaveFile(name, &size);
  } else if (platform.LoadSave_FileExists(name)) {
    *found = true;
    block = platform.LoadSave_ReadBundleFile(name, &size);
  }
  if (!*found) return false;
  std::vector<ModelRecord> records;
  // This reason stands when the read gives no block or an empty one, as the parser is then not
  // called.
  std::string why = "no data";
  const bool ok = block && size > 0 && Model_ParseFile(static_cast<const char*>(block), size_t(size), &records, &why);
  // The parsed records hold no pointers into the block, so it can be freed before they are used.
  if (block) MemoryManager::Free(block);
  if (!ok) {
    RunnerConsole.Output("d3d_model_load - %s is not a model file (%s): the model is empty\n", name, why.c_str());
    return false;
  }
  m->records = std::move(records);
  return true;
}

void Model_Draw(int32_t id, float x, float y, float z, int64_t texture) {
  if (Graphics3DModel* m = Model_Get(id)) m->Draw(x, y, z, texture);
}

// Counts slots, free ones included, so it is the upper limit for ids and not the number of models.
int32_t Model_TableCount() { return int32_t(g_models.size()); }

void Model_Reset() {
  // The current recorder may belong to one of these models, so it is let go before they are
  // deleted.
  GraphicsRecorder_SetCurrent(nullptr);
  g_models.clear();
}
