// The HTTP built-ins and their completions.
#include "engine/platform/http_builtins.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/function_table.h"
#include "engine/core/memory_manager.h"
#include "engine/core/text.h"
#include "engine/core/value.h"
#include "engine/data/buffer.h"
#include "engine/platform/event_map.h"
#include "engine/data/ds_map.h"
#include "engine/platform/save_area.h"

namespace {

// The received bytes as a terminated text.
std::string ReceivedText(const HTTP_REQ_CONTEXT* record) {
  // Guards the size_t conversion and the strnlen below against a negative length and a null block.
  if (!record->data || record->dataLength <= 0) return std::string();
  // dataLength can be larger than the block: with 5000 and a capacity of 4096, at most 4096 bytes
  // are looked at.
  const size_t length = size_t(std::min(record->dataLength, record->dataCapacity));
  const auto* bytes = reinterpret_cast<const char*>(record->data);
  // The text ends at the first zero byte, so the five bytes "ab\0cd" give "ab" while Received
  // still counts five.
  return std::string(bytes, strnlen(bytes, length));
}

int32_t Received(const HTTP_REQ_CONTEXT* record) {
  return record->data ? std::max(0, std::min(record->dataLength, record->dataCapacity)) : 0;
}

const char* Url(const HTTP_REQ_CONTEXT* record) { return record->url ? record->url : ""; }

// Undoes the cast in F_HttpRequest. The pointer value itself is the id, so it must not be
// dereferenced and there is nothing to free.
int32_t BufferIdOf(void* userData) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(userData)); }

void SetId(Value& result, int32_t id) { result = Value::MakeReal(id); }

// A started request answers with the id the request list gives it: the counter before the call.
void SetStarted(Value& result, int32_t id, bool started) { SetId(result, started ? id : -1); }

// The kind of request the transfer is told (it does not read it).
constexpr int kHttpRequestKindScript = 0;

void F_HttpPostString(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* url = GetArgString(args, 0);
  const char* body = GetArgString(args, 1);
  // A refused address answers -1 before a request is started, so no completion follows for it.
  if (!Http_UrlAllowed(url)) return SetId(result, -1);
  const int32_t id = OnlineService().AsyncRequest_PeekNextId();
  SetStarted(result, id, OnlineService().HTTP_Post(url, body ? body : "", HttpResult_Text, nullptr, nullptr));
}

void F_HttpGet(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* url = GetArgString(args, 0);
  if (!Http_UrlAllowed(url)) return SetId(result, -1);
  const int32_t id = OnlineService().AsyncRequest_PeekNextId();
  SetStarted(result, id, OnlineService().HTTP_Get(url, kHttpRequestKindScript, HttpResult_Text, nullptr, nullptr));
}

// The file name passes through three owners: the local string, then a memory-manager copy, then
// the started request, whose cleanup HttpResult_FreeFileName releases it.
void F_HttpGetFile(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* url = GetArgString(args, 0);
  const char* local = GetArgString(args, 1);
  // Tested before the path work below, so a refused address creates no folders and allocates no
  // name.
  if (!Http_UrlAllowed(url)) return SetId(result, -1);
  // Checked before any folder is made: a link on the way may lead out of the save area. A refused
  // name leaves the request without a file, so its completion reports the failure.
  const std::string target = LoadSave_WritablePath(local);
  if (!target.empty()) File_CreatePathDirectories(target.c_str());
  // The completion reads the name after this function has returned, when target is gone, so the
  // request needs its own copy.
  char* name = StringDuplicate(target.c_str());
  const int32_t id = OnlineService().AsyncRequest_PeekNextId();
  const bool started =
      OnlineService().HTTP_Get(url, kHttpRequestKindScript, HttpResult_File, HttpResult_FreeFileName, name);
  if (!started) MemoryManager::Free(name);  // the name is still ours
  SetStarted(result, id, started);
}

void F_HttpRequest(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* url = GetArgString(args, 0);
  const char* method = GetArgString(args, 1);
  // -1 stands for "no Content-Length given"; Http_HeadersFromMap overwrites it only when the map
  // has that key.
  int32_t declaredLength = -1;
  const std::string headers = Http_HeadersFromMap(GetArgInt32(args, 2), &declaredLength);
  if (!Http_UrlAllowed(url)) return SetId(result, -1);
  OnlineServices& online = OnlineService();
  const int32_t id = online.AsyncRequest_PeekNextId();
  const char* verb = method ? method : "GET";
  // The kind of the fourth argument picks the route: a string is the body itself, anything else is
  // read as a buffer id.
  if (args[3].Is(ValueKind::String)) {
    const char* body = Value_GetStringText(&args[3]);
    SetStarted(result, id,
               online.HTTP_Request(url, verb, headers.c_str(), body ? body : "", -1, HttpResult_Text, nullptr, nullptr));
    return;
  }
  const int32_t bufferId = GetArgInt32(args, 3);
  IBuffer* buffer = GetBufferById(bufferId);
  // The position tells a buffer to send from a buffer to fill. One rewound to 0 counts as having
  // no body even when it holds bytes, and then receives the reply.
  if (buffer && buffer->Position() > 0) {
    // The buffer's bytes are the body; the reply comes back as text.
    const int32_t length = declaredLength >= 0 ? int32_t(std::min<int64_t>(declaredLength, buffer->size)) : -1;
    // A declared length of 500 on a buffer of 300 bytes is cut to 300, and without the header -1
    // is passed. The position chose this branch but does not limit the body.
    SetStarted(result, id,
               online.HTTP_Request(url, verb, headers.c_str(), reinterpret_cast<const char*>(buffer->GetData()),
                                   length, HttpResult_Text, nullptr, nullptr));
    return;
  }
  // No body: the reply goes into the buffer.
  SetStarted(result, id,
             online.HTTP_Request(url, verb, headers.c_str(), nullptr, -1, HttpResult_Buffer, nullptr,
                                 reinterpret_cast<void*>(static_cast<intptr_t>(bufferId))));
}

