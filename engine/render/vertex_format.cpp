// The vertex-format table, the format builder and its built-ins.
#include "engine/render/vertex_format.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value.h"
#include "engine/render/graphics_device.h"

namespace {

// All formats go through this one shared state. A format under construction sits in building,
// where VertexFormat_Find can't see it, and gets its id only when vertex_format_end hands it to
// VertexFormat_Add.
struct VertexFormatState {
  std::vector<std::shared_ptr<VertexFormat>> table;  // null: a free slot
  std::shared_ptr<VertexFormat> building;            // not in the table until it ends
  uint32_t nextBit = 0;                              // 0 after the 32nd element
};
VertexFormatState g_formats;

// Stricter than Vertex_Number: an Int32 or a Bool converts there without trouble but fails this
// test.
bool IsReal(const Value& v) { return v.Is(ValueKind::Real); }

#define FORMAT_BUILTIN(name) \
  void name(Value& result, CInstance*, CInstance*, [[maybe_unused]] int argc, [[maybe_unused]] Value* args)

// One element built-in: its name (for the texts) and the element it adds; custom ones take
// type and usage from their arguments.
struct ElementBuiltin {
  const char* name;
  int32_t type;
  int32_t usage;
};

// Shared body of the add built-ins. The result stays -1 even when the element is added, so a
// caller can't tell success from it.
void AddElementChecked(Value& result, int argc, Value* args, const ElementBuiltin& b) {
  result.SetReal(-1);
  // Type 0 can mark the custom built-in because the real element types start at 1.
  const bool custom = b.type == 0;
  const std::string name = std::string(b.name) + "(): ";
  if (argc != (custom ? 2 : 0)) {
    ReportError((name + "Illegal argument count").c_str(), false);
    return;
  }
  if (custom && (!IsReal(args[0]) || !IsReal(args[1])))
    ReportError((name + "incorrect formats.").c_str(), false);  // and on to the other checks
  // Tested before nextBit, which is also 0 while no format is being built; the other order would
  // report too many elements instead.
  if (!g_formats.building) {
    ReportError((name + "haven't started a new format.").c_str(), false);
    return;
  }
  if (g_formats.nextBit == 0) {
    ReportError((name + "Too many elements").c_str(), false);
    return;
  }
  int64_t type = b.type, usage = b.usage;
  if (custom) {
    // Truncation comes before the range tests, so 5.9 counts as 5 (colour). A value that is no
    // number becomes INT64_MIN and fails them, and what passes fits the int32_t casts below.
    type = Vertex_Truncated(Vertex_Number(args[0]));
    usage = Vertex_Truncated(Vertex_Number(args[1]));
    if (type < kVertexFloat1 || type > kVertexUByte4) {
      ReportError((name + "illegal types").c_str(), false);
      return;
    }
    if (usage < kUsagePosition || usage > kUsageLastFurther) {
      ReportError((name + "illegal usage").c_str(), false);
      return;
    }
  }
  g_formats.building->AddElement(int32_t(type), int32_t(usage), g_formats.nextBit);
  // The unsigned shift drops the top bit: after the 32nd element (bit 31) nextBit becomes 0, and
  // the next add is refused.
  g_formats.nextBit <<= 1;
}

// The names in these constants only feed the error texts. The names games call are the strings in
// RegisterVertexFormatFunctions, so a rename has to touch both.
constexpr ElementBuiltin kPosition{"vertex_format_add_position", kVertexFloat2, kUsagePosition};
constexpr ElementBuiltin kPosition3d{"vertex_format_add_position_3d", kVertexFloat3, kUsagePosition};
constexpr ElementBuiltin kColour{"vertex_format_add_colour", kVertexColour, kUsageColour};
constexpr ElementBuiltin kNormal{"vertex_format_add_normal", kVertexFloat3, kUsageNormal};
constexpr ElementBuiltin kTexCoord{"vertex_format_add_textcoord", kVertexFloat2, kUsageTexCoord};
constexpr ElementBuiltin kCustom{"vertex_format_add_custom", 0, 0};

FORMAT_BUILTIN(F_VertexFormatAddPosition) { AddElementChecked(result, argc, args, kPosition); }
FORMAT_BUILTIN(F_VertexFormatAddPosition3d) { AddElementChecked(result, argc, args, kPosition3d); }
FORMAT_BUILTIN(F_VertexFormatAddColour) { AddElementChecked(result, argc, args, kColour); }
FORMAT_BUILTIN(F_VertexFormatAddNormal) { AddElementChecked(result, argc, args, kNormal); }
FORMAT_BUILTIN(F_VertexFormatAddTexCoord) { AddElementChecked(result, argc, args, kTexCoord); }
FORMAT_BUILTIN(F_VertexFormatAddCustom) { AddElementChecked(result, argc, args, kCustom); }

FORMAT_BUILTIN(F_VertexFormatBegin) {
  result.SetReal(-1);
  if (argc != 0) {
    ReportError("vertex_format_begin(): Illegal argument count", false);
    return;
  }
  if (g_formats.building) {
    // The format already under construction is left untouched, so its elements can still be added
    // and ended.
    ReportError("vertex_format_begin(): Can't start a new format, still creating another one.", false);
    return;
  }
  g_formats.building = std::make_shared<VertexFormat>();
  g_formats.nextBit = 1;
}

FORMAT_BUILTIN(F_VertexFormatEnd) {
  result.SetReal(-1);
  if (argc != 0) {
    ReportError("vertex_format_end(): Illegal argument count", false);
    return;
  }
  if (!g_formats.building) {
    ReportError("vertex_format_end(): Can't end format, you haven't started one yet.", false);
    return;
  }
  VertexFormat* format = VertexFormat_Add(std::move(g_formats.building));
  // Built after VertexFormat_Add because the console line about a skipped element prints the id,
  // which is set there.
  format->BuildDeclaration();
  result.SetReal(format->id);
  g_formats.building.reset();
  g_formats.nextBit = 0;
}

// Reported under its own name (the texts of vertex_delete_buffer would name the wrong built-in).
FORMAT_BUILTIN(F_VertexFormatDelete) {
  result.SetReal(-1);
  if (argc != 1) {
    ReportError("vertex_format_delete: Illegal argument count", true);
    return;
  }
  if (!IsReal(args[0])) {
    ReportError("vertex_format_delete: Illegal argument type", true);
    return;
  }
  // The fraction is dropped before the comparison, so 16777217.8 deletes 16777217. An id that
  // matches no slot falls out of the loop with no error.
  const int64_t id = Vertex_Truncated(args[0].real);
  for (const std::shared_ptr<VertexFormat>& slot : g_formats.table)
    if (slot && slot->id == id) {
      // A vertex buffer written with it keeps its own reference; only the slot goes.
      VertexFormat_Free(slot.get());
      return;
    }
}

}  // namespace

