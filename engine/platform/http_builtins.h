// The script-level HTTP calls: the address test, the header text built from a map, the
// requests handed to the online services' transfer, and the three completions that turn a
// finished request into the map of the asynchronous event 62.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/core/seams/online_services.h"
#include "engine/platform/builtin_list.h"

constexpr int32_t kHttpEventSubNumber = 62;

// True when the address begins with "http://" or "https://" (letter case as given).
bool Http_UrlAllowed(const char* url);
// "key: value\r\n" for every pair of the map in its iteration order; a "Content-Length" key also
// gives the body length (atoi of its value), otherwise *bodyLength stays as it was. Pairs whose
// key or value is not a string are left out; a map id that names no map gives the empty text.
std::string Http_HeadersFromMap(int32_t mapId, int32_t* bodyLength);

// Completions (user data: none; the local file name as a memory-manager text; the buffer id).
// Each stores the new map's id and returns 62.
int32_t HttpResult_Text(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
int32_t HttpResult_File(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
int32_t HttpResult_Buffer(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
// The cleanup of http_get_file's requests: frees the file name.
void HttpResult_FreeFileName(HTTP_REQ_CONTEXT* record);

// http_post_string, http_get, http_get_file and http_request in registration order.
std::span<const NamedBuiltin> Http_Builtins();