// The number in each row matches the arguments its function reads without looking at the count it
// is passed: F_HttpRequest reads args[0] to args[3], hence 4.
constexpr NamedBuiltin kBuiltins[] = {
    {"http_post_string", F_HttpPostString, 2},
    {"http_get", F_HttpGet, 1},
    {"http_get_file", F_HttpGetFile, 2},
    {"http_request", F_HttpRequest, 4},
};

}  // namespace

bool Http_UrlAllowed(const char* url) {
  return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

std::string Http_HeadersFromMap(int32_t mapId, int32_t* bodyLength) {
  std::string text;
  const CDS_Map* map = GetDsMap(mapId);
  if (!map) return text;
  map->ForEach([&](const MapPair* entry) {
    const MapPair& pair = *entry;
    const char* key = Value_GetStringText(&pair.key);
    const char* value = Value_GetStringText(&pair.value);
    if (!pair.key.Is(ValueKind::String) || !pair.value.Is(ValueKind::String) || !key || !value) return;
    text += key;
    text += ": ";
    text += value;
    text += "\r\n";
    // The match is exact too: "content-length" still goes into the header text but leaves
    // *bodyLength alone. A value of "12abc" gives 12 and "abc" gives 0.
    if (std::strcmp(key, "Content-Length") == 0) *bodyLength = std::atoi(value);
  });
  return text;
}

// The event's "status" follows the byte count, not the HTTP status: a 404 page with a body reports
// 0, an empty 204 reply reports -1. Scripts tell the two apart by "http_status".
int32_t HttpResult_Text(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId) {
  // Held in a local because the c_str() pointer has to stay valid through the CreateEventMap call.
  const std::string text = ReceivedText(record);
  *mapId = CreateEventMap(6, "id", double(record->id), nullptr, "url", 0.0, Url(record), "result", 0.0,
                                     text.c_str(), "http_status", double(record->httpStatus), nullptr,
                                     "response_headers", double(record->headerMap), nullptr, "status",
                                     Received(record) > 0 ? 0.0 : -1.0, nullptr);
  return kHttpEventSubNumber;
}

// Here "result" is the local file name rather than the content, and "status" tells whether the
// file was written.
int32_t HttpResult_File(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId) {
  const char* name = static_cast<const char*>(userData);
  // The name is empty when F_HttpGetFile found no writable path; the && chain then skips the write
  // and the status becomes -1.
  const bool written = name && name[0] && LoadSave_WriteFile(name, record->data, Received(record));
  *mapId = CreateEventMap(6, "id", double(record->id), nullptr, "url", 0.0, Url(record), "result", 0.0,
                                     name ? name : "", "http_status", double(record->httpStatus), nullptr,
                                     "response_headers", double(record->headerMap), nullptr, "status",
                                     written ? 0.0 : -1.0, nullptr);
  return kHttpEventSubNumber;
}

// Copies the reply in at the buffer's current position and reports the position afterwards as
// "result".
int32_t HttpResult_Buffer(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId) {
  const int32_t received = Received(record);
  double position = 0.0;
  // The buffer is looked up again by id because the script may have deleted it during the
  // transfer. In that case "result" stays 0 and the event is still built.
  if (IBuffer* buffer = GetBufferById(BufferIdOf(userData))) {
    if (received > 0) {
      // A position past any buffer's reach is refused by the copy, not cut to 32 bits; a wrap
      // buffer's runs on from its place in the block.
      const bool wraps = buffer->kind == buffer_wrap && buffer->size > 0;
      // A wrap buffer of size 100 at position 250 writes from 50. The size test in wraps keeps the
      // modulo from dividing by zero.
      const auto at = static_cast<int32_t>(wraps ? buffer->Position() % buffer->size
                                                 : std::min<int64_t>(buffer->Position(), kBufferMaxSize + 1));
      const int32_t end = CopyMemoryToBuffer(buffer, record->data, received, 0, received, at,
                                             buffer->kind == buffer_grow || buffer->size == 0,
                                             buffer->kind == buffer_wrap, false);
      // A negative result means the copy was refused, and the position stays where it was.
      if (end >= 0) buffer->SetPosition(end);
    }
    position = double(buffer->Position());
  }
  *mapId = CreateEventMap(8, "id", double(record->id), nullptr, "url", 0.0, Url(record), "result", position,
                                     nullptr, "http_status", double(record->httpStatus), nullptr, "response_headers",
                                     double(record->headerMap), nullptr, "contentLength", double(received), nullptr,
                                     "sizeDownloaded", double(received), nullptr, "status",
                                     received > 0 ? 0.0 : -1.0, nullptr);
  return kHttpEventSubNumber;
}

void HttpResult_FreeFileName(HTTP_REQ_CONTEXT* record) {
  MemoryManager::Free(record->userData);
  // Cleared so that the record keeps no pointer to freed memory.
  record->userData = nullptr;
}

std::span<const NamedBuiltin> Http_Builtins() { return kBuiltins; }
