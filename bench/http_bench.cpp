// HTTP transfers: 1,000 small GET requests to a small server on 127.0.0.1 that the bench starts,
// made through the engine's HTTP (a worker thread and an easy handle per request, at most eight
// at once, polled and delivered as the step does, here without the frame's wait), against curl's
// multi interface driven directly with the same at most eight transfers at once and a fresh
// easy handle per transfer. Prints the engine-to-multi time ratio (goal: at most 1.5x).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/data/ds_table.h"
#include "engine/online/http.h"
#include "engine/online/request_list.h"

namespace {

// Each reply body is two bytes, so a complete run adds up to 2 * 1000 = 2000 bytes, which both
// benchmarks check.
constexpr int kRequests = 1000;
// Only the curl multi side reads this; changing it does not change how many transfers the engine
// runs at once.
constexpr int kAtOnce = 8;

// Answers every connection with a two-byte body and closes it.
class TinyServer {
 public:
  TinyServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The port stays zero, so the kernel picks a free one at bind; getsockname reads it back for
    // Url().
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 128);
    socklen_t length = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TinyServer() {
    // The flag is set before the shutdown, because the shutdown wakes the blocked accept and
    // Serve() then tests the flag; otherwise the join could wait forever.
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ok"; }

 private:
  void Serve() {
    while (!stop_) {
      const int c = accept(listener_, nullptr, nullptr);
      if (c < 0) continue;
      // The detached thread captures only the socket by value and touches no member, so it does
      // not depend on the server object's lifetime.
      std::thread([c] {
        std::string request;
        char chunk[4096];
        // The request may arrive in several pieces, so the search for the blank line runs over
        // everything received so far, not over the last chunk.
        while (request.find("\r\n\r\n") == std::string::npos) {
          const ssize_t n = recv(c, chunk, sizeof chunk, 0);
          if (n <= 0) break;
          request.append(chunk, size_t(n));
        }
        static const char kReply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        // The size less one leaves out the string's terminating null, and MSG_NOSIGNAL turns a
        // closed peer into an error return instead of a SIGPIPE.
        [[maybe_unused]] ssize_t sent = send(c, kReply, sizeof kReply - 1, MSG_NOSIGNAL);
        close(c);
      }).detach();
    }
  }
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Started on first use and shared by both benchmarks, so its set-up falls outside their timed
// loops.
TinyServer& Server() {
  static TinyServer server;
  return server;
}

int g_delivered = 0;
int64_t g_bytes = 0;

// Counts a result without looking at its status; the byte total is what reveals a missing body.
int32_t CountResult(HTTP_REQ_CONTEXT* record, void*, int32_t*) {
  ++g_delivered;
  g_bytes += record->dataLength;
  return 0;  // no event
}

void BM_EngineHttp(benchmark::State& state) {
  const std::string url = Server().Url();
  for (auto _ : state) {
    g_delivered = 0;
    g_bytes = 0;
    // All requests are handed over at once, and the loop below then polls and delivers until every
    // callback has run.
    for (int i = 0; i < kRequests; ++i) HTTP_Get(url.c_str(), CountResult, nullptr, nullptr);
    while (g_delivered < kRequests) {
      HTTP_PollThreads();
      Handle_AsyncRequests([](int) {});
      // A short sleep instead of a frame's wait keeps the loop from spinning; it is part of the
      // measured time.
      usleep(50);
    }
    if (g_bytes != 2 * kRequests) state.SkipWithError("bodies missing");
    DataStructures_Reset();
  }
}

size_t Discard(char*, size_t size, size_t count, void* user) {
  *static_cast<int64_t*>(user) += int64_t(size * count);
  // Any other count would make curl abort the transfer with a write error.
  return size * count;
}

void BM_CurlMulti(benchmark::State& state) {
  const std::string url = Server().Url();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  for (auto _ : state) {
    CURLM* multi = curl_multi_init();
    int started = 0, done = 0, running = 0;
    int64_t bytes = 0;
    const auto add = [&] {
      CURL* easy = curl_easy_init();
      curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
      curl_easy_setopt(easy, CURLOPT_USERAGENT, "Rivetwork HTTP");
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bytes);
      curl_multi_add_handle(multi, easy);
      ++started;
    };
    while (started < kAtOnce) add();
    while (done < kRequests) {
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        curl_multi_remove_handle(multi, message->easy_handle);
        curl_easy_cleanup(message->easy_handle);
        ++done;
        // Each finished transfer starts one more, so eight stay in flight until 1000 are started
        // (at 992 done), and the last eight then drain.
        if (started < kRequests) add();
      }
      // Waits up to 10 ms for socket activity, and is skipped once the last transfer is done.
      if (done < kRequests) curl_multi_poll(multi, nullptr, 0, 10, nullptr);
    }
    curl_multi_cleanup(multi);
    if (bytes != 2 * kRequests) state.SkipWithError("bodies missing");
  }
}

// The iteration and repetition counts become part of the reported name, so the strings passed to
// Ratio in main must change with them.
BENCHMARK(BM_EngineHttp)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_CurlMulti)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("1000 requests through the engine's HTTP / curl multi, 8 at once: %.2fx (goal: at most 1.5x)\n",
              reporter.Ratio("BM_EngineHttp/iterations:1/repeats:5", "BM_CurlMulti/iterations:1/repeats:5"));
  // The static server is still running here, as it is destroyed only after main returns.
  HTTP_JoinAll();
  AsyncRequests_Reset();
  benchmark::Shutdown();
  return 0;
}
