// The stand-in store client's workshop files: one folder per published item under
// "store/workshop/<id>/" with its metadata ("item.txt"), its content ("content/") and its
// preview, and the local user's subscriptions ("store/workshop/subscribed.txt"). Outside input
// like every file of the client's: lengths and counts are capped and a damaged file is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kStoreMaxTitleBytes = 128;
constexpr size_t kStoreMaxDescriptionBytes = 7999;
constexpr size_t kStoreMaxTags = 100;
constexpr size_t kStoreMaxTagBytes = 255;
constexpr size_t kStoreMaxTagsTextBytes = 1024;
constexpr size_t kStoreMaxFileNameBytes = 259;
constexpr size_t kStoreMaxSubscriptions = 1000;
constexpr size_t kStoreMaxItems = 10000;

struct StoreItem {
  std::string title, description;
  std::string file;     // a legacy item's cloud file, its content
  std::string preview;  // the preview's file name in the item's folder
  int32_t visibility = 0;
  std::vector<std::string> tags;
  uint32_t appId = 0;
  int32_t fileType = 0;
  uint64_t owner = 0;
  uint32_t created = 0, updated = 0;
  bool hasContent = false;  // a content folder was submitted
};
struct StoreSubscription {
  uint64_t id = 0;
  uint32_t added = 0;
};

// A tag the client keeps: 1 to 255 bytes, no comma and no control byte.
bool StoreWorkshop_ValidTag(const std::string& tag);
bool StoreWorkshop_ReadItem(const char* bytes, size_t size, StoreItem* out, std::string* error);
std::string StoreWorkshop_WriteItem(const StoreItem& item);
bool StoreWorkshop_ReadSubscribed(const char* bytes, size_t size, std::vector<StoreSubscription>* out,
                                  std::string* error);
std::string StoreWorkshop_WriteSubscribed(const std::vector<StoreSubscription>& list);
