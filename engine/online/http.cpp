// HTTP requests over libcurl on worker threads. At most eight workers run a request each; a
// worker thread stays once made and waits for the next request the game thread hands it, with
// its own easy handle, so that a request costs no thread start and no handle set-up. A worker
// owns its record's response fields until it has finished it; the few the game thread reads
// while it runs (receiving, bytes so far, the announced length) sit under the record's lock and
// are copied over by the record's step hook. The header map is made on the game thread when the
// record is done, since the map table has no lock.
#include "engine/online/http.h"

#include <curl/curl.h>

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/memory_manager.h"
#include "engine/data/ds_map.h"
#include "engine/online/request_list.h"

namespace {

constexpr int64_t kMaxPresize = int64_t(16) << 20;
constexpr int64_t kMaxBody = int64_t(256) << 20;
constexpr size_t kMaxHeaderLine = 16384;
constexpr int kMaxHeaderLines = 256;
constexpr long kMaxRedirects = 10;

enum class HttpKind { Get, Post, Request };

struct HttpRecord final : HTTP_REQ_CONTEXT {
  HttpRecord(const char* url_, HttpKind kind_, ResultCallback result_, CleanupCallback cleanup_, void* userData_);
  ~HttpRecord() override;

  HttpKind kind;
  int32_t bodyLength = 0;  // request body at the start of the data block
  std::string method, headerText;

  // Read by the game thread while the worker runs.
  std::mutex lock;
  bool headersIn = false;
  int64_t received = 0;
  int64_t announced = -1;
  std::atomic<bool> finished{false};

  // The worker's until it has ended.
  std::vector<uint8_t> body;
  int64_t bodyUsed = 0;
  std::string rawHeaders;
  int headerLines = 0;
  long status = 0;
  std::string error;     // "context: message\n"
  std::string abortWhy;  // why a callback stopped the transfer
};

// A worker: its thread, and the request the game thread handed it (null while idle; set and
// cleared by the game thread only, the worker told through `handed`).
struct HttpWorker {
  std::thread thread;
  HttpRecord* record = nullptr;
  std::mutex lock;
  std::condition_variable wake;
  HttpRecord* handed = nullptr;  // under the lock: the next request to run
  HttpTestHooks hooks;           // under the lock: the hooks when it was handed
  bool quit = false;             // under the lock
};

// Module state (game thread, but the abort flag, which workers read).
struct HttpState {
  bool initialised = false;
  bool startFailed = false;
  std::vector<std::unique_ptr<HttpWorker>> workers;
  std::deque<HttpRecord*> waiting;  // in the order they were made
  std::atomic<bool> abort{false};
  HttpTestHooks hooks;
};
HttpState g_http;

HttpRecord::HttpRecord(const char* url_, HttpKind kind_, ResultCallback result_, CleanupCallback cleanup_,
                       void* userData_)
    : HTTP_REQ_CONTEXT(url_, 0, result_, cleanup_, userData_), kind(kind_) {}

HttpRecord::~HttpRecord() {
  g_http.waiting.erase(std::remove(g_http.waiting.begin(), g_http.waiting.end(), this), g_http.waiting.end());
}

// The record's body, copied to the start of its data block (grown to fit).
void TakeBody(HttpRecord* r, const char* body, int64_t length) {
  if (!body || length <= 0) return;
  length = std::min<int64_t>(length, INT32_MAX);
  if (length > r->dataCapacity) {
    MemoryManager::Free(r->data);
    r->data = static_cast<uint8_t*>(MEM_ALLOC(size_t(length), false));
    r->dataCapacity = int32_t(length);
  }
  std::memcpy(r->data, body, size_t(length));
  r->bodyLength = int32_t(length);
}

// The step hook: what the worker has told so far.
void CopyProgress(HTTP_REQ_CONTEXT* base) {
  auto* r = static_cast<HttpRecord*>(base);
  std::lock_guard<std::mutex> hold(r->lock);
  if (r->headersIn && r->state == kAsyncRequestRunning) r->state = kAsyncRequestReceiving;
  if (r->state == kAsyncRequestReceiving) {
    r->dataLength = int32_t(std::min<int64_t>(r->received, INT32_MAX));
    r->contentLength = int32_t(std::clamp<int64_t>(r->announced, -1, INT32_MAX));
  }
}

const char* ContextOf(CURLcode code, bool responded) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return "InternetCanonicalizeUrl";
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: return "InternetConnect";
    case CURLE_WRITE_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return "InternetReadFile";
    case CURLE_OPERATION_TIMEDOUT: return responded ? "InternetReadFile" : "InternetConnect";
    default: return responded ? "InternetReadFile" : "HttpSendRequest";
  }
}

