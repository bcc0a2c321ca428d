// HTTP requests over libcurl against a Python http.server on 127.0.0.1 that the test starts:
// the event maps of the built-ins' completions, what the server saw, bodies past the record's
// block, repeated headers, more requests than workers, progress events, failures and limits.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/seams/data_services.h"
#include "engine/data/buffer.h"
#include "engine/data/ds_map.h"
#include "engine/data/ds_table.h"
#include "engine/online/http.h"
#include "engine/online/request_list.h"
#include "engine/platform/http_builtins.h"
#include "tests/online/python_server.h"

namespace http_test {

const char* kServerScript = R"PY(
import base64, itertools, sys, time
arrivals = itertools.count()
from http.server import ThreadingHTTPServer, BaseHTTPRequestHandler
class Handler(BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def reply(self, code, body, headers=(), length=True):
        self.send_response(code)
        for k, v in headers: self.send_header(k, v)
        if length: self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def echo(self):
        n = int(self.headers.get('Content-Length') or 0)
        body = self.rfile.read(n).decode() if n else ''
        auth = self.headers.get('Authorization') or 'none'
        if auth.startswith('Basic '): auth = base64.b64decode(auth[6:]).decode()
        fields = [self.command, self.headers.get('User-Agent') or 'none', self.headers.get('Content-Type') or 'none',
                  self.headers.get('Accept') or 'none', auth, self.headers.get('X-Game') or 'none', body]
        self.reply(200, '|'.join(fields).encode())
    def do_POST(self): self.route()
    def do_PUT(self): self.route()
    def do_GET(self): self.route()
    def route(self):
        p = self.path
        if p == '/hello': self.reply(200, b'hello')
        elif p.startswith('/echo'): self.echo()
        elif p == '/big':
            self.reply(200, bytes(i % 251 for i in range(300000)), length=False); self.close_connection = True
        elif p == '/twice': self.reply(200, b'x', [('X-Twice', 'first'), ('X-Twice', 'second')])
        elif p == '/missing': self.reply(404, b'nope')
        elif p == '/redirect': self.reply(302, b'', [('Location', '/hello')])
        elif p == '/tofile': self.reply(302, b'', [('Location', 'file:///etc/hostname')])
        elif p == '/longheader': self.reply(200, b'x', [('X-Long', 'y' * 20000)])
        elif p.startswith('/slow'):   # half the body, a pause, then the order of arrival
            arrival = next(arrivals); n = int(p[5:] or 0)
            self.send_response(200); self.send_header('Content-Length', '10'); self.end_headers()
            self.wfile.write(b'12345'); self.wfile.flush()
            time.sleep(0.1 * (n + 1) if n < 8 else 0.1); self.wfile.write(b'%05d' % arrival)
        elif p == '/stall':
            self.send_response(200); self.send_header('Content-Length', '10'); self.end_headers()
            self.wfile.write(b'1'); self.wfile.flush(); time.sleep(4)
        else: self.reply(500, b'?')
server = ThreadingHTTPServer(('127.0.0.1', 0), Handler)
if len(sys.argv) > 2:   # certificate and key: the same pages over TLS
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
sys.stdout.write('%d\n' % server.server_address[1]); sys.stdout.flush()
server.serve_forever()
)PY";

// A finished request as its event map says.
struct Seen {
  double id = -1, httpStatus = -1, status = -9;
  std::string url, result;
  std::map<std::string, std::string> headers;
};
std::vector<Seen> g_done;
std::vector<std::pair<double, double>> g_progress;  // (id, sizeDownloaded)

double NumberAt(int32_t map, const char* key) {
  Value v = Value::MakeUndefined();
  const double n = DsMapFindValue(map, key, &v) && v.Is(ValueKind::Real) ? v.real : -1000;
  if (v.NeedsRelease()) Value_Free(&v);
  return n;
}
std::string TextAt(int32_t map, const char* key) {
  Value v = Value::MakeUndefined();
  std::string t = DsMapFindValue(map, key, &v) && Value_GetStringText(&v) ? Value_GetStringText(&v) : "<none>";
  if (v.NeedsRelease()) Value_Free(&v);
  return t;
}

void Perform(int subNumber) {
  ASSERT_EQ(subNumber, kHttpEventSubNumber);
  const int32_t map = AsyncLoad_Map();
  if (NumberAt(map, "status") == 1) {
    g_progress.emplace_back(NumberAt(map, "id"), NumberAt(map, "sizeDownloaded"));
    return;
  }
  Seen s;
  s.id = NumberAt(map, "id");
  s.httpStatus = NumberAt(map, "http_status");
  s.status = NumberAt(map, "status");
  s.url = TextAt(map, "url");
  s.result = TextAt(map, "result");
  const int32_t headers = int32_t(NumberAt(map, "response_headers"));
  if (const CDS_Map* m = GetDsMap(headers)) {
    m->ForEach([&](const MapPair* pair) {
      const char* key = Value_GetStringText(&pair->key);
      const char* value = Value_GetStringText(&pair->value);
      if (key && value) s.headers[key] = value;
    });
  }
  g_done.push_back(s);
}

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Data_RegisterServices();
    console_ = std::filesystem::temp_directory_path() / ("http_test_" + std::to_string(::getpid()) + ".txt");
    Console_Reset();
    Console_Settings().silenceStdout = true;
    Console_Settings().debugOutputFile = console_.string();
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("https_proxy");
    unsetenv("all_proxy");
    g_done.clear();
    g_progress.clear();
    HTTP_TestHooks() = HttpTestHooks{};
    pid_ = StartServer({}, &port_);
    ASSERT_GT(port_, 0);
  }
  // The server, with a certificate and key for TLS when given; its process and port.
  static pid_t StartServer(const std::vector<std::string>& tls, int* port) {
    return StartPythonServer(kServerScript, tls, port);
  }
  static bool Run(std::vector<std::string> argv) {
    const pid_t pid = fork();
    if (pid == 0) {
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execvp(args[0], args.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  void TearDown() override {
    HTTP_JoinAll();
    AsyncRequests_Reset();
    HTTP_TestHooks() = HttpTestHooks{};
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    Buffer_FreeAll();
    DataStructures_Reset();
    DataServiceSlot().Set(nullptr);
    Console_Reset();
    std::filesystem::remove(console_);
  }
  bool Printed(const std::string& text) const {
    std::ifstream in(console_);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.find(text) != std::string::npos;
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The ids the requests get, taken as the built-ins take them.
  double Get(const std::string& path) {
    const double id = AsyncRequest_PeekNextId();
    EXPECT_TRUE(HTTP_Get(Url(path).c_str(), HttpResult_Text, nullptr, nullptr));
    return id;
  }
  // Steps (the poll, then the list) until count requests are delivered or ten seconds pass.
  static bool Deliver(size_t count) {
    for (int i = 0; i < 10000 && g_done.size() < count; ++i) {
      HTTP_PollThreads();
      Handle_AsyncRequests(Perform);
      usleep(1000);
    }
    return g_done.size() >= count;
  }

  pid_t pid_ = -1;
  int port_ = 0;
  std::filesystem::path console_;
};

TEST_F(HttpTest, AGetDeliversItsBodyStatusAndHeaders) {
  const double id = Get("/hello");
  ASSERT_TRUE(Deliver(1));
  EXPECT_EQ(g_done[0].id, id);
  EXPECT_EQ(g_done[0].url, Url("/hello"));
  EXPECT_EQ(g_done[0].result, "hello");
  EXPECT_EQ(g_done[0].httpStatus, 200);
  EXPECT_EQ(g_done[0].status, 0);
  EXPECT_EQ(g_done[0].headers["Content-Length"], "5");
  Get("/twice");
  Get("/missing");
  Get("/redirect");
  ASSERT_TRUE(Deliver(4));
  std::map<std::string, Seen> byUrl;
  for (const Seen& s : g_done) byUrl[s.url] = s;
  EXPECT_EQ(byUrl[Url("/twice")].headers["X-Twice"], "first") << "a repeated header keeps its first value";
  EXPECT_EQ(byUrl[Url("/missing")].httpStatus, 404);
  EXPECT_EQ(byUrl[Url("/missing")].result, "nope");
  EXPECT_EQ(byUrl[Url("/redirect")].result, "hello") << "followed";
  EXPECT_EQ(byUrl[Url("/redirect")].httpStatus, 200);
}

TEST_F(HttpTest, TheServerSeesTheAgentTypesAndCredentials) {
  const std::string withUser = "http://player:secret@127.0.0.1:" + std::to_string(port_) + "/echo";
  ASSERT_TRUE(HTTP_Get(withUser.c_str(), HttpResult_Text, nullptr, nullptr));
  ASSERT_TRUE(Deliver(1));
  EXPECT_EQ(g_done[0].result, "GET|Rivetwork HTTP|none|none|player:secret|none|");
  ASSERT_TRUE(HTTP_Post(Url("/echo").c_str(), "a=1&b=2", HttpResult_Text, nullptr, nullptr));
  ASSERT_TRUE(Deliver(2));
  EXPECT_EQ(g_done[1].result, "POST|Rivetwork HTTP|application/x-www-form-urlencoded|*/*|none|none|a=1&b=2");
  ASSERT_TRUE(HTTP_Request(Url("/echo").c_str(), "PUT", "X-Game: holdout\r\nContent-Type: text/plain\r\n", "body", -1,
                           HttpResult_Text, nullptr, nullptr));
  ASSERT_TRUE(Deliver(3));
  EXPECT_EQ(g_done[2].result, "PUT|Rivetwork HTTP|text/plain|*/*|none|holdout|body");
  ASSERT_TRUE(HTTP_Request(Url("/echo").c_str(), "GET", "", nullptr, -1, HttpResult_Text, nullptr, nullptr));
  ASSERT_TRUE(Deliver(4));
  EXPECT_EQ(g_done[3].result, "GET|Rivetwork HTTP|none|none|none|none|");
}

TEST_F(HttpTest, ABodyPastTheBlockWithoutALengthArrivesWhole) {
  ASSERT_TRUE(HTTP_Request(Url("/big").c_str(), "GET", "", nullptr, -1, HttpResult_Buffer, nullptr, nullptr));
  // The text form stops at the first zero byte; read the record through a callback of our own.
  static int64_t length = 0;
  static bool intact = false;
  ASSERT_TRUE(HTTP_Get(
      Url("/big").c_str(),
      [](HTTP_REQ_CONTEXT* record, void*, int32_t* map) {
        length = record->dataLength;
        intact = record->dataLength == 300000 && record->dataCapacity >= record->dataLength;
        for (int32_t i = 0; intact && i < record->dataLength; ++i) intact = record->data[i] == uint8_t(i % 251);
        *map = DsMapCreate();
        DsMapAddReal(*map, "status", 0);
        return int32_t(kHttpEventSubNumber);
      },
      nullptr, nullptr));
  ASSERT_TRUE(Deliver(2));
  EXPECT_EQ(length, 300000);
  EXPECT_TRUE(intact);
}

TEST_F(HttpTest, MoreRequestsThanWorkersWaitAndStartInOrder) {
  std::vector<double> ids;
  for (int i = 0; i < 10; ++i) ids.push_back(Get("/slow" + std::to_string(i)));
  EXPECT_EQ(HTTP_RunningCount(), kHttpMaxThreads);
  ASSERT_TRUE(Deliver(10));
  // The server numbers the requests as they arrive. The first eight start together, in whatever
  // order their workers reach the server (a loaded machine may delay one past the first to end);
  // the two that waited start as workers free up, the older one first.
  std::map<std::string, int> arrival;
  for (const Seen& s : g_done) {
    EXPECT_EQ(s.result.substr(0, 5), "12345") << s.url;
    arrival[s.url] = std::atoi(s.result.substr(5).c_str());
  }
  EXPECT_LT(arrival[Url("/slow8")], arrival[Url("/slow9")]) << "the oldest waiting request starts first";
  EXPECT_GE(arrival[Url("/slow9")], 8) << "a waiting request starts only when a worker frees";
  // Progress events came while the bodies were half there.
  bool half = false;
  for (const auto& [id, size] : g_progress) half = half || size == 5;
  EXPECT_TRUE(half);
}

TEST_F(HttpTest, FailuresAreDeliveredAsFailures) {
  // A closed port: no response, so status 0 and the "status" of failure.
  const int closed = port_;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  ASSERT_TRUE(HTTP_Get(("http://127.0.0.1:" + std::to_string(closed) + "/hello").c_str(), HttpResult_Text, nullptr,
                       nullptr));
  ASSERT_TRUE(Deliver(1));
  EXPECT_EQ(g_done[0].httpStatus, 0);
  EXPECT_EQ(g_done[0].status, -1);
  EXPECT_TRUE(g_progress.empty());
  EXPECT_TRUE(Printed("HttpError:InternetConnect: "));
  // libcurl that cannot start: every request ends at once, failed.
  HTTP_TestHooks().failStart = true;
  ASSERT_TRUE(HTTP_Get("http://127.0.0.1:1/never", HttpResult_Text, nullptr, nullptr));
  ASSERT_TRUE(Deliver(2));
  EXPECT_EQ(g_done[1].httpStatus, 0);
  EXPECT_TRUE(Printed("HttpError:InternetOpen: libcurl could not be started\n"));
}

TEST_F(HttpTest, RedirectsElsewhereLongHeadersAndStalledBodiesEndInErrors) {
  HTTP_TestHooks().lowSpeedSeconds = 1;
  Get("/tofile");
  Get("/longheader");
  Get("/stall");
  ASSERT_TRUE(Deliver(3));
  std::map<std::string, Seen> byUrl;
  for (const Seen& s : g_done) byUrl[s.url] = s;
  EXPECT_EQ(byUrl[Url("/tofile")].result, "") << "nothing of the file";
  EXPECT_EQ(byUrl[Url("/tofile")].status, -1);
  EXPECT_EQ(byUrl[Url("/tofile")].httpStatus, 302) << "the last response that came";
  EXPECT_EQ(byUrl[Url("/longheader")].status, -1);
  EXPECT_EQ(byUrl[Url("/stall")].status, 0) << "one byte came";
  EXPECT_EQ(byUrl[Url("/stall")].result, "1");
  EXPECT_TRUE(Printed("HttpError:InternetCanonicalizeUrl: "));
  EXPECT_TRUE(Printed("HttpError:InternetReadFile: a response header line is longer than 16384 bytes\n"));
  EXPECT_TRUE(Printed("HttpError:InternetReadFile: Timeout was reached\n"));
}

TEST_F(HttpTest, TlsNeedsACertificateItCanTrust) {
  // A self-signed certificate for 127.0.0.1, made for this test only.
  const std::filesystem::path dir = console_.string() + ".tls";
  std::filesystem::create_directories(dir);
  const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  ASSERT_TRUE(Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                   "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}));
  int tlsPort = 0;
  const pid_t tls = StartServer({cert, key}, &tlsPort);
  ASSERT_GT(tlsPort, 0);
  const std::string url = "https://127.0.0.1:" + std::to_string(tlsPort) + "/hello";
  ASSERT_TRUE(HTTP_Get(url.c_str(), HttpResult_Text, nullptr, nullptr));
  ASSERT_TRUE(Deliver(1));
  EXPECT_EQ(g_done[0].httpStatus, 0) << "an untrusted certificate: no response";
  EXPECT_EQ(g_done[0].status, -1);
  EXPECT_TRUE(Printed("HttpError:HttpSendRequest: "));
  HTTP_TestHooks().caFile = cert.c_str();
  ASSERT_TRUE(HTTP_Get(url.c_str(), HttpResult_Text, nullptr, nullptr));
  ASSERT_TRUE(Deliver(2));
  EXPECT_EQ(g_done[1].httpStatus, 200);
  EXPECT_EQ(g_done[1].result, "hello");
  kill(tls, SIGKILL);
  waitpid(tls, nullptr, 0);
  std::filesystem::remove_all(dir);
}

TEST(HttpUrls, AnHttpUrlOnPort443GoesAsHttps) {
  const std::pair<const char*, const char*> rows[] = {
      {"http://example.test:443/a?b=1", "https://example.test:443/a?b=1"},
      {"http://example.test/a", "http://example.test/a"},
      {"https://example.test:443/", "https://example.test:443/"},
      {"http://u:p@example.test:443/x", "https://u:p@example.test:443/x"},
      {"http://example.test:4430/", "http://example.test:4430/"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(HTTP_EffectiveUrl(in), out) << in;
}

TEST(HttpReplay, ResponsesPastTheHeaderLimitsEndTheRequest) {
  const std::string status = "HTTP/1.1 200 OK\r\n";
  std::vector<std::string> many{status};
  for (int i = 0; i < 256; ++i) many.push_back("X-" + std::to_string(i) + ": v\r\n");
  EXPECT_FALSE(HTTP_ReplayResponse(many, {}));
  many.pop_back();
  EXPECT_TRUE(HTTP_ReplayResponse(many, {"body"}));
  EXPECT_FALSE(HTTP_ReplayResponse({status, "X-Long: " + std::string(16384, 'y') + "\r\n"}, {}));
  // An announced length beyond every cap presizes no more than the cap.
  EXPECT_TRUE(HTTP_ReplayResponse({status, "Content-Length: 99999999999999999999999\r\n", "\r\n"}, {"12345"}));
  EXPECT_TRUE(HTTP_ReplayResponse({status, "content-length: 9000000000000\r\n", "\r\n"}, {"12345"}));
  DataStructures_Reset();
}

}  // namespace http_test