double Vertex_Number(const Value& v) {
  switch (v.Kind()) {
    case ValueKind::Real:
    // A Bool keeps its number in the real member, so both kinds are read the same way.
    case ValueKind::Bool: return v.real;
    case ValueKind::Int32: return v.i32;
    case ValueKind::Int64: return double(v.i64);
    default: return std::nan("");
  }
}

int64_t Vertex_Truncated(double value) {
  // NaN is the one value unequal to itself. It has to be caught here, since it would pass both
  // limits below and converting it to an integer is undefined.
  if (!(value == value)) return INT64_MIN;
  // The limit lies a little under 2^63 (about 9.223e18), so whatever reaches the cast fits in 64
  // bits.
  if (value >= 9.2e18) return INT64_MAX;
  if (value <= -9.2e18) return INT64_MIN;
  return int64_t(value);
}

int32_t VertexElement_Size(int32_t type) {
  switch (type) {
    case kVertexFloat1: return 4;
    case kVertexFloat2: return 8;
    case kVertexFloat3: return 12;
    case kVertexFloat4: return 16;
    case kVertexColour:
    case kVertexUByte4: return 4;
    default: return 0;
  }
}

// The device numbers start at 0: kVertexFloat1 (1) gives 0 and kVertexUByte4 (6) gives 5. An
// unknown type also gives 0, so the result alone doesn't show that a type was valid.
int32_t VertexElement_DeclType(int32_t type) { return type >= kVertexFloat1 && type <= kVertexUByte4 ? type - 1 : 0; }

