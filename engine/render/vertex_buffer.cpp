// The vertex-buffer table, its writers (checked and unchecked), freezing, submitting, the
// conversions from byte buffers and the vertex built-ins.
#include "engine/render/vertex_buffer.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value.h"
#include "engine/data/buffer.h"
#include "engine/render/textures.h"

namespace {

// Ids handed to scripts are indexes into this vector, and an empty slot is a null pointer that the
// next creation may fill. A buffer normally goes through vertex_begin, a run of element writers
// and vertex_end, which turns the format being built into the one used for drawing; a conversion
// from a byte buffer reaches that state at once. It is then submitted from its own bytes, or
// frozen first and drawn from a device buffer. The table owns the records through pointers, so a
// Buffer_Vertex* stays good when the table grows, until its buffer is deleted or the table is
// reset.
std::vector<std::unique_ptr<Buffer_Vertex>> g_vertexBuffers;  // the table; its size is the capacity

// The element bytes are written in the machine's order; a big-endian machine would reverse
// those of byte buffers on the way in.
constexpr bool kNeedsByteSwap = std::endian::native == std::endian::big;

// The checked built-ins take nothing but reals for ids and numbers: an integer or pointer value is
// refused, apart from the texture argument of vertex_submit.
bool IsReal(const Value& v) { return v.Is(ValueKind::Real); }
// A number argument for the unchecked writers, which check nothing: what a real holds, else its
// conversion (which raises no error).
double Number(const Value& v) { return v.Is(ValueKind::Real) ? v.real : Vertex_Number(v); }
int64_t Truncated(double value) { return Vertex_Truncated(value); }

// At least one byte is asked for, because calloc may return null for a size of zero and
// VertexBuffer_Create would take that for a lack of memory.
uint8_t* AllocateCleared(uint32_t bytes) { return static_cast<uint8_t*>(std::calloc(std::max<uint32_t>(bytes, 1), 1)); }

// Resizes the block to at least `needed` bytes by the growth rule (capacity + capacity / 2 +
// stride), keeping the contents and clearing the new bytes; false when it would pass the cap or
// no memory is left.
bool Grow(Buffer_Vertex* b, uint64_t needed, uint32_t stride) {
  // Computed in 64 bits so that the sum cannot wrap before it is compared with the cap. With 100
  // bytes and a stride of 20 the block becomes 100 + 50 + 20 = 170; a need above that wins through
  // the max below.
  uint64_t capacity = uint64_t(b->capacity) + b->capacity / 2 + stride;
  capacity = std::max(capacity, needed);
  if (capacity > uint64_t(kVertexBufferMaxBytes)) {
    RunnerConsole.Output("A vertex buffer of more than %lld bytes refused: the vertex is not written\n",
                         static_cast<long long>(kVertexBufferMaxBytes));
    return false;
  }
  // On success realloc has already disposed of the old block, so the owner has to let go of its
  // pointer before taking the new one, or the deleter would free the old block a second time. On
  // failure the old block is still valid and still owned, and the buffer is unchanged.
  auto* grown = static_cast<uint8_t*>(std::realloc(b->data.get(), size_t(capacity)));
  if (!grown) return false;
  (void)b->data.release();
  b->data.reset(grown);
  // realloc leaves the added bytes undefined. The range is measured from the old capacity, so the
  // capacity may change only after this.
  std::memset(grown + b->capacity, 0, size_t(capacity - b->capacity));
  b->capacity = uint32_t(capacity);
  return true;
}

// A usable buffer: inside the table, there, and not frozen.
Buffer_Vertex* Usable(int64_t id) {
  // Freezing drops the block, so every path that writes or begins a buffer has to refuse a frozen
  // one; nothing here clears the flag again.
  Buffer_Vertex* b = VertexBuffer_Get(id);
  return b && !b->frozen ? b : nullptr;
}

void Fatal(const char* message) { ReportError(message, true); }

// The values of one element as the writers store them.
enum class Encoding { Floats, Colour, Argb, UBytes };

// Describes one writer built-in, so that a single checked and a single unchecked routine serve
// them all. For float encodings `bytes` must be 4 x (argc - 1), since Store derives its number of
// values from argc while the unchecked writer advances by `bytes`: kPosition3d has argc 4, stores
// three floats and appends 12 bytes.
struct Writer {
  int32_t argc;     // with the buffer
  int32_t usage;    // 0: any usage (matched by type only)
  int32_t type;
  Encoding encoding;
  uint32_t bytes;   // what the unchecked writer appends
};

constexpr Writer kPosition{3, kUsagePosition, kVertexFloat2, Encoding::Floats, 8};
constexpr Writer kPosition3d{4, kUsagePosition, kVertexFloat3, Encoding::Floats, 12};
constexpr Writer kColour{3, kUsageColour, kVertexColour, Encoding::Colour, 4};
constexpr Writer kArgb{2, kUsageColour, kVertexColour, Encoding::Argb, 4};
constexpr Writer kTexCoord{3, kUsageTexCoord, kVertexFloat2, Encoding::Floats, 8};
constexpr Writer kNormal{4, kUsageNormal, kVertexFloat3, Encoding::Floats, 12};
constexpr Writer kFloat1{2, 0, kVertexFloat1, Encoding::Floats, 4};
constexpr Writer kFloat2{3, 0, kVertexFloat2, Encoding::Floats, 8};
constexpr Writer kFloat3{4, 0, kVertexFloat3, Encoding::Floats, 12};
constexpr Writer kFloat4{5, 0, kVertexFloat4, Encoding::Floats, 16};
constexpr Writer kUByte4{5, 0, kVertexUByte4, Encoding::UBytes, 4};

// The colour word: alpha byte, then the colour's red, green and blue (its bytes 0, 1, 2).
uint32_t ColourWord(double colour, double alpha) {
  // The conversion goes through 64-bit integers, so an out-of-range colour just loses its high
  // bits. Only the low 24 bits are used below: colour 0x332211 with alpha 1 gives 0xFF112233, red
  // and blue having changed places.
  const auto c = uint32_t(uint64_t(Truncated(colour)));
  const float a = float(alpha) * 255.0f;
  // The negated comparison also catches NaN, which would be undefined to cast, and sends it to 0
  // with the negatives. An alpha of 0.5 gives 127.5 and so 127, 1.0 gives 255, and anything above
  // is held at 255.
  const uint32_t alphaByte = !(a >= 0.0f) ? 0 : a >= 256.0f ? 255 : uint32_t(a);
  return alphaByte << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// Stores the element's values (args after the buffer) at slot.
void Store(uint8_t* slot, const Writer& w, const Value* args) {
  // The slot must have room for the whole element; both callers see to that before they come here.
  // Values are copied with memcpy because a slot is only a byte offset into the block and need not
  // be aligned for its type.
  switch (w.encoding) {
    case Encoding::Floats:
      for (int32_t i = 0; i + 1 < w.argc; ++i) {
        const float f = float(Number(args[1 + i]));
        std::memcpy(slot + 4 * i, &f, 4);
      }
      break;
    case Encoding::Colour: {
      const uint32_t word = ColourWord(Number(args[1]), Number(args[2]));
      std::memcpy(slot, &word, 4);
      break;
    }
    case Encoding::Argb: {
      // Truncating to 64 bits first keeps the top alpha bit: 4294967295 is beyond a signed 32-bit
      // integer but still becomes 0xFFFFFFFF here.
      const auto word = uint32_t(uint64_t(Truncated(Number(args[1]))));
      std::memcpy(slot, &word, 4);
      break;
    }
    case Encoding::UBytes:
      // Each component keeps its low eight bits and is not clamped, so 300 is stored as 44 and -1
      // as 255.
      for (int i = 0; i < 4; ++i) slot[i] = uint8_t(uint64_t(Truncated(Number(args[1 + i]))));
      break;
  }
}

// Places the element by the format's layout, so the elements of a vertex may arrive in another
// order than the format lists them. Each test relies on those before it: the exact count makes the
// argument loop valid, the types make args[0].real readable, and the format test must come before
// Reserve and ElementSlot, which both dereference buildingFormat.
void WriteChecked(Value& result, int argc, const Value* args, const Writer& w) {
  result.SetReal(0);
  if (argc != w.argc) return Fatal("VERTEX BUILDER: Illegal argument count");
  for (int i = 0; i < argc; ++i)
    if (!IsReal(args[i])) return Fatal("VERTEX BUILDER: Illegal argument type");
  Buffer_Vertex* b = Usable(Truncated(args[0].real));
  if (!b) return Fatal("VERTEX BUILDER: Illegal vertex buffer specified.");
  if (!b->buildingFormat) return Fatal("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
  // Room for a whole vertex is made once, before its first element. The later elements fall inside
  // that stride, and ElementSlot advances `used` only when the vertex is complete. When there is
  // no room the write is dropped without a fatal error.
  if (b->writtenMask == 0 && !b->Reserve()) return;
  // The slot has to be asked for after Reserve, which may move the block. A null slot means the
  // error has already been reported.
  uint8_t* slot = b->ElementSlot(w.usage, w.type);
  if (slot) Store(slot, w, args);
}

// No checks of the call: the values are appended where the last ones ended. The block, a frozen
// buffer and an empty slot are still never written.
void WriteUnchecked(const int argc, const Value* args, const Writer& w) {
  // Extra arguments are ignored; too few would make Store read past the end of args.
  if (argc < w.argc) return;
  const int64_t id = Truncated(Number(args[0]));
  if (id < 0 || id >= int64_t(g_vertexBuffers.size())) return;
  Buffer_Vertex* b = g_vertexBuffers[size_t(id)].get();
  if (!b || b->frozen) return;
  // Unlike the checked writer this one ignores the format's offsets and the written mask: bytes
  // are packed one after the other, so the caller has to write the elements in the order of the
  // format.
  const uint64_t end = uint64_t(b->used) + w.bytes;
  // Room is made for each element rather than for each vertex. The format only contributes its
  // stride to the growth, so outside vertex_begin and vertex_end a stride of 0 is used and the
  // block still grows.
  if (b->capacity < end && !Grow(b, end, b->buildingFormat ? uint32_t(b->buildingFormat->stride) : 0)) return;
  Store(b->data.get() + b->used, w, args);
  b->used = uint32_t(end);
  // Counting calls stands in for the mask: with a format of position, colour and texture
  // coordinate the vertex count goes up on every third write, whichever elements they were.
  if (++b->elementCounter == b->elementCount) {
    ++b->vertexCount;
    b->elementCounter = 0;
  }
}

#define VERTEX_BUILTIN(name) \
  void name(Value& result, CInstance*, CInstance*, [[maybe_unused]] int argc, [[maybe_unused]] Value* args)
// Makes the checked and unchecked built-in of one writer from the same description. The checked
// one sets its result inside WriteChecked, so only the unchecked one sets it here.
#define WRITERS(name, writer)                                                           \
  VERTEX_BUILTIN(name##Checked) { WriteChecked(result, argc, args, writer); }           \
  VERTEX_BUILTIN(name##Unchecked) {                                                     \
    result.SetReal(0);                                                                  \
    WriteUnchecked(argc, args, writer);                                                 \
  }

WRITERS(F_VertexPosition, kPosition)
WRITERS(F_VertexPosition3d, kPosition3d)
WRITERS(F_VertexColour, kColour)
WRITERS(F_VertexArgb, kArgb)
WRITERS(F_VertexTexCoord, kTexCoord)
WRITERS(F_VertexNormal, kNormal)
WRITERS(F_VertexFloat1, kFloat1)
WRITERS(F_VertexFloat2, kFloat2)
WRITERS(F_VertexFloat3, kFloat3)
WRITERS(F_VertexFloat4, kFloat4)
WRITERS(F_VertexUByte4, kUByte4)

// A texture argument of vertex_submit: a number truncated, or a pointer or integer as it is.
bool TextureKindAccepted(const Value& v) {
  return v.Is(ValueKind::Real) || v.Is(ValueKind::Pointer) || v.Is(ValueKind::Int32) || v.Is(ValueKind::Int64);
}
// Pointers and 64-bit integers are taken whole rather than through a double, which holds only 53
// bits of an integer exactly and could alter a page entry's address.
int64_t TextureHandleOf(const Value& v) {
  if (v.Is(ValueKind::Pointer)) return int64_t(reinterpret_cast<intptr_t>(v.ptr));
  if (v.Is(ValueKind::Int32)) return v.i32;
  if (v.Is(ValueKind::Int64)) return v.i64;
  return Truncated(Number(v));
}

VERTEX_BUILTIN(F_VertexSubmitChecked) {
  result.SetReal(-1);
  if (argc != 3) return Fatal("vertex_submit: Illegal argument count");
  if (!IsReal(args[0]) || !IsReal(args[1]) || !TextureKindAccepted(args[2]))
    return Fatal("vertex_submit: Illegal argument type");
  // A frozen buffer is welcome here, so the lookup is VertexBuffer_Get and not Usable.
  Buffer_Vertex* b = VertexBuffer_Get(Truncated(args[0].real));
  if (!b) return Fatal("vertex_submit: Illegal vertex buffer specified.");
  // The drawing format is set by vertex_end or by a conversion from a byte buffer; a buffer that
  // has had neither has no layout to draw with.
  if (!b->format) return Fatal("vertex_submit: Must finish with vertex_end() before submitting.");
  const int64_t type = Truncated(args[1].real);
  if (type < 1 || type > 5) return Fatal("vertex_submit: Primitive type error.");
  VertexBuffer_Submit(b, int(type), TextureHandleOf(args[2]));
}

// Trusts its caller, except that an id naming no buffer or a type naming no primitive draws
// nothing.
VERTEX_BUILTIN(F_VertexSubmitUnchecked) {
  result.SetReal(-1);
  if (argc < 3) return;
  Buffer_Vertex* b = VertexBuffer_Get(Truncated(Number(args[0])));
  const int64_t type = Truncated(Number(args[1]));
  if (!b || type < 1 || type > 6) return;
  VertexBuffer_Submit(b, int(type), TextureHandleOf(args[2]));
}

VERTEX_BUILTIN(F_VertexFreezeChecked) {
  result.SetReal(-1);
  if (argc != 1) return Fatal("vertex_freeze: Illegal argument count");
  if (!IsReal(args[0])) return Fatal("vertex_freeze: Illegal argument type");
  Buffer_Vertex* b = Usable(Truncated(args[0].real));
  if (!b) return Fatal("vertex_freeze: Illegal vertex buffer specified.");
  // Vertices that are still being built have no finished drawing format, and freezing would
  // discard their bytes for good.
  if (b->buildingFormat) return Fatal("vertex_freeze: must end the vertex builder first");
  VertexBuffer_Freeze(b);
}

VERTEX_BUILTIN(F_VertexFreezeUnchecked) {
  result.SetReal(-1);
  if (argc < 1) return;
  if (Buffer_Vertex* b = Usable(Truncated(Number(args[0])))) VertexBuffer_Freeze(b);
}

VERTEX_BUILTIN(F_VertexCreateBuffer) {
  result.SetReal(-1);
  if (argc != 0) return Fatal("vertex_create_buffer: Illegal argument count");
  result.SetReal(VertexBuffer_Create(kVertexBufferDefaultSize));
}

VERTEX_BUILTIN(F_VertexCreateBufferExt) {
  result.SetReal(-1);
  if (argc != 1) return Fatal("vertex_create_buffer: Illegal argument count");
  if (!IsReal(args[0])) return Fatal("vertex_create_buffer: Illegal argument type");
  // A negative size would pass the unsigned comparison as a huge block: refused with the cap.
  const int64_t size = Truncated(args[0].real);
  if (size < 0 || size > kVertexBufferMaxBytes) return Fatal("vertex_create_buffer: Illegal argument type");
  // Small requests, zero included, are raised to the minimum size. The result is the new id, or -1
  // when the block could not be allocated.
  result.SetReal(VertexBuffer_Create(std::max<int64_t>(size, kVertexBufferMinimumSize)));
}

VERTEX_BUILTIN(F_VertexDeleteBuffer) {
  result.SetReal(-1);
  if (argc != 1) return Fatal("vertex_delete_buffer: Illegal argument count");
  if (!IsReal(args[0])) return Fatal("vertex_delete_buffer: Illegal argument type");
  if (!VertexBuffer_Delete(Truncated(args[0].real))) Fatal("vertex_delete_buffer: Invalid vertex buffer specified");
}

VERTEX_BUILTIN(F_VertexBegin) {
  result.SetReal(0);
  if (argc != 2) return Fatal("vertex_begin: Illegal argument count");
  if (!IsReal(args[0]) || !IsReal(args[1])) return Fatal("vertex_begin: Illegal argument type");
  Buffer_Vertex* b = Usable(Truncated(args[0].real));
  if (!b) return Fatal("vertex_begin: Illegal vertex buffer specified.");
  // The buffer shares ownership of the format, so its layout stays alive while the buffer uses it.
  std::shared_ptr<VertexFormat> format = VertexFormat_Share(Truncated(args[1].real));
  if (!format) return Fatal("vertex_create_buffer: Illegal vertex format specified");
  b->writtenMask = 0;
  // Starting again rewinds the write position but keeps the block and its capacity, so a buffer
  // rebuilt every frame need not allocate again.
  b->used = 0;
  b->vertexCount = 0;
  b->elementCounter = 0;
  // Used by the unchecked writers to tell where a vertex ends; it has to be read before the format
  // is moved away on the next line.
  b->elementCount = uint32_t(format->ElementCount());
  b->buildingFormat = std::move(format);
}

VERTEX_BUILTIN(F_VertexEnd) {
  result.SetReal(0);
  if (argc != 1) return Fatal("vertex_end: Illegal argument count");
  if (!IsReal(args[0])) return Fatal("vertex_end: Illegal argument type");
  Buffer_Vertex* b = Usable(Truncated(args[0].real));
  if (!b) return Fatal("vertex_end: Illegal vertex buffer specified.");
  // A nonzero mask means that the checked writers have filled some elements of the current vertex
  // but not all of them; ElementSlot clears it when the last one is written.
  if (b->writtenMask != 0) return Fatal("vertex_end: Must finish writing vertex before end.");
  // From here the buffer can be submitted, and the checked writers refuse it until the next
  // vertex_begin because buildingFormat is empty.
  b->format = std::move(b->buildingFormat);
  b->buildingFormat.reset();
}

VERTEX_BUILTIN(F_VertexGetNumber) {
  result.SetReal(-1);
  if (argc != 1) return Fatal("vertex_get_number: Illegal argument count");
  if (!IsReal(args[0])) return Fatal("vertex_get_number: Illegal argument type");
  const Buffer_Vertex* b = VertexBuffer_Get(Truncated(args[0].real));
  if (!b) return Fatal("vertex_get_number: specified vertex buffer doesn't exists");
  // Only whole vertices are counted, so an element or two of an unfinished one do not show.
  result.SetReal(b->vertexCount);
}

VERTEX_BUILTIN(F_VertexGetBufferSize) {
  result.SetReal(-1);
  const Buffer_Vertex* b = argc >= 1 ? VertexBuffer_Get(GetArgInt32(args, 0)) : nullptr;
  if (!b) {
    RuntimeError("Vertex Buffer index is out of range");
    return;
  }
  // This is the allocated size in bytes, not the part written so far, and it jumps whenever the
  // block grows.
  result.SetReal(b->capacity);
}

// The fields a conversion sets on its new buffer.
void TakeContents(Buffer_Vertex* b, std::shared_ptr<VertexFormat> format, uint32_t used, int64_t vertices) {
  b->buildingFormat.reset();
  b->writtenMask = 0;
  b->elementCounter = 0;
  b->used = used;
  b->vertexCount = int32_t(std::clamp<int64_t>(vertices, 0, INT32_MAX));
  b->elementCount = uint32_t(format->ElementCount());
  if (kNeedsByteSwap) format->CopyVertices(b->data.get(), b->vertexCount, 0, -1, false);
  b->format = std::move(format);
}

VERTEX_BUILTIN(F_VertexCreateBufferFromBuffer) {
  result.SetReal(-1);
  const std::string name = "vertex_create_buffer_from_buffer: ";
  if (argc != 2) return Fatal((name + "Illegal argument count").c_str());
  if (!IsReal(args[0]) || !IsReal(args[1])) return Fatal((name + "Illegal argument type").c_str());
  const int64_t bufferId = Truncated(args[0].real);
  // The range is tested before narrowing: 4294967296 would otherwise become 0 and name a different
  // buffer.
  IBuffer* source = bufferId >= INT32_MIN && bufferId <= INT32_MAX ? GetBufferById(int32_t(bufferId)) : nullptr;
  if (!source) return Fatal((name + "specified buffer doesn't exists").c_str());
  std::shared_ptr<VertexFormat> format = VertexFormat_Share(Truncated(args[1].real));
  if (!format) return Fatal((name + "specified vertex format doesn't exist").c_str());
  // The used size is held within the source's allocated size so that the copy below cannot read
  // beyond it.
  const int64_t size = std::clamp<int64_t>(source->UsedSize(), 0, source->size);
  const int32_t id = VertexBuffer_Create(std::max<int64_t>(size, kVertexBufferMinimumSize));
  Buffer_Vertex* b = VertexBuffer_Get(id);
  if (!b || b->frozen) return Fatal((name + "could not create vertex buffer").c_str());
  if (size > 0) std::memcpy(b->data.get(), source->data, size_t(size));
  // A format of stride 0 holds no vertices.
  const int64_t vertices = format->stride > 0 ? size / format->stride : 0;
  TakeContents(b, std::move(format), uint32_t(size), vertices);
  result.SetReal(id);
}

VERTEX_BUILTIN(F_VertexCreateBufferFromBufferExt) {
  result.SetReal(-1);
  const std::string name = "vertex_create_buffer_from_buffer_ext: ";
  if (argc != 4) return Fatal((name + "Illegal argument count").c_str());
  for (int i = 0; i < 4; ++i)
    if (!IsReal(args[i])) return Fatal((name + "Illegal argument type").c_str());
  const int64_t bufferId = Truncated(args[0].real);
  IBuffer* source = bufferId >= INT32_MIN && bufferId <= INT32_MAX ? GetBufferById(int32_t(bufferId)) : nullptr;
  if (!source) return Fatal((name + "specified buffer doesn't exists").c_str());
  std::shared_ptr<VertexFormat> format = VertexFormat_Share(Truncated(args[1].real));
  if (!format) return Fatal((name + "specified vertex format doesn't exist").c_str());
  // Held to 32 bits because the copy takes its offset as an int32_t; a plain cast could turn a
  // huge offset into a small valid one.
  const int64_t start = std::clamp<int64_t>(Truncated(args[2].real), INT32_MIN, INT32_MAX);
  const int64_t n = Truncated(args[3].real);
  // A negative count or a block past the cap makes no buffer.
  const int64_t length = n >= 0 && n <= kVertexBufferMaxBytes ? n * format->stride : -1;
  const int32_t id = length >= 0 ? VertexBuffer_Create(length) : -1;
  Buffer_Vertex* b = VertexBuffer_Get(id);
  if (!b || b->frozen) return Fatal((name + "could not create vertex buffer").c_str());
  if (length > 0)
    CopyMemoryWrapped(b->data.get(), int32_t(length), source->data, int32_t(source->size), int32_t(start),
                      int32_t(length), 0, false, source->kind == buffer_wrap);
  TakeContents(b, std::move(format), uint32_t(length), n);
  result.SetReal(id);
}

struct HandlerPair {
  const char* name;
  BuiltinHandler checked;
  BuiltinHandler unchecked;
};
// The built-ins that exist in both forms, as VertexBuffer_RegisterWriters swaps them. The names
// have to match those added in RegisterVertexFunctions.
constexpr HandlerPair kSwitched[] = {
    {"vertex_position", F_VertexPositionChecked, F_VertexPositionUnchecked},
    {"vertex_position_3d", F_VertexPosition3dChecked, F_VertexPosition3dUnchecked},
    {"vertex_colour", F_VertexColourChecked, F_VertexColourUnchecked},
    {"vertex_argb", F_VertexArgbChecked, F_VertexArgbUnchecked},
    {"vertex_texcoord", F_VertexTexCoordChecked, F_VertexTexCoordUnchecked},
    {"vertex_normal", F_VertexNormalChecked, F_VertexNormalUnchecked},
    {"vertex_float1", F_VertexFloat1Checked, F_VertexFloat1Unchecked},
    {"vertex_float2", F_VertexFloat2Checked, F_VertexFloat2Unchecked},
    {"vertex_float3", F_VertexFloat3Checked, F_VertexFloat3Unchecked},
    {"vertex_float4", F_VertexFloat4Checked, F_VertexFloat4Unchecked},
    {"vertex_ubyte4", F_VertexUByte4Checked, F_VertexUByte4Unchecked},
    {"vertex_submit", F_VertexSubmitChecked, F_VertexSubmitUnchecked},
    {"vertex_freeze", F_VertexFreezeChecked, F_VertexFreezeUnchecked},
};

// What a texture handle of vertex_submit names: a texture id, else nothing for -1 or any
// number below the table's count, else a page entry's page (nothing when it names none).
GRTexture* SubmitTexture(int64_t handle) {
  if (handle >= 0 && handle <= INT32_MAX && GR_Texture_Exists(int(handle))) return GR_Texture_GetObject(int(handle));
  // An id whose slot is free ends here instead of being tried as a page entry. Negative handles,
  // -1 among them, stop here too, since the table's size is never negative.
  if (handle < int64_t(Textures().slots.size())) return nullptr;
  TextureHandle resolved;
  if (!GR_Texture_ResolveHandle(handle, &resolved)) return nullptr;
  return GR_Texture_GetObject(resolved.textureId);
}

}  // namespace

// The block comes from calloc and realloc, so it has to go back through free and not delete.
void Buffer_Vertex::FreeBlock::operator()(uint8_t* p) const { std::free(p); }

// Makes sure that one more whole vertex fits after the bytes in use. It needs a format being
// built, and any pointer into the block taken earlier may be stale afterwards. A negative stride
// counts as 0.
bool Buffer_Vertex::Reserve() {
  const auto stride = uint32_t(std::max(buildingFormat->stride, 0));
  if (uint64_t(capacity) >= uint64_t(used) + stride) return true;
  return Grow(this, uint64_t(used) + stride, stride);
}

uint8_t* Buffer_Vertex::ElementSlot(int32_t usage, int32_t type) {
  VertexFormat& f = *buildingFormat;
  bool matched = false;
  for (const VertexElement& e : f.elements) {
    // A usage of 0 matches on type alone, which is how the general writers such as vertex_float2
    // find their place.
    if (e.type != type || (usage != 0 && e.usage != usage)) continue;
    matched = true;
    // An element already filled is passed over, so with two texture coordinates of the same type
    // the first call fills the first and the second call the second. Only when all matching
    // elements are taken is it an error.
    if (uint32_t(writtenMask) & e.bit) continue;
    writtenMask = int32_t(uint32_t(writtenMask) | e.bit);
    // The address is taken before `used` moves on below, so the element that completes a vertex
    // still lands in that vertex.
    uint8_t* slot = data.get() + used + e.offset;
    // The last missing element closes the vertex at once, before its value is stored; the cleared
    // mask makes the next write reserve room again.
    if (uint32_t(writtenMask) == f.elementMask) {
      writtenMask = 0;
      ++vertexCount;
      used += uint32_t(f.stride);
    }
    return slot;
  }
  ReportError(matched ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                      : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n",
              true);
  return nullptr;
}

int32_t Buffer_Vertex::DrawableVertices() const {
  if (!format || format->stride <= 0 || vertexCount <= 0) return 0;
  // The count is limited to what the block can hold, so a reader of vertices x stride bytes never
  // leaves it: 10 vertices of 24 bytes in a block of 100 give 4.
  return int32_t(std::min<int64_t>(vertexCount, capacity / uint32_t(format->stride)));
}

int32_t VertexBuffer_Create(int64_t size) {
  // The cap also has to fit in 32 bits, since the size is narrowed for the allocation and for the
  // capacity.
  if (size < 0 || size > kVertexBufferMaxBytes) return -1;
  auto record = std::make_unique<Buffer_Vertex>();
  record->data.reset(AllocateCleared(uint32_t(size)));
  if (!record->data) return -1;
  record->capacity = uint32_t(size);
  size_t slot = 0;
  while (slot < g_vertexBuffers.size() && g_vertexBuffers[slot]) ++slot;
  // The table starts at 32 slots and doubles when full: with 32 in use the search stops at slot
  // 32, the table becomes 64 long and the new buffer gets id 32.
  if (slot == g_vertexBuffers.size()) g_vertexBuffers.resize(slot == 0 ? 32 : slot * 2);
  g_vertexBuffers[slot] = std::move(record);
  return int32_t(slot);
}

Buffer_Vertex* VertexBuffer_Get(int64_t id) {
  return id >= 0 && id < int64_t(g_vertexBuffers.size()) ? g_vertexBuffers[size_t(id)].get() : nullptr;
}

bool VertexBuffer_Delete(int64_t id) {
  Buffer_Vertex* b = VertexBuffer_Get(id);
  if (!b) return false;
  // The device side is released explicitly before the record that owns it is destroyed. The id
  // becomes free and the next creation may hand it out again.
  if (b->deviceBuffer) GRVertexBuffer_Release(b->deviceBuffer.get());
  g_vertexBuffers[size_t(id)].reset();
  return true;
}

// Counts empty slots as well, so it is a bound for walking the ids and not the number of live
// buffers.
int32_t VertexBuffer_TableCapacity() { return int32_t(g_vertexBuffers.size()); }

// Buffers that are not frozen keep their bytes and can still be drawn, but a frozen one has no
// other copy of its vertices, so it stays in the table and draws nothing from then on.
void VertexBuffer_ReleaseDeviceBuffers() {
  for (const std::unique_ptr<Buffer_Vertex>& b : g_vertexBuffers)
    if (b && b->deviceBuffer) {
      GRVertexBuffer_Release(b->deviceBuffer.get());
      b->deviceBuffer.reset();
    }
}

void VertexBuffer_Reset() {
  VertexBuffer_ReleaseDeviceBuffers();
  g_vertexBuffers.clear();
}

void VertexBuffer_Freeze(Buffer_Vertex* b) {
  if (!b || b->frozen) return;
  // Without a format or vertices there is nothing to draw: the buffer is frozen without a
  // device buffer (a 0-byte one cannot be made).
  const int32_t vertices = b->DrawableVertices();
  if (vertices > 0) {
    auto record = std::make_unique<GRVertexBuffer>();
    // The device record shares the format too, so the layout stays available to it.
    record->vertexFormat = b->format;
    if (GRVertexBuffer_Create(record.get(), b->format->id, vertices, 0)) {
      GRVertexBuffer_Update(record.get(), b->data.get(), int(b->used));
      b->deviceBuffer = std::move(record);
    }
  }
  // This happens even when no device buffer could be made: the buffer then keeps its id and its
  // count but draws nothing. The block is freed only after the upload has read it.
  b->frozen = true;
  b->data.reset();
}

void VertexBuffer_Submit(Buffer_Vertex* b, int primitiveType, int64_t texture) {
  if (!b || !b->format) return;
  GRTexture* object = SubmitTexture(texture);
  if (b->frozen) {
    // Its bytes went with freezing: a device buffer released since (at shutdown) draws nothing.
    if (b->deviceBuffer) GRVertexBuffer_Submit(PrimitiveType(primitiveType), b->vertexCount, object, b->deviceBuffer.get());
    return;
  }
  const int32_t vertices = b->DrawableVertices();
  if (vertices <= 0) return;
  // The batch space is sized by vertices while the bytes come from `used`, and the two can differ.
  // For 4 vertices of 24 bytes with 80 bytes written, 80 are copied and the last 16 are zeroed, so
  // that no leftover contents of the batch are drawn.
  const size_t room = size_t(vertices) * size_t(b->format->stride);
  auto* out = static_cast<uint8_t*>(GR_Batch_ReserveFormat(PrimitiveType(primitiveType), object, b->format, vertices));
  const size_t bytes = std::min<size_t>(room, b->used);
  std::memcpy(out, b->data.get(), bytes);
  if (bytes < room) std::memset(out + bytes, 0, room - bytes);
}

// Replaces the handlers of the switched built-ins only; the others, such as vertex_begin and
// vertex_end, always run their checks.
void VertexBuffer_RegisterWriters(bool checked) {
  for (const HandlerPair& h : kSwitched) Function_Replace(h.name, checked ? h.checked : h.unchecked);
}

// The switched built-ins start out with their checked handlers. The number given for each is the
// argument count that its checked handler insists on.
void RegisterVertexFunctions() {
  Function_Add("vertex_create_buffer", F_VertexCreateBuffer, 0, false);
  Function_Add("vertex_create_buffer_ext", F_VertexCreateBufferExt, 1, false);
  Function_Add("vertex_delete_buffer", F_VertexDeleteBuffer, 1, false);
  Function_Add("vertex_begin", F_VertexBegin, 2, false);
  Function_Add("vertex_end", F_VertexEnd, 1, false);
  Function_Add("vertex_position", F_VertexPositionChecked, 3, false);
  Function_Add("vertex_position_3d", F_VertexPosition3dChecked, 4, false);
  Function_Add("vertex_colour", F_VertexColourChecked, 3, false);
  Function_Add("vertex_argb", F_VertexArgbChecked, 2, false);
  Function_Add("vertex_texcoord", F_VertexTexCoordChecked, 3, false);
  Function_Add("vertex_normal", F_VertexNormalChecked, 4, false);
  Function_Add("vertex_float1", F_VertexFloat1Checked, 2, false);
  Function_Add("vertex_float2", F_VertexFloat2Checked, 3, false);
  Function_Add("vertex_float3", F_VertexFloat3Checked, 4, false);
  Function_Add("vertex_float4", F_VertexFloat4Checked, 5, false);
  Function_Add("vertex_ubyte4", F_VertexUByte4Checked, 5, false);
  Function_Add("vertex_submit", F_VertexSubmitChecked, 3, false);
  Function_Add("vertex_freeze", F_VertexFreezeChecked, 1, false);
  Function_Add("vertex_get_number", F_VertexGetNumber, 1, false);
  Function_Add("vertex_get_buffer_size", F_VertexGetBufferSize, 1, false);
  Function_Add("vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2, false);
  Function_Add("vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4, false);
}
