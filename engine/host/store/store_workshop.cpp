// Readers and writers of the workshop files.
#include "engine/host/store/store_workshop.h"

#include "engine/host/store/store_files.h"

#include <charconv>
#include <set>

namespace {

constexpr size_t kMaxFileBytes = size_t(1) << 20;

std::string Escape(const std::string& text) { return StoreFiles_EscapeField(text); }
bool Unescape(const std::string& field, std::string* out) { return StoreFiles_UnescapeField(field, out); }

template <typename T>
bool Whole(const std::string& field, T* out) {
  if (field.empty()) return false;
  const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), *out);
  return ec == std::errc() && ptr == field.data() + field.size();
}

bool Fail(std::string* error, size_t line, const char* reason) {
  if (error) *error = "line " + std::to_string(line) + ": " + reason;
  return false;
}

// Lines of two tab-separated fields after the magic line.
bool Lines(const char* bytes, size_t size, const char* magic, std::vector<std::pair<std::string, std::string>>* out,
           std::string* error) {
  if (size > kMaxFileBytes) return Fail(error, 0, "larger than the client reads");
  const std::string text(bytes, size);
  size_t at = 0, line = 0;
  bool first = true;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(at, end - at);
    at = end + 1;
    ++line;
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (first) {
      if (row != std::string(magic) + "\t1") return Fail(error, line, "not a workshop file of this version");
      first = false;
      continue;
    }
    if (row.empty()) continue;
    const size_t tab = row.find('\t');
    if (tab == std::string::npos || row.find('\t', tab + 1) != std::string::npos)
      return Fail(error, line, "not two fields");
    out->emplace_back(row.substr(0, tab), row.substr(tab + 1));
  }
  if (first) return Fail(error, 0, "empty");
  return true;
}

bool NoControl(const std::string& text, bool allowLineEnds) {
  for (unsigned char c : text)
    if ((c < 0x20 && !(allowLineEnds && (c == '\n' || c == '\t' || c == '\r'))) || c == 0x7f) return false;
  return true;
}

}  // namespace

bool StoreWorkshop_ValidTag(const std::string& tag) {
  return !tag.empty() && tag.size() <= kStoreMaxTagBytes && tag.find(',') == std::string::npos && NoControl(tag, false);
}

bool StoreWorkshop_ReadItem(const char* bytes, size_t size, StoreItem* out, std::string* error) {
  std::vector<std::pair<std::string, std::string>> lines;
  if (!Lines(bytes, size, "store-item", &lines, error)) return false;
  StoreItem item;
  std::set<std::string> seen;
  size_t n = 1;
  for (const auto& [key, raw] : lines) {
    ++n;
    std::string value;
    if (!Unescape(raw, &value)) return Fail(error, n, "a bad escape");
    if (!seen.insert(key).second) return Fail(error, n, "a field given twice");
    bool ok = true;
    if (key == "title") {
      ok = value.size() <= kStoreMaxTitleBytes && NoControl(value, false);
      item.title = value;
    } else if (key == "description") {
      ok = value.size() <= kStoreMaxDescriptionBytes && NoControl(value, true);
      item.description = value;
    } else if (key == "file" || key == "preview") {
      ok = value.size() <= kStoreMaxFileNameBytes && NoControl(value, false);
      (key == "file" ? item.file : item.preview) = value;
    } else if (key == "tags") {
      ok = value.size() <= kStoreMaxTagsTextBytes;
      size_t start = 0;
      while (ok && !value.empty() && start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos) comma = value.size();
        const std::string tag = value.substr(start, comma - start);
        ok = StoreWorkshop_ValidTag(tag) && item.tags.size() < kStoreMaxTags;
        if (ok) item.tags.push_back(tag);
        start = comma + 1;
      }
    } else if (key == "visibility") {
      ok = Whole(value, &item.visibility) && item.visibility >= 0 && item.visibility <= 3;
    } else if (key == "app") {
      ok = Whole(value, &item.appId);
    } else if (key == "type") {
      ok = Whole(value, &item.fileType);
    } else if (key == "owner") {
      ok = Whole(value, &item.owner);
    } else if (key == "created") {
      ok = Whole(value, &item.created);
    } else if (key == "updated") {
      ok = Whole(value, &item.updated);
    } else if (key == "content") {
      int32_t flag = 0;
      ok = Whole(value, &flag) && (flag == 0 || flag == 1);
      item.hasContent = flag == 1;
    } else {
      return Fail(error, n, "a field of no known kind");
    }
    if (!ok) return Fail(error, n, "a bad value");
  }
  *out = std::move(item);
  return true;
}

std::string StoreWorkshop_WriteItem(const StoreItem& item) {
  std::string tags;
  for (size_t i = 0; i < item.tags.size(); ++i) tags += (i ? "," : "") + item.tags[i];
  std::string text = "store-item\t1\n";
  text += "title\t" + Escape(item.title) + "\n";
  text += "description\t" + Escape(item.description) + "\n";
  text += "file\t" + Escape(item.file) + "\n";
  text += "preview\t" + Escape(item.preview) + "\n";
  text += "tags\t" + Escape(tags) + "\n";
  text += "visibility\t" + std::to_string(item.visibility) + "\n";
  text += "app\t" + std::to_string(item.appId) + "\n";
  text += "type\t" + std::to_string(item.fileType) + "\n";
  text += "owner\t" + std::to_string(item.owner) + "\n";
  text += "created\t" + std::to_string(item.created) + "\n";
  text += "updated\t" + std::to_string(item.updated) + "\n";
  text += std::string("content\t") + (item.hasContent ? "1" : "0") + "\n";
  return text;
}

bool StoreWorkshop_ReadSubscribed(const char* bytes, size_t size, std::vector<StoreSubscription>* out,
                                  std::string* error) {
  std::vector<std::pair<std::string, std::string>> lines;
  if (!Lines(bytes, size, "store-subscribed", &lines, error)) return false;
  std::vector<StoreSubscription> list;
  std::set<uint64_t> seen;
  size_t n = 1;
  for (const auto& [id, added] : lines) {
    ++n;
    StoreSubscription s;
    if (!Whole(id, &s.id) || s.id == 0 || !Whole(added, &s.added)) return Fail(error, n, "a bad subscription");
    if (!seen.insert(s.id).second) return Fail(error, n, "an item subscribed twice");
    if (list.size() >= kStoreMaxSubscriptions) return Fail(error, n, "too many subscriptions");
    list.push_back(s);
  }
  *out = std::move(list);
  return true;
}

std::string StoreWorkshop_WriteSubscribed(const std::vector<StoreSubscription>& list) {
  std::string text = "store-subscribed\t1\n";
  for (const StoreSubscription& s : list) text += std::to_string(s.id) + "\t" + std::to_string(s.added) + "\n";
  return text;
}