DeclUsage VertexElement_DeclUsage(int32_t usage) {
  switch (usage) {
    case 1: return DeclUsage::Position;
    case 2: return DeclUsage::Colour;
    case 3: return DeclUsage::Normal;
    case 4: return DeclUsage::TexCoord;
    case 5:
    case 6: return DeclUsage::BlendWeight;
    case 7:
    case 8: return DeclUsage::Tangent;
    case 9: return DeclUsage::Binormal;
    case 10: return DeclUsage::TessFactor;
    case 11: return DeclUsage::PositionT;
    case 12: return DeclUsage::Fog;
    case 13: return DeclUsage::Depth;
    case 14: return DeclUsage::Sample;
    default: return DeclUsage::Position;
  }
}

// For position, texcoord, colour, texcoord the result is 0, 0, 0, 1. It runs parallel to
// format.elements, and BuildDeclaration relies on that.
std::vector<int32_t> VertexFormat_UsageIndices(const VertexFormat& format) {
  // Counted per usage number, not per device usage: usages 5 and 6 both start at 0.
  int32_t seen[kUsageLastFurther + 1] = {};
  std::vector<int32_t> indices;
  for (const VertexElement& e : format.elements) {
    // A usage outside the table is counted under entry 0, which keeps the array access in range.
    const int32_t usage = e.usage >= 0 && e.usage <= kUsageLastFurther ? e.usage : 0;
    indices.push_back(seen[usage]++);
  }
  return indices;
}

// Offsets are packed without padding. A 3D position, a colour and a texcoord land at 0, 12 and 16,
// and the stride ends at 24.
int32_t VertexFormat::AddElement(int32_t type, int32_t usage, uint32_t bit) {
  int32_t offset = 0;
  for (const VertexElement& e : elements) offset += VertexElement_Size(e.type);
  elements.push_back(VertexElement{offset, type, usage, bit});
  elementMask |= bit;
  stride = offset + VertexElement_Size(type);
  return stride;
}

void VertexFormat::BuildDeclaration() {
  ReleaseDeclaration();
  RenderDevice* device = GR_Device();
  // Recorded before anything can fail, so Declaration() doesn't try again on each call when there
  // is no device or the layout was refused; it waits until the device changes.
  declarationDevice = device;
  if (!device) return;
  const std::vector<int32_t> indices = VertexFormat_UsageIndices(*this);
  std::vector<DeviceVertexElement> located;
  // Each attribute location goes to the first element that asks for it; a later one with the same
  // location is skipped.
  bool taken[kVertexAttributeLocations] = {};
  for (size_t i = 0; i < elements.size(); ++i) {
    const VertexElement& e = elements[i];
    const int location = Device_AttributeLocation(VertexElement_DeclUsage(e.usage), indices[i]);
    if (location < 0 || location >= kVertexAttributeLocations || taken[location] || VertexElement_Size(e.type) == 0) {
      RunnerConsole.Output("Vertex format %d: element %d (usage %d, index %d) has no attribute location and is not drawn\n",
                           id, int(i), e.usage, indices[i]);
      // Only the declaration loses the element. Its bytes still count in the stride and in later
      // offsets, so vertices are written the same way.
      continue;
    }
    taken[location] = true;
    located.push_back(DeviceVertexElement{e.offset, VertexElementType(e.type), location});
  }
  declaration = device->CreateVertexDeclaration(located.data(), int(located.size()));
}

void VertexFormat::ReleaseDeclaration() {
  // Clearing the device as well makes the next Declaration() call build the layout again if a
  // device exists.
  declaration.reset();
  declarationDevice = nullptr;
}

DeviceVertexDeclaration* VertexFormat::Declaration() {
  if (declarationDevice != GR_Device()) BuildDeclaration();
  return declaration.get();
}

