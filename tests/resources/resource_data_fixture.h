// Loads game data made with the datapack writer through the runner's chunk walk, with the
// resource readers registered, and empties the resource tables afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/seams/resource_services.h"
#include "engine/resources/background.h"
#include "engine/resources/path.h"
#include "engine/resources/sprite.h"
#include "engine/world/game_data.h"
#include "engine/world/header_chunk.h"
#include "tools/datapack/datapack.h"

template <class Base>
class ResourceDataTestOn : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    Header_Reset();
    GameData_Reset();
    GameData_ResetChunkReaders();
    Resources_RegisterServices();
  }
  void TearDown() override {
    Sprite_Free();
    Background_Free();
    Path_Free();
    GameData_Reset();
    GameData_ResetChunkReaders();
    Header_Reset();
    Base::TearDown();
  }

  // A game whose chunks after the header come from the writer callback.
  static std::vector<uint8_t> Game(const std::function<void(datapack::GameDataWriter&)>& chunks) {
    datapack::GameDataWriter out;
    datapack::WriteHeader(out, datapack::Header{});
    chunks(out);
    return out.Build();
  }
  // Walks the image as start-up does; the image stays alive for the pointers into it.
  bool Load(std::vector<uint8_t> image) {
    image_ = std::move(image);
    GameData().loaded = true;
    PreScanChunks(image_.data(), image_.size());
    return ProcessChunks(image_.data(), image_.size());
  }
  // The body of the first chunk with the tag (its offset in the image), for damaging it.
  static size_t ChunkBody(const std::vector<uint8_t>& image, const char* tag) {
    for (size_t at = 8; at + 8 <= image.size();) {
      const uint32_t length = uint32_t(image[at + 4]) | uint32_t(image[at + 5]) << 8 | uint32_t(image[at + 6]) << 16 |
                              uint32_t(image[at + 7]) << 24;
      if (std::equal(tag, tag + 4, image.begin() + long(at))) return at + 8;
      at += 8 + length;
    }
    return 0;
  }
  static void Put32(std::vector<uint8_t>* image, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*image)[at + size_t(i)] = uint8_t(value >> (8 * i));
  }
  static uint32_t Get32(const std::vector<uint8_t>& image, size_t at) {
    return uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 | uint32_t(image[at + 2]) << 16 |
           uint32_t(image[at + 3]) << 24;
  }

  std::vector<uint8_t> image_;
};
using ResourceDataTest = ResourceDataTestOn<::testing::Test>;
