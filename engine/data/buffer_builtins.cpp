// The buffer_* built-ins.
#include "engine/data/buffer_builtins.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/render_services.h"
#include "engine/data/buffer.h"
#include "engine/data/buffer_async.h"

namespace {

// The common frame ---------------------------------------------------------------------------

bool KindIs(const Value& v, ValueKind kind) { return v.kind == static_cast<uint32_t>(kind); }

void Report(const std::string& prefix, const char* message) { ReportError((prefix + message).c_str(), false); }

// Checks the count and the kinds against a signature: 'n' a real, 's' a string, anything else
// any kind. Reports with the prefix and returns false on the first mismatch.
bool CheckArguments(int argc, const Value* args, const char* signature, const std::string& prefix = "") {
  // The count must equal the signature length exactly; optional arguments are not supported.
  if (argc != static_cast<int>(std::strlen(signature))) {
    Report(prefix, "Illegal argument count");
    return false;
  }
  for (int i = 0; i < argc; ++i) {
    const char want = signature[i];
    // Only 'n' and 's' are checked; any other letter, such as the 'a' used by buffer_write,
    // accepts a value of any kind.
    if ((want == 'n' && !KindIs(args[i], ValueKind::Real)) || (want == 's' && !KindIs(args[i], ValueKind::String))) {
      Report(prefix, "Illegal argument type");
      return false;
    }
  }
  return true;
}

// A number truncated toward zero to 32 bits (NaN and numbers outside the range: INT32_MIN).
int32_t Int(const Value* args, int index) { return Buffer_TruncateToInt32(args[index].real); }
// Sizes and positions: truncated to 64 bits, numbers beyond held at its ends, so that a number
// past 32 bits is refused or clamped as itself rather than read as INT32_MIN (NaN: INT64_MIN).
int64_t Int64(const Value* args, int index) {
  const double v = args[index].real;
  // Values at or above 2^63 are held at INT64_MAX, so 1e19 becomes 9223372036854775807 rather than
  // reaching the conversion.
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  return Buffer_TruncateToInt64(v);
}

IBuffer* LiveBuffer(const Value* args, int index, const std::string& prefix = "") {
  IBuffer* buffer = GetBufferById(Int(args, index));
  if (!buffer) Report(prefix, "Illegal Buffer Index");
  return buffer;
}

// Checks the arguments and finds the buffer named by the first one.
IBuffer* Frame(int argc, const Value* args, const char* signature, const std::string& prefix = "") {
  // The buffer is only looked up once the arguments pass, so a bad count or kind reports just that
  // one error.
  return CheckArguments(argc, args, signature, prefix) ? LiveBuffer(args, 0, prefix) : nullptr;
}

// Stream built-ins -------------------------------------------------------------------------------

void buffer_create(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // Stays -1 when any check fails; on success it becomes the new buffer's id.
  result.SetReal(-1);
  const std::string prefix = "buffer_create: ";
  if (!CheckArguments(argc, args, "nnn", prefix)) return;
  const int32_t alignment = Int(args, 2);
  // The size goes through Int64 so a size such as 5e9 is passed on as itself instead of becoming
  // INT32_MIN.
  if (Int64(args, 0) < 1) return Report(prefix, "Illegal size");
  // Alignment must lie in 1..1024; 0 or 2048 is refused.
  if (alignment < 1 || alignment > 1024) return Report(prefix, "Illegal alignment size");
  result.SetReal(CreateBuffer(Int64(args, 0), Int(args, 1), alignment));
}

void buffer_delete(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(0);
  if (!CheckArguments(argc, args, "n")) return;
  IBuffer* buffer = GetBufferById(Int(args, 0));
  // An id with no buffer is ignored without an error.
  if (!buffer) return;
  // A buffer still held by a pending asynchronous load cannot be deleted.
  if (buffer->inUseCount > 0) return Report("", "Cannot delete buffer, it's in use");
  DeleteBufferById(Int(args, 0));
}

void buffer_write(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(-1);
  IBuffer* buffer = Frame(argc, args, "nna");
  if (!buffer) return;
  const int32_t type = Int(args, 1);
  const Value& value = args[2];
  // Strings may only be written as buffer_string or buffer_text; numbers and bools as any type
  // except buffer_string, so a string written as another type reports an error.
  const bool text = KindIs(value, ValueKind::String) && (type == buffer_string || type == buffer_text);
  const bool number = (KindIs(value, ValueKind::Real) || KindIs(value, ValueKind::Bool)) && type != buffer_string;
  if (!text && !number) return Report("", "Wrong rwl type for buffer type");
  result.SetReal(buffer->Write(type, &value));
}

void buffer_read(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(0);
  IBuffer* buffer = Frame(argc, args, "nn");
  if (!buffer) return;
  // Only a failed read that left the past-end marker as a real reports the error; the marker is
  // then replaced by 0.
  if (buffer->Read(Int(args, 1), &result) != 0 && KindIs(result, ValueKind::Real) && result.real == kBufferReadPastEnd) {
    Report("", "Attempting to read from outside the buffer, returning 0");
    result.SetReal(0);
  }
}

void buffer_poke(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(0);
  // Arguments pass in script order: offset, type, then the value itself.
  if (IBuffer* buffer = Frame(argc, args, "nnnn")) buffer->Poke(Int(args, 1), Int(args, 2), &args[3]);
}

void buffer_peek(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(0);
  if (IBuffer* buffer = Frame(argc, args, "nnn")) buffer->Peek(Int(args, 1), Int(args, 2), &result);
}

void buffer_seek(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(-1);
  // The base is truncated to 32 bits, the offset to 64 bits.
  if (IBuffer* buffer = Frame(argc, args, "nnn")) result.SetReal(double(buffer->Seek(Int(args, 1), Int64(args, 2))));
}

void buffer_tell(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(-1);
  if (IBuffer* buffer = Frame(argc, args, "n")) result.SetReal(double(buffer->Position()));
}

void buffer_get_size(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(-1);
  if (IBuffer* buffer = Frame(argc, args, "n")) result.SetReal(double(buffer->size));
}

void buffer_resize(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(0);
  // The new size is read in 64 bits, like buffer_create's size.
  if (IBuffer* buffer = Frame(argc, args, "nn")) buffer->Resize(Int64(args, 1));
}

void buffer_fill(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(0);
  // Script order is buffer, offset, type, value, size; Fill receives them as offset, size, type,
  // value.
  if (IBuffer* buffer = Frame(argc, args, "nnnnn")) buffer->Fill(Int(args, 1), Int(args, 4), Int(args, 2), &args[3], -1, true);
}

void buffer_copy(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(0);
  if (!CheckArguments(argc, args, "nnnnn")) return;
  IBuffer* source = GetBufferById(Int(args, 0));
  IBuffer* destination = GetBufferById(Int(args, 3));
  // A missing source or destination gives the same message.
  if (!source || !destination) return Report("", "Illegal Source Buffer Index");
  // Copying a buffer onto itself is refused before Copy runs.
  if (source == destination) return Report("", "Source and Destination buffers can't be the same");
  // Script order is source, offset, size, destination, destination offset.
  source->Copy(Int(args, 1), Int(args, 2), destination, Int(args, 4));
}

void buffer_sizeof(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(-1);
  // Only the type is needed; no buffer is looked up.
  if (CheckArguments(argc, args, "n")) result.SetReal(BufferTypeSize(Int(args, 0)));
}

void buffer_get_address(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // A null pointer is returned whenever the frame check fails.
  result = Value::MakePointer(nullptr);
  if (IBuffer* buffer = Frame(argc, args, "n", "buffer_get_address: ")) result = Value::MakePointer(buffer->GetData());
}

// Whole-buffer built-ins ---------------------------------------------------------------------------

const char* Text(const Value* args, int index) { return Value_GetStringText(&args[index]); }

void buffer_save(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(0);
  // Offset 0 and size -1 are passed for the whole-buffer save.
  if (IBuffer* buffer = Frame(argc, args, "ns")) buffer->Save(Text(args, 1), 0, -1);
}

void buffer_save_ext(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(0);
  if (IBuffer* buffer = Frame(argc, args, "nsnn")) buffer->Save(Text(args, 1), Int(args, 2), Int(args, 3));
}

// A new buffer made by fill, kept under a new id when fill succeeds; else "Cannot load buffer file".
template <class Fill>
void NewBufferFrom(Value& result, int argc, const Value* args, Fill fill) {
  // The fresh buffer is owned here until Buffer_AddToTable takes it; on failure it is deleted, so
  // only a successful fill returns a new id.
  result.SetReal(-1);
  if (!CheckArguments(argc, args, "s")) return;
  auto* buffer = new Buffer_Standard();
  if (!fill(buffer, Text(args, 0))) {
    delete buffer;
    return Report("", "Cannot load buffer file");
  }
  result.SetReal(Buffer_AddToTable(buffer));
}

void buffer_load(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // A missing name counts as a failed load.
  NewBufferFrom(result, argc, args, [](IBuffer* b, const char* name) { return name && b->Load(name, 0, -1, 0); });
}

void buffer_load_ext(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(0);
  // Loads into an existing buffer at the offset in the third argument.
  if (IBuffer* buffer = Frame(argc, args, "nsn")) buffer->Load(Text(args, 1), 0, -1, Int(args, 2));
}

void buffer_load_partial(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(0);
  if (IBuffer* buffer = Frame(argc, args, "nsnnn")) buffer->Load(Text(args, 1), Int(args, 2), Int(args, 3), Int(args, 4));
}

void buffer_md5(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // Starts as a shared null string, which is what a failed check returns.
  Value_SetStringShared(&result, nullptr);
  if (IBuffer* buffer = Frame(argc, args, "nnn")) buffer->MD5(&result, Int(args, 1), Int(args, 2));
}

void buffer_sha1(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  Value_SetStringShared(&result, nullptr);
  if (IBuffer* buffer = Frame(argc, args, "nnn")) buffer->SHA1(&result, Int(args, 1), Int(args, 2));
}

void buffer_base64_encode(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(-1);
  if (IBuffer* buffer = Frame(argc, args, "nnn")) buffer->Base64Encode(&result, Int(args, 1), Int(args, 2));
}

void buffer_base64_decode(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  NewBufferFrom(result, argc, args, [](IBuffer* b, const char* text) { return b->Base64Decode(text, 0, -1); });
}

void buffer_base64_decode_ext(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(0);
  if (IBuffer* buffer = Frame(argc, args, "nsn")) buffer->Base64Decode(Text(args, 1), Int(args, 2), -1);
}

// Surfaces ---------------------------------------------------------------------------------------

// The frame of both surface built-ins: the buffer, and a surface that exists.
IBuffer* SurfaceFrame(int argc, const Value* args, const char* name) {
  // For example "Error in buffer_get_surface(): ".
  const std::string prefix = std::string("Error in ") + name + "(): ";
  IBuffer* buffer = Frame(argc, args, "nnnnn", prefix);
  if (!buffer) return nullptr;
  // The surface is checked only after the buffer and arguments pass.
  if (!RenderService().GR_Surface_Exists(Int(args, 1))) {
    Report(prefix, "surface does not exist");
    return nullptr;
  }
  return buffer;
}

void buffer_get_surface(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(-1);
  if (IBuffer* buffer = SurfaceFrame(argc, args, "buffer_get_surface"))
    buffer->GetSurface(Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4));
}