size_t OnHeader(char* text, size_t size, size_t count, void* user) {
  auto* r = static_cast<HttpRecord*>(user);
  const size_t n = size * count;
  // A new status line starts another response (after a redirect): only the last one's lines stay.
  if (n >= 5 && std::strncmp(text, "HTTP/", 5) == 0) {
    r->rawHeaders.clear();
    r->headerLines = 0;
  }
  if (n > kMaxHeaderLine || ++r->headerLines > kMaxHeaderLines) {
    r->abortWhy = n > kMaxHeaderLine ? "a response header line is longer than 16384 bytes"
                                     : "a response has more than 256 header lines";
    return 0;
  }
  r->rawHeaders.append(text, n);
  return n;
}

// The last response's Content-Length, -1 when it has none or it is no number.
int64_t AnnouncedLength(const std::string& raw) {
  static const char kName[] = "content-length:";
  size_t at = 0;
  while (at < raw.size()) {
    size_t end = raw.find('\n', at);
    if (end == std::string::npos) end = raw.size();
    if (end - at > sizeof kName - 1 && strncasecmp(raw.c_str() + at, kName, sizeof kName - 1) == 0) {
      size_t i = at + sizeof kName - 1;
      while (i < end && (raw[i] == ' ' || raw[i] == '\t')) ++i;
      int64_t n = 0;
      bool digits = false;
      for (; i < end && raw[i] >= '0' && raw[i] <= '9'; ++i) {
        if (n > (INT64_MAX - 9) / 10) return -1;
        n = n * 10 + (raw[i] - '0');
        digits = true;
      }
      return digits ? n : -1;
    }
    at = end + 1;
  }
  return -1;
}

size_t OnBody(char* bytes, size_t size, size_t count, void* user) {
  auto* r = static_cast<HttpRecord*>(user);
  const int64_t n = int64_t(size * count);
  if (r->body.capacity() == 0) {
    // The record's block, presized by the announced length within reason: it is the peer's
    // number.
    const int64_t length = AnnouncedLength(r->rawHeaders);
    int64_t capacity = kHttpRecordBlock;
    if (length > 0 && length + 1 > capacity) capacity = std::min<int64_t>(length + 1, kMaxPresize);
    r->body.reserve(size_t(capacity));
    std::lock_guard<std::mutex> hold(r->lock);
    r->headersIn = true;
    r->announced = length >= 0 ? length : -1;
  }
  if (r->bodyUsed + n > kMaxBody) {
    r->abortWhy = "a response body is longer than 268435456 bytes";
    return 0;
  }
  size_t capacity = r->body.capacity();
  while (capacity - size_t(r->bodyUsed) < size_t(n)) capacity = capacity * 3 / 2;
  r->body.reserve(capacity);
  r->body.insert(r->body.end(), bytes, bytes + n);
  r->bodyUsed += n;
  std::lock_guard<std::mutex> hold(r->lock);
  r->received = r->bodyUsed;
  return size_t(n);
}

int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return g_http.abort ? 1 : 0; }

void Work(HttpRecord* r, const HttpTestHooks& hooks, CURL* curl) {
  if (!curl) {
    r->error = "HttpSendRequest: libcurl could not make a transfer\n";
    return;
  }
  curl_easy_reset(curl);
  const std::string url = HTTP_EffectiveUrl(r->url);
  curl_slist* headers = nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Rivetwork HTTP");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (hooks.caFile) curl_easy_setopt(curl, CURLOPT_CAINFO, hooks.caFile);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(hooks.connectTimeoutMs));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(hooks.lowSpeedSeconds));
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, r);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, r);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  const auto sendBody = [&] {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r->bodyLength));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r->bodyLength > 0 ? reinterpret_cast<const char*>(r->data) : "");
  };
  switch (r->kind) {
    case HttpKind::Get:
      headers = curl_slist_append(headers, "Accept:");  // none for a GET
      break;
    case HttpKind::Post:
      headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
      headers = curl_slist_append(headers, "Accept: */*");
      sendBody();
      break;
    case HttpKind::Request: {
      size_t at = 0;
      while (at < r->headerText.size()) {
        size_t end = r->headerText.find_first_of("\r\n", at);
        if (end == std::string::npos) end = r->headerText.size();
        if (end > at) headers = curl_slist_append(headers, r->headerText.substr(at, end - at).c_str());
        at = end + 1;
      }
      headers = curl_slist_append(headers, r->method == "GET" ? "Accept:" : "Accept: */*");
      if (r->bodyLength > 0 || r->method == "POST" || r->method == "PUT") sendBody();
      if (r->method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, r->method.c_str());
      break;
    }
  }
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r->status);
  if (code != CURLE_OK) {
    const std::string why = r->abortWhy.empty() ? curl_easy_strerror(code) : r->abortWhy;
    r->error = std::string(ContextOf(code, r->status != 0)) + ": " + why + "\n";
  }
  curl_slist_free_all(headers);
}

