// Typed writes and reads of saved games over a byte buffer (through the data services): every
// read checks that it succeeded, and the first failure sticks, so a record is read whole and
// tested once.
#pragma once

#include <cstdint>
#include <string>

class IBuffer;

// Buffer type codes of the saved-game items.
constexpr int kSaveU32 = 5;
constexpr int kSaveS32 = 6;
constexpr int kSaveF32 = 8;
constexpr int kSaveF64 = 9;
constexpr int kSaveText = 11;

class SaveWriter {
 public:
  explicit SaveWriter(IBuffer* buffer) : buffer_(buffer) {}
  bool Ok() const { return ok_; }
  void S32(int32_t v) { Put(kSaveS32, v); }
  void U32(uint32_t v) { Put(kSaveU32, v); }
  void F32(float v) { Put(kSaveF32, v); }
  void F64(double v) { Put(kSaveF64, v); }
  void Flag(bool v) { S32(v ? 1 : 0); }
  void Text(const std::string& text);
  IBuffer* Buffer() const { return buffer_; }
  void Fail() { ok_ = false; }

 private:
  void Put(int type, double v);
  IBuffer* buffer_;
  bool ok_ = true;
};

class SaveReader {
 public:
  explicit SaveReader(IBuffer* buffer) : buffer_(buffer) {}
  bool Ok() const { return ok_; }
  void Fail() { ok_ = false; }
  int32_t S32();
  uint32_t U32();
  float F32() { return static_cast<float>(Get(kSaveF32)); }
  double F64() { return Get(kSaveF64); }
  bool Flag() { return S32() != 0; }
  std::string Text();
  // A count of records of at least minBytes each: fails (0) when negative or when that many could
  // not fit in the bytes left.
  int32_t Count(int32_t minBytes);
  IBuffer* Buffer() const { return buffer_; }

 private:
  double Get(int type);
  IBuffer* buffer_;
  bool ok_ = true;
};