void buffer_set_surface(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(-1);
  if (IBuffer* buffer = SurfaceFrame(argc, args, "buffer_set_surface"))
    buffer->SetSurface(Int(args, 1), GetArgInt32(args, 3), GetArgInt32(args, 4));
}

// Vertex buffers -----------------------------------------------------------------------------------

using VertexView = RenderServices::VertexBufferView;

// A new buffer of count vertices from start; the common checks of both create built-ins.
void CreateFromVertexBuffer(Value& result, int argc, const Value* args, bool ranged) {
  result.SetReal(-1);
  // The prefix names whichever of the two built-ins was called.
  const std::string prefix = ranged ? "buffer_create_from_vertex_buffer_ext: " : "buffer_create_from_vertex_buffer: ";
  if (!CheckArguments(argc, args, ranged ? "nnnnn" : "nnn", prefix)) return;
  VertexView view;
  if (!RenderService().VertexBuffer_Get(Int(args, 0), &view)) return Report(prefix, "Specified vertex buffer doesn't exist.");
  if (view.frozen) return Report(prefix, "Can't create buffer from frozen vertex buffer.");
  // Empty vertex buffers and those without data are refused before any range is computed.
  if (view.vertexCount <= 0 || view.vertexSize <= 0 || !view.data)
    return Report(prefix, "Can't create buffer from empty vertex buffer.");
  const int32_t alignment = Int(args, 2);
  if (alignment < 1 || alignment > 1024) return Report(prefix, "Illegal alignment size");
  int32_t start = 0;
  int32_t count = view.vertexCount;
  if (ranged) {
    start = Int(args, 3);
    count = Int(args, 4);
    if (count <= 0) return Report(prefix, "Specified number of verts invalid.");
    if (start < 0 || start >= view.vertexCount) return Report(prefix, "Specified start vertex out of range.");
    // The count is clamped to what remains: 100 vertices, start 90, count 20 gives 10.
    count = std::min(count, view.vertexCount - start);
  }
  // The product is taken in 64 bits so a byte count above INT32_MAX is caught instead of wrapping.
  const int64_t bytes = int64_t(count) * view.vertexSize;
  if (bytes > std::numeric_limits<int32_t>::max()) return Report("buffer_create_from_vertex_buffer: ", "Error occurred created buffer");
  const int32_t id = CreateBuffer(static_cast<int32_t>(bytes), Int(args, 1), alignment);
  // The id is returned to the script before the lookup below is checked.
  result.SetReal(id);
  IBuffer* buffer = GetBufferById(id);
  if (!buffer) return Report("buffer_create_from_vertex_buffer: ", "Error occurred created buffer");
  // Copying begins at vertex start, so the source pointer advances by start * vertexSize bytes.
  CopyMemoryToBuffer(buffer, view.data + int64_t(start) * view.vertexSize, static_cast<int32_t>(bytes), 0,
                     static_cast<int32_t>(bytes), 0, false, false, false);
}