// A worker's thread: runs each request handed to it, then says it has finished (after which it
// never touches that record again), until told to quit.
void WorkerLoop(HttpWorker* worker) {
  CURL* curl = curl_easy_init();
  for (;;) {
    HttpRecord* r = nullptr;
    HttpTestHooks hooks;
    {
      std::unique_lock<std::mutex> hold(worker->lock);
      worker->wake.wait(hold, [worker] { return worker->handed || worker->quit; });
      if (!worker->handed) break;
      r = worker->handed;
      hooks = worker->hooks;
      worker->handed = nullptr;
    }
    Work(r, hooks, curl);
    r->finished = true;
  }
  if (curl) curl_easy_cleanup(curl);
}

// The raw header lines as a map, first value of a repeated name kept.
int32_t ParseHeaders(const std::string& raw) {
  const int32_t map = DsMapCreate();
  size_t at = 0;
  while (at < raw.size()) {
    size_t end = raw.find_first_of("\r\n", at);
    if (end == std::string::npos) end = raw.size();
    const std::string line = raw.substr(at, end - at);
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) {
      Value existing = Value::MakeUndefined();
      const std::string key = line.substr(0, colon);
      if (!DsMapFindValue(map, key.c_str(), &existing)) DsMapAddString(map, key.c_str(), line.substr(colon + 2).c_str());
      if (existing.NeedsRelease()) Value_Free(&existing);
    }
    at = end + 1;
  }
  return map;
}

// An ended worker's record, on the game thread: its response handed over and marked done.
void Finish(HttpRecord* r) {
  if (!r->error.empty()) RunnerConsole.Output("HttpError:%s\n", r->error.c_str());
  // No response is status 0, not the 200 of a success.
  r->httpStatus = int32_t(r->status);
  if (!r->rawHeaders.empty()) r->headerMap = ParseHeaders(r->rawHeaders);
  MemoryManager::Free(r->data);
  r->data = nullptr;
  r->dataCapacity = r->dataLength = 0;
  if (r->bodyUsed > 0) {
    r->dataCapacity = int32_t(std::min<int64_t>(r->bodyUsed, INT32_MAX));
    r->data = static_cast<uint8_t*>(MEM_ALLOC(size_t(r->dataCapacity), false));
    std::memcpy(r->data, r->body.data(), size_t(r->dataCapacity));
    r->dataLength = r->dataCapacity;
  }
  std::vector<uint8_t>().swap(r->body);
  r->contentLength = int32_t(std::clamp<int64_t>(r->announced, -1, INT32_MAX));
  r->state = kAsyncRequestDone;
}

// An idle worker, made when there are fewer than eight; null when all eight are busy. Sets
// *failure to the thread error when a new worker could not be made.
HttpWorker* IdleWorker(std::string* failure) {
  for (auto& worker : g_http.workers)
    if (!worker->record) return worker.get();
  if (int32_t(g_http.workers.size()) >= kHttpMaxThreads) return nullptr;
  auto worker = std::make_unique<HttpWorker>();
  try {
    worker->thread = std::thread(WorkerLoop, worker.get());
  } catch (const std::system_error& e) {
    *failure = e.what();
    return nullptr;
  }
  g_http.workers.push_back(std::move(worker));
  return g_http.workers.back().get();
}

bool StartThread(HttpRecord* r) {
  std::string failure;
  HttpWorker* worker = IdleWorker(&failure);
  if (!worker && failure.empty()) return false;
  r->state = kAsyncRequestRunning;
  if (!worker) {
    // Delivered as failed, not dropped: the caller already holds its id.
    r->error = std::string("Create Http Thread: ") + failure + "\n";
    Finish(r);
    return true;
  }
  worker->record = r;
  {
    std::lock_guard<std::mutex> hold(worker->lock);
    worker->handed = r;
    worker->hooks = g_http.hooks;
  }
  worker->wake.notify_one();
  return true;
}

int32_t BusyWorkers() {
  int32_t n = 0;
  for (const auto& worker : g_http.workers) n += worker->record != nullptr;
  return n;
}

