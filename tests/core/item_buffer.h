// A buffer of typed items for the saved-form tests: each write keeps (type, a copy of the item),
// reads hand them back in order and fail on a type mismatch or past the end.
#pragma once

#include <utility>
#include <vector>

#include "engine/core/seams/data_services.h"
#include "engine/core/value.h"

struct ItemBuffer : DataServices {
  std::vector<std::pair<int, Value>> items;
  size_t next = 0;

  IBuffer* Handle() { return reinterpret_cast<IBuffer*>(this); }
  ~ItemBuffer() override {
    for (auto& item : items) Value_Free(&item.second);
  }
  int Buffer_Write(IBuffer*, int type, const Value* item) override {
    Value copy = Value::MakeUndefined();
    copy.Assign(item);
    items.emplace_back(type, copy);
    return 0;
  }
  // Every item stands for at least 4 bytes of a real buffer.
  int64_t Buffer_Remaining(IBuffer*) override { return int64_t(items.size() - next) * 4; }
  int Buffer_Read(IBuffer*, int type, Value* out) override {
    if (next >= items.size() || items[next].first != type) return -1;
    *out = Value::MakeUndefined();
    out->Assign(&items[next++].second);
    return 0;
  }
};