void buffer_create_from_vertex_buffer(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  CreateFromVertexBuffer(result, argc, args, false);
}

void buffer_create_from_vertex_buffer_ext(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  CreateFromVertexBuffer(result, argc, args, true);
}

// No argument count or kind check is made, and the result is never set.
void buffer_copy_from_vertex_buffer(Value&, CInstance*, CInstance*, int, Value* args) {
  const std::string prefix = "buffer_copy_from_vertex_buffer: ";
  const int32_t vertexBuffer = GetArgInt32(args, 0);
  int32_t start = GetArgInt32(args, 1);
  int32_t count = GetArgInt32(args, 2);
  const int32_t destinationId = GetArgInt32(args, 3);
  const int32_t destinationOffset = GetArgInt32(args, 4);
  VertexView view;
  if (!RenderService().VertexBuffer_Get(vertexBuffer, &view)) return Report(prefix, "Illegal Vertex Buffer Index");
  if (view.frozen) return Report(prefix, "Can't copy from frozen vertex buffer.");
  if (view.vertexCount <= 0 || view.vertexSize <= 0 || !view.data)
    return Report(prefix, "Can't copy from empty vertex buffer.");
  if (count <= 0) return Report(prefix, "Specified number of verts invalid.");
  if (start < 0 || start >= view.vertexCount) return Report(prefix, "Specified start vertex out of range.");
  count = std::min(count, view.vertexCount - start);
  IBuffer* destination = GetBufferById(destinationId);
  if (!destination) return Report(prefix, "Illegal Destination Buffer Index");
  // The whole vertex buffer's byte length is passed as the source length; start * vertexSize
  // selects the part copied from it.
  const int64_t total = int64_t(view.vertexCount) * view.vertexSize;
  // A vertex buffer over INT32_MAX bytes returns silently, with no error.
  if (total > std::numeric_limits<int32_t>::max()) return;
  CopyMemoryToBuffer(destination, view.data, static_cast<int32_t>(total), start * view.vertexSize,
                     count * view.vertexSize, destinationOffset,
                     destination->kind == buffer_grow || destination->size == 0, destination->kind == buffer_wrap, false);
}