bool Initialise() {
  if (!g_http.initialised) {
    g_http.initialised = true;
    g_http.startFailed = g_http.hooks.failStart || curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK;
  }
  return !g_http.startFailed && !g_http.hooks.failStart;
}

bool Start(HttpRecord* r, int32_t waitingState) {
  r->stepHook = CopyProgress;
  AsyncRequest_Add(r, false);
  if (!Initialise()) {
    // Without libcurl each request still ends, as failed.
    r->error = "InternetOpen: libcurl could not be started\n";
    Finish(r);
    return true;
  }
  if (!StartThread(r)) {
    r->state = waitingState;
    g_http.waiting.push_back(r);
  }
  return true;
}

}  // namespace

HttpTestHooks& HTTP_TestHooks() { return g_http.hooks; }

bool HTTP_ReplayResponse(const std::vector<std::string>& headerLines, const std::vector<std::string>& bodyChunks) {
  HttpRecord record("http://replay.test/", HttpKind::Get, nullptr, nullptr, nullptr);
  bool whole = true;
  for (std::string line : headerLines)
    if (whole && OnHeader(line.data(), 1, line.size(), &record) != line.size()) whole = false;
  for (std::string chunk : bodyChunks)
    if (whole && !chunk.empty() && OnBody(chunk.data(), 1, chunk.size(), &record) != chunk.size()) whole = false;
  Finish(&record);
  if (record.headerMap >= 0) DsMapDestroy(record.headerMap);
  record.headerMap = -1;
  return whole;
}

std::string HTTP_EffectiveUrl(const char* url) {
  std::string text = url ? url : "";
  CURLU* parts = curl_url();
  if (!parts) return text;
  if (curl_url_set(parts, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* port = nullptr;
    curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(parts, CURLUPART_PORT, &port, 0);
    if (scheme && port && std::strcmp(scheme, "http") == 0 && std::strcmp(port, "443") == 0) {
      curl_url_set(parts, CURLUPART_SCHEME, "https", 0);
      char* rewritten = nullptr;
      if (curl_url_get(parts, CURLUPART_URL, &rewritten, 0) == CURLUE_OK && rewritten) text = rewritten;
      curl_free(rewritten);
    }
    curl_free(scheme);
    curl_free(port);
  }
  curl_url_cleanup(parts);
  return text;
}

bool HTTP_Get(const char* url, HTTP_REQ_CONTEXT::ResultCallback result, HTTP_REQ_CONTEXT::CleanupCallback cleanup,
              void* userData) {
  return Start(new HttpRecord(url, HttpKind::Get, result, cleanup, userData), kHttpGetWaiting);
}

bool HTTP_Post(const char* url, const char* body, HTTP_REQ_CONTEXT::ResultCallback result,
               HTTP_REQ_CONTEXT::CleanupCallback cleanup, void* userData) {
  auto* r = new HttpRecord(url, HttpKind::Post, result, cleanup, userData);
  if (body) TakeBody(r, body, int64_t(std::strlen(body)));
  return Start(r, kHttpPostWaiting);
}

bool HTTP_Request(const char* url, const char* method, const char* headers, const char* body, int32_t bodyLength,
                  HTTP_REQ_CONTEXT::ResultCallback result, HTTP_REQ_CONTEXT::CleanupCallback cleanup, void* userData) {
  auto* r = new HttpRecord(url, HttpKind::Request, result, cleanup, userData);
  r->method = method ? method : "GET";
  r->headerText = headers ? headers : "";
  if (body) TakeBody(r, body, bodyLength < 0 ? int64_t(std::strlen(body)) : bodyLength);
  return Start(r, kHttpRequestWaiting);
}

void HTTP_PollThreads() {
  for (auto& worker : g_http.workers) {
    HttpRecord* r = worker->record;
    if (!r || !r->finished) continue;
    worker->record = nullptr;
    Finish(r);
  }
  while (!g_http.waiting.empty() && BusyWorkers() < kHttpMaxThreads) {
    HttpRecord* oldest = g_http.waiting.front();
    g_http.waiting.pop_front();
    StartThread(oldest);
  }
}

void HTTP_JoinAll() {
  g_http.abort = true;
  for (auto& worker : g_http.workers) {
    {
      std::lock_guard<std::mutex> hold(worker->lock);
      worker->quit = true;
    }
    worker->wake.notify_one();
    worker->thread.join();
    // A request handed but never taken up still ends, as every running one does.
    if (HttpRecord* r = worker->record) Finish(r);
  }
  g_http.workers.clear();
  g_http.waiting.clear();
  g_http.abort = false;
}

int32_t HTTP_RunningCount() { return BusyWorkers(); }
