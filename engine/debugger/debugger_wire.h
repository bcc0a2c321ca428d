// The debugger packets' fields: a reader that never reads past its request (a read past the end
// gives 0 and marks the request bad) and a writer that appends to a socket's buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/online/net_socket.h"

struct DebugRequest {
  const uint8_t* data = nullptr;
  int64_t size = 0;
  int64_t at = 0;
  bool bad = false;

  bool Has(int64_t bytes) const { return !bad && bytes >= 0 && size - at >= bytes; }
  template <class T>
  T Read() {
    T v{};
    if (!Has(sizeof(T))) {
      bad = true;
      return T{};
    }
    std::memcpy(&v, data + at, sizeof(T));
    at += sizeof(T);
    return v;
  }
  uint32_t U32() { return Read<uint32_t>(); }
  int32_t S32() { return Read<int32_t>(); }
  uint64_t U64() { return Read<uint64_t>(); }
  double F64() { return Read<double>(); }
  // A u32 length and that many bytes.
  std::string String() {
    const uint32_t n = U32();
    if (!Has(n)) {
      bad = true;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return s;
  }
  // How many items of at least itemBytes each can still follow (bounds a peer's count).
  bool CountFits(int64_t count, int64_t itemBytes) const { return count >= 0 && Has(count * itemBytes); }
};

struct DebugReply {
  SocketBuffer* buffer = nullptr;
  int64_t at = 0;
  bool overflow = false;

  bool Room(int64_t bytes);
  void Bytes(const void* p, int64_t n) {
    if (n <= 0 || !Room(n)) return;
    std::memcpy(buffer->data + at, p, size_t(n));
    at += n;
  }
  template <class T>
  void Put(T v) {
    Bytes(&v, sizeof v);
  }
  void U32(uint32_t v) { Put(v); }
  void S32(int32_t v) { Put(v); }
  void U64(uint64_t v) { Put(v); }
  void F32(float v) { Put(v); }
  void F64(double v) { Put(v); }
  // u32 length + 1, the text and its zero; "<null>" for none.
  void String(const char* text);
  // A u32 placeholder whose place is returned, filled in later by Patch.
  int64_t Placeholder() {
    const int64_t p = at;
    U32(0);
    return p;
  }
  void Patch(int64_t place, uint32_t v) {
    if (place >= 0 && place + 4 <= at) std::memcpy(buffer->data + place, &v, 4);
  }
};
