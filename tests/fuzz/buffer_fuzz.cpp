// libFuzzer target: any bytes as a file read with buffer_load and then walked by the game's
// typed reads, peeks and seeks (the steps taken from the input's first bytes), and as text for
// buffer_base64_decode. Nothing may crash, leak or read outside a buffer. With
// FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus and ends.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value.h"
#include "engine/data/buffer.h"
#include "engine/data/buffer_builtins.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

// Input: a step count n (low 5 bits of byte 0), n step bytes, then the file's bytes.
std::vector<uint8_t> Seed(std::vector<uint8_t> steps, const std::string& file) {
  std::vector<uint8_t> seed{uint8_t(steps.size())};
  seed.insert(seed.end(), steps.begin(), steps.end());
  seed.insert(seed.end(), file.begin(), file.end());
  return seed;
}

std::vector<std::vector<uint8_t>> Seeds() {
  const std::string numbers("\x01\x02\x03\x04\x05\x06\x07\x08\x00\x00\x80\x3F\x00\x00\x00\x00\x00\x00\xF0\x3F", 20);
  return {
      Seed({buffer_u8, buffer_s16, buffer_u32, buffer_f32, buffer_f64, buffer_u64}, numbers),
      Seed({buffer_string, buffer_string, buffer_text, 0x40 | buffer_u32, 0x80 | buffer_f16}, std::string("ab\0cd\0tail", 10)),
      Seed({0xC0 | 2, buffer_s8, 0xC0 | 1, buffer_bool}, "aGVsbG8gd29ybGQ="),
  };
}

// The game's call of a built-in by name; the result is released.
void Call(const char* name, std::vector<Value> args, Value* result = nullptr) {
  int32_t index = -1;
  if (!Function_Find(name, &index)) std::abort();
  std::vector<Value*> pointers;
  for (Value& v : args) pointers.push_back(&v);
  Value r = Value::MakeUndefined();
  Function_CallByIndex(nullptr, nullptr, r, int(pointers.size()), index, pointers.data());
  if (result) *result = r;
  else if (r.NeedsRelease()) Value_Free(&r);
  for (Value& v : args)
    if (v.NeedsRelease()) Value_Free(&v);
}

Value Real(double v) { return Value::MakeReal(v); }
Value Text(const std::string& text) {
  Value v = Value::MakeUndefined();
  Value_SetString(&v, text.c_str());
  return v;
}

std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Setup("buffer", Seeds);
  ShowErrorDialogs = false;
  Function_Free();
  RegisterBufferFunctions();
  char pattern[] = "/tmp/holdout-fuzz-buffer-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_path = std::string(pattern) + "/input.bin";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t stepCount = std::min<size_t>(data[0] & 31, size - 1);
  const std::vector<uint8_t> steps(data + 1, data + 1 + stepCount);
  const std::vector<uint8_t> file(data + 1 + stepCount, data + size);
  datapack::WriteFile(g_path, file);

  Value loaded = Value::MakeUndefined();
  Call("buffer_load", {Text(g_path)}, &loaded);
  const double id = loaded.real;
  // Each step: the low 4 bits a type code (some not valid), the high 2 bits the access.
  for (size_t i = 0; i < steps.size(); ++i) {
    const int32_t type = steps[i] & 15;
    const double argument = i + 1 < steps.size() ? double(int8_t(steps[i + 1])) * 37 : 0;
    switch (steps[i] >> 6) {
      case 0: Call("buffer_read", {Real(id), Real(type)}); break;
      case 1: Call("buffer_peek", {Real(id), Real(argument), Real(type)}); break;
      case 2: Call("buffer_seek", {Real(id), Real(type % 3), Real(argument)}); break;
      default: Call("buffer_tell", {Real(id)}); break;
    }
  }
  // The file's bytes (up to a zero byte) as base64 text.
  Value decoded = Value::MakeUndefined();
  Call("buffer_base64_decode", {Text(std::string(file.begin(), file.end()).c_str())}, &decoded);
  Buffer_FreeAll();
  unlink(g_path.c_str());
  return 0;
}
