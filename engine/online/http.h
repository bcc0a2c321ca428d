// HTTP requests over libcurl: each request is a record of the asynchronous request list that
// runs on a worker thread of its own (at most eight at once; the rest wait in the list), and the
// game thread notices ended workers once a step, before the list is walked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/seams/online_services.h"

// States of an HTTP record besides the list's 1 running, 3 receiving and 7 done.
constexpr int32_t kHttpPostWaiting = 8;
constexpr int32_t kHttpGetWaiting = 9;
constexpr int32_t kHttpRequestWaiting = 10;
constexpr int32_t kHttpMaxThreads = 8;
constexpr int32_t kHttpRecordBlock = 131072;

bool HTTP_Get(const char* url, HTTP_REQ_CONTEXT::ResultCallback result, HTTP_REQ_CONTEXT::CleanupCallback cleanup,
              void* userData);
bool HTTP_Post(const char* url, const char* body, HTTP_REQ_CONTEXT::ResultCallback result,
               HTTP_REQ_CONTEXT::CleanupCallback cleanup, void* userData);
bool HTTP_Request(const char* url, const char* method, const char* headers, const char* body, int32_t bodyLength,
                  HTTP_REQ_CONTEXT::ResultCallback result, HTTP_REQ_CONTEXT::CleanupCallback cleanup, void* userData);
// Once a step on the game thread: ended workers joined, their records done, waiting ones started.
void HTTP_PollThreads();
// Waits for every worker and forgets them (shutdown and tests); their records stay in the list.
void HTTP_JoinAll();
int32_t HTTP_RunningCount();

// The URL as it is fetched: an http URL naming port 443 goes as https.
std::string HTTP_EffectiveUrl(const char* url);

// Test and fuzz hook: a response handed to the callbacks as libcurl hands it (each header line,
// then each body chunk) and finished as the poll finishes a record; whether the callbacks took
// all of it. The record and its header map are let go.
bool HTTP_ReplayResponse(const std::vector<std::string>& headerLines, const std::vector<std::string>& bodyChunks);

// Test hooks: shorter time-outs, and a CA file trusted for TLS (the program never sets it).
struct HttpTestHooks {
  int64_t connectTimeoutMs = 30000;
  int64_t lowSpeedSeconds = 60;
  const char* caFile = nullptr;
  bool failStart = false;  // libcurl "cannot start"
};
HttpTestHooks& HTTP_TestHooks();