// Reversing is its own inverse: a second call with the same arguments restores the bytes.
void VertexFormat::CopyVertices(uint8_t* data, int64_t n, int64_t start, int64_t size, bool wrap) const {
  if (!data || n <= 0 || stride <= 0 || start < 0) return;
  bool modulo = false;
  if (size >= 0) {
    if (size == 0) return;
    if (wrap) {
      // At most one lap of the block, so no vertex is reversed twice. With stride 12, size 36,
      // start 24 and n 3, all three are kept and the second one begins at byte 0.
      n = std::min<int64_t>(n, size / stride);
      start %= size;
      modulo = start + n * stride > size;
    } else {
      // Only whole vertices count: with size 40, start 12 and stride 12, 28 bytes remain and n is
      // at most 2.
      n = start < size ? std::min<int64_t>(n, (size - start) / stride) : 0;
    }
  }
  for (int64_t v = 0; v < n; ++v)
    for (const VertexElement& e : elements) {
      // Colours and UByte4 elements are one 4-byte component, so their four bytes are reversed as
      // a unit like a float.
      const int components = e.type == kVertexFloat2 ? 2 : e.type == kVertexFloat3 ? 3 : e.type == kVertexFloat4 ? 4 : 1;
      for (int c = 0; c < components; ++c) {
        const int64_t at = start + v * stride + e.offset + 4 * c;
        uint8_t* b[4];
        // The modulo is applied to each byte, not to the component's start, because a component
        // may straddle the end of the block when size is no multiple of 4.
        for (int k = 0; k < 4; ++k) b[k] = data + (modulo ? (at + k) % size : at + k);
        std::swap(*b[0], *b[3]);
        std::swap(*b[1], *b[2]);
      }
    }
}

VertexFormat* VertexFormat_Find(int64_t id) {
  const int64_t index = id - kVertexFormatIdBase;
  if (id < kVertexFormatIdBase || index >= int64_t(g_formats.table.size())) return nullptr;
  return g_formats.table[size_t(index)].get();
}

// Returns an owning copy. The plain pointer from VertexFormat_Find lasts only as long as some
// owner, such as the table slot, keeps the format.
std::shared_ptr<VertexFormat> VertexFormat_Share(int64_t id) {
  const int64_t index = id - kVertexFormatIdBase;
  if (id < kVertexFormatIdBase || index >= int64_t(g_formats.table.size())) return nullptr;
  return g_formats.table[size_t(index)];
}

VertexFormat* VertexFormat_Add(std::shared_ptr<VertexFormat> format) {
  // The lowest empty slot wins: with slots 0 to 2 in use and 1 freed, the next format gets id
  // 16777217 again. An id therefore names a slot, not one format for good.
  size_t slot = 0;
  while (slot < g_formats.table.size() && g_formats.table[slot]) ++slot;
  if (slot == g_formats.table.size()) g_formats.table.emplace_back();
  format->id = kVertexFormatIdBase + int32_t(slot);
  g_formats.table[slot] = std::move(format);
  return g_formats.table[slot].get();
}

// The table only drops its reference. A format still shared elsewhere keeps its elements, its
// declaration and its old id, even once the slot holds another format.
void VertexFormat_Free(VertexFormat* format) {
  for (std::shared_ptr<VertexFormat>& slot : g_formats.table)
    if (slot.get() == format) slot.reset();
}

// Counts slots, freed ones included, so it can exceed the number of live formats.
int32_t VertexFormat_TableCount() { return int32_t(g_formats.table.size()); }

void VertexFormat_FreeAll() {
  // Clearing the table alone wouldn't do: a format still shared by a vertex buffer would survive
  // with its device declaration.
  for (std::shared_ptr<VertexFormat>& slot : g_formats.table)
    if (slot) slot->ReleaseDeclaration();
  g_formats.table.clear();
}

void VertexFormat_Shutdown() {
  VertexFormat_FreeAll();
  g_formats.building.reset();
  g_formats.nextBit = 0;
}

// The format still has id 0 and no declaration at this stage; both come with vertex_format_end.
const VertexFormat* VertexFormat_Building() { return g_formats.building.get(); }

void RegisterVertexFormatFunctions() {
  // The number after each handler equals the argument count that the handler itself checks, so the
  // two have to change together.
  Function_Add("vertex_format_begin", F_VertexFormatBegin, 0, false);
  Function_Add("vertex_format_delete", F_VertexFormatDelete, 1, false);
  Function_Add("vertex_format_end", F_VertexFormatEnd, 0, false);
  Function_Add("vertex_format_add_position", F_VertexFormatAddPosition, 0, false);
  Function_Add("vertex_format_add_position_3d", F_VertexFormatAddPosition3d, 0, false);
  Function_Add("vertex_format_add_colour", F_VertexFormatAddColour, 0, false);
  Function_Add("vertex_format_add_normal", F_VertexFormatAddNormal, 0, false);
  Function_Add("vertex_format_add_textcoord", F_VertexFormatAddTexCoord, 0, false);
  Function_Add("vertex_format_add_custom", F_VertexFormatAddCustom, 2, false);
}
