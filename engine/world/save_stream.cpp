// Typed saved-game items over a byte buffer.
#include "engine/world/save_stream.h"

#include <cmath>

#include "engine/core/seams/data_services.h"
#include "engine/core/value.h"

// Every numeric item is written as a real Value, whatever its type code. A nonzero return from
// Buffer_Write marks the writer failed, and each later write is then skipped.
void SaveWriter::Put(int type, double v) {
  if (!ok_) return;
  const Value item = Value::MakeReal(v);
  if (DataService().Buffer_Write(buffer_, type, &item) != 0) ok_ = false;
}

void SaveWriter::Text(const std::string& text) {
  if (!ok_) return;
  Value item = Value::MakeUndefined();
  Value_MakeString(&item, text.c_str());
  if (DataService().Buffer_Write(buffer_, kSaveText, &item) != 0) ok_ = false;
  Value_Free(&item);
}

// The read fails on a buffer error, on an item that is not a real, or on a NaN or infinite value.
// The item is freed when it holds something to release, and 0 comes back once the reader has
// failed.
double SaveReader::Get(int type) {
  if (!ok_) return 0;
  Value item = Value::MakeUndefined();
  double v = 0;
  if (DataService().Buffer_Read(buffer_, type, &item) != 0 || !item.Is(ValueKind::Real) || !std::isfinite(item.real))
    ok_ = false;
  else
    v = item.real;
  if (item.NeedsRelease()) Value_Free(&item);
  return ok_ ? v : 0;
}

int32_t SaveReader::S32() {
  const double v = Get(kSaveS32);
  return ok_ ? static_cast<int32_t>(v) : 0;
}

uint32_t SaveReader::U32() {
  const double v = Get(kSaveU32);
  // Kept to its low 32 bits.
  return ok_ ? static_cast<uint32_t>(static_cast<int64_t>(v)) : 0;
}

// A string item whose text pointer is null gives an empty string without failing the reader.
std::string SaveReader::Text() {
  if (!ok_) return std::string();
  Value item = Value::MakeUndefined();
  std::string text;
  if (DataService().Buffer_Read(buffer_, kSaveText, &item) != 0 || !item.Is(ValueKind::String)) ok_ = false;
  else if (const char* t = Value_GetStringText(&item)) text = t;
  if (item.NeedsRelease()) Value_Free(&item);
  return text;
}

// The product is taken in 64 bits so a large count cannot overflow. For example, n = 10 and
// minBytes = 8 need 80 bytes, so with 60 left the reader fails and returns 0.
int32_t SaveReader::Count(int32_t minBytes) {
  const int32_t n = S32();
  if (!ok_) return 0;
  const int64_t left = DataService().Buffer_Remaining(buffer_);
  if (n < 0 || int64_t(n) * minBytes > left) {
    ok_ = false;
    return 0;
  }
  return n;
}
