// The table a kind of resource keeps: a slot per index (empty when its resource is null) and the
// names beside them, filled from the kind's chunk of the data file and grown by the game.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/data_image.h"
#include "engine/world/game_data.h"

template <class T>
struct ResourceTable {
  std::vector<std::unique_ptr<T>> slots;
  std::vector<std::string> names;

  void Clear() {
    slots.clear();
    names.clear();
  }
  int32_t Number() const { return int32_t(slots.size()); }
  T* Get(int32_t index) const {
    if (index < 0 || size_t(index) >= slots.size()) return nullptr;
    return slots[size_t(index)].get();
  }
  bool Exists(int32_t index) const { return Get(index) != nullptr; }
  const char* Name(int32_t index) const { return Exists(index) ? names[size_t(index)].c_str() : "<undefined>"; }
  int32_t Find(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < slots.size(); ++i)
      if (slots[i] && names[i] == name) return int32_t(i);
    return -1;
  }
  bool Delete(int32_t index) {
    if (!Exists(index)) return false;
    slots[size_t(index)].reset();
    names[size_t(index)].clear();
    return true;
  }
  // A new resource in a new slot at the end; its index.
  int32_t Add(std::string name) {
    slots.push_back(std::make_unique<T>());
    names.push_back(std::move(name));
    return Number() - 1;
  }
  // Only the newest slot goes back: every other index is in the game's hands already.
  void GiveBack(int32_t index) {
    if (index < 0 || size_t(index) + 1 != slots.size()) return;
    slots.pop_back();
    names.pop_back();
  }
  // The resource of a slot in range, made empty where the slot was.
  T* Ensure(int32_t index) {
    if (index < 0 || size_t(index) >= slots.size()) return nullptr;
    std::unique_ptr<T>& slot = slots[size_t(index)];
    if (!slot) slot = std::make_unique<T>();
    return slot.get();
  }

  // Reads the kind's chunk: a count, then per slot the offset of its entry (0 for an empty slot),
  // an entry of at least entrySize bytes that begins with its name's offset. load(resource,
  // index, offset, name, &error) reads the entry into the slot's new resource; when it fails, its
  // error is the chunk's.
  template <class Load>
  bool LoadChunk(const ChunkView& chunk, const char* tableError, size_t entrySize, const char* entryError, Load load) {
    ImageCursor c = chunk.Cursor();
    const uint32_t count = c.U32();
    if (!c.Ok() || !c.Fits(count, 4)) return GameData_ChunkError(chunk, tableError);
    slots.resize(count);
    names.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t offset = c.U32();
      if (offset == 0) continue;
      uint32_t nameOffset = 0;
      const char* name = nullptr;
      if (!chunk.image.Contains(offset, entrySize) || !chunk.image.ReadU32(offset, &nameOffset) ||
          !chunk.image.ReadText(nameOffset, &name))
        return GameData_ChunkError(chunk, entryError);
      auto resource = std::make_unique<T>();
      const char* error = nullptr;
      if (!load(*resource, i, offset, name, &error)) return GameData_ChunkError(chunk, error);
      slots[i] = std::move(resource);
      names[i] = name;
    }
    return true;
  }
};