// One registration entry: the script name, its handler and the argument count it is registered
// with.
struct BufferFunction {
  const char* name;
  BuiltinHandler handler;
  int32_t argumentCount;
};

}  // namespace

void RegisterBufferFunctions() {
  static const BufferFunction kFunctions[] = {
      {"buffer_create", buffer_create, 3},
      {"buffer_delete", buffer_delete, 1},
      {"buffer_write", buffer_write, 3},
      {"buffer_read", buffer_read, 2},
      {"buffer_poke", buffer_poke, 4},
      {"buffer_peek", buffer_peek, 3},
      {"buffer_seek", buffer_seek, 3},
      {"buffer_save", buffer_save, 2},
      {"buffer_save_ext", buffer_save_ext, 4},
      {"buffer_load", buffer_load, 1},
      {"buffer_load_ext", buffer_load_ext, 3},
      {"buffer_load_partial", buffer_load_partial, 5},
      {"buffer_save_async", F_BUFFER_Save_Async, 4},
      {"buffer_load_async", F_BUFFER_Load_Async, 4},
      {"buffer_async_group_begin", F_BUFFER_Async_Group_Begin, 1},
      {"buffer_async_group_end", F_BUFFER_Async_Group_End, 0},
      {"buffer_async_group_option", F_BUFFER_Async_Group_Option, 2},
      {"buffer_copy", buffer_copy, 5},
      {"buffer_fill", buffer_fill, 5},
      {"buffer_get_size", buffer_get_size, 1},
      {"buffer_tell", buffer_tell, 1},
      {"buffer_resize", buffer_resize, 2},
      {"buffer_md5", buffer_md5, 3},
      {"buffer_sha1", buffer_sha1, 3},
      {"buffer_base64_encode", buffer_base64_encode, 3},
      {"buffer_base64_decode", buffer_base64_decode, 1},
      {"buffer_base64_decode_ext", buffer_base64_decode_ext, 3},
      {"buffer_sizeof", buffer_sizeof, 1},
      {"buffer_get_address", buffer_get_address, 1},
      {"buffer_get_surface", buffer_get_surface, 5},
      {"buffer_set_surface", buffer_set_surface, 5},
      {"buffer_create_from_vertex_buffer", buffer_create_from_vertex_buffer, 3},
      {"buffer_create_from_vertex_buffer_ext", buffer_create_from_vertex_buffer_ext, 5},
      {"buffer_copy_from_vertex_buffer", buffer_copy_from_vertex_buffer, 5},
  };
  // Each entry is added under its own name with the argument count listed beside it.
  for (const BufferFunction& f : kFunctions) Function_Add(f.name, f.handler, f.argumentCount, false);
}
