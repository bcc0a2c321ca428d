// The HTTP built-ins: the address test, the header text of a map, the requests handed to the
// online services, and the three completions over hand-made finished requests.
#include "engine/platform/http_builtins.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/data/buffer.h"
#include "engine/data/ds_map.h"
#include "engine/platform/file_system.h"
#include "tests/platform/platform_builtin_test.h"
#include "tests/platform/save_area_fixture.h"

namespace {

// Records the requests the built-ins start, each answered with the next id.
struct RecordingOnline : OnlineServices {
  // Keeps every argument of a started request, including the completion and cleanup, so a test can
  // check them or call them later.
  struct Started {
    std::string kind, url, method, headers, body;
    int32_t bodyLength;
    HTTP_REQ_CONTEXT::ResultCallback result;
    HTTP_REQ_CONTEXT::CleanupCallback cleanup;
    void* userData;
  };
  std::vector<Started> started;
  // PeekNextId returns the id the next request will get, and each start increments it, so
  // successive built-ins return 40, 41 and so on.
  int32_t nextId = 40;  // the request counter
  int32_t AsyncRequest_PeekNextId() override { return nextId; }
  bool HTTP_Get(const char* url, int, HTTP_REQ_CONTEXT::ResultCallback r, HTTP_REQ_CONTEXT::CleanupCallback c,
                void* user) override {
    // A get has no method, headers or body, and records -1 as its body length.
    started.push_back({"get", url, "", "", "", -1, r, c, user});
    ++nextId;
    return true;
  }
  bool HTTP_Post(const char* url, const char* body, HTTP_REQ_CONTEXT::ResultCallback r,
                 HTTP_REQ_CONTEXT::CleanupCallback c, void* user) override {
    started.push_back({"post", url, "", "", body, -1, r, c, user});
    ++nextId;
    return true;
  }
  bool HTTP_Request(const char* url, const char* method, const char* headers, const char* body, int32_t bodyLength,
                    HTTP_REQ_CONTEXT::ResultCallback r, HTTP_REQ_CONTEXT::CleanupCallback c, void* user) override {
    // A body length of 0 or more takes exactly that many bytes, zero bytes included. A negative
    // length reads the body up to its terminating zero, and a null body records as empty.
    const std::string text = body ? (bodyLength >= 0 ? std::string(body, size_t(bodyLength)) : std::string(body)) : "";
    started.push_back({"request", url, method, headers, text, bodyLength, r, c, user});
    ++nextId;
    return true;
  }
};

// A finished request as the transfer leaves it.
std::unique_ptr<HTTP_REQ_CONTEXT> Finished(const char* url, const std::string& bytes, int32_t status, void* user) {
  auto record = std::make_unique<HTTP_REQ_CONTEXT>(url, int32_t(bytes.size()) + 8, nullptr, nullptr, user);
  std::copy(bytes.begin(), bytes.end(), record->data);
  record->dataLength = int32_t(bytes.size());
  record->httpStatus = status;
  record->id = 7;
  record->headerMap = 99;
  record->state = kAsyncRequestDone;
  return record;
}

class HttpTest : public PlatformBuiltinTest {
 protected:
  void SetUp() override {
    PlatformBuiltinTest::SetUp();
    RegisterFileFunctions();
    // Every online request in these tests goes to the recorder, which starts nothing real.
    OnlineServiceSlot().Set(&online_);
  }
  void TearDown() override {
    // The recorder is detached before the kept event maps are destroyed.
    OnlineServiceSlot().Set(nullptr);
    for (int32_t id : maps_) DsMapDestroy(id);
    PlatformBuiltinTest::TearDown();
  }
  // The map's value under a key as display text ("<none>" when missing).
  std::string Entry(int32_t map, const char* key) {
    Value v = Value::MakeUndefined();
    if (!DsMapFindValue(map, key, &v)) return "<none>";
    std::string out = v.Is(ValueKind::String) ? Text(v) : Display(v);
    Release(v);
    return out;
  }
  // Keeps a completion's map id for TearDown to destroy.
  int32_t Keep(int32_t map) {
    maps_.push_back(map);
    return map;
  }

  ScratchSaveArea area_;
  RecordingOnline online_;
  std::vector<int32_t> maps_;
};

TEST_F(HttpTest, OnlyHttpAndHttpsAddressesStartRequests) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {{"http://a.b/", true}, {"https://a.b/x?y", true}, {"HTTP://a.b/", false}, {"ftp://a.b/", false},
               {"file:///etc/passwd", false}, {"http:/a", false}, {"", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(Http_UrlAllowed(c.url), c.allowed) << c.url;
    // A refused address makes the built-in return -1 and start no request.
    EXPECT_EQ(Do("http_get", {S(c.url)}) == "-1", !c.allowed) << c.url;
  }
  EXPECT_EQ(Do("http_post_string", {S("gopher://x"), S("body")}), "-1");
  EXPECT_EQ(Do("http_get_file", {S("mailto:x"), S("f.txt")}), "-1");
  EXPECT_EQ(Do("http_request", {S("about:blank"), S("GET"), N(-1), S("")}), "-1");
  EXPECT_EQ(online_.started.size(), 2u);  // only the two allowed gets went out
}

TEST_F(HttpTest, RequestsCarryTheirPartsAndCompletions) {
  // The real-valued "Ignored" entry checks that only string entries become header lines.
  const int32_t headers = DsMapCreate();
  DsMapAddString(headers, "Content-Type", "text/plain");
  DsMapAddString(headers, "Content-Length", "3");
  DsMapAddReal(headers, "Ignored", 5);
  EXPECT_EQ(Do("http_post_string", {S("http://h/p"), S("a=1&b=2")}), "40");
  EXPECT_EQ(Do("http_get_file", {S("https://h/f"), S("downloads/f.bin")}), "41");
  EXPECT_EQ(Do("http_request", {S("http://h/r"), S("PUT"), N(headers), S("text body")}), "42");

  // The buffer holds the 4 bytes "xyzw", but the headers declare a Content-Length of 3.
  const int32_t withData = CreateBuffer(16, buffer_grow, 1);
  IBuffer* b = GetBufferById(withData);
  b->WriteData("xyzw", 1, 4);
  EXPECT_EQ(Do("http_request", {S("http://h/r"), S("POST"), N(headers), N(withData)}), "43");
  const int32_t empty = CreateBuffer(4, buffer_grow, 1);
  // An empty buffer as the body sends nothing, and the reply goes to HttpResult_Buffer.
  EXPECT_EQ(Do("http_request", {S("http://h/r"), S("GET"), N(-1), N(empty)}), "44");

  ASSERT_EQ(online_.started.size(), 5u);
  const auto& s = online_.started;
  EXPECT_EQ(s[0].kind, "post");
  EXPECT_EQ(s[0].body, "a=1&b=2");
  EXPECT_EQ(s[0].result, HttpResult_Text);
  EXPECT_EQ(s[1].result, HttpResult_File);
  // The user data is the full path inside the save area, and the built-in has already created its
  // folder.
  EXPECT_EQ(static_cast<const char*>(s[1].userData), area_.Root() + "downloads/f.bin");
  EXPECT_TRUE(std::filesystem::is_directory(area_.Root() + "downloads"));
  EXPECT_EQ(s[2].method, "PUT");
  EXPECT_NE(s[2].headers.find("Content-Type: text/plain\r\n"), std::string::npos);
  EXPECT_NE(s[2].headers.find("Content-Length: 3\r\n"), std::string::npos);
  EXPECT_EQ(s[2].headers.find("Ignored"), std::string::npos);
  EXPECT_EQ(s[2].body, "text body");
  // A text body is passed with length -1 and read up to its terminating zero.
  EXPECT_EQ(s[2].bodyLength, -1);
  EXPECT_EQ(s[3].body, "xyz");  // the buffer's bytes up to the declared length
  EXPECT_EQ(s[3].result, HttpResult_Text);
  EXPECT_EQ(s[4].result, HttpResult_Buffer);
  EXPECT_EQ(s[4].body, "");

  // The file name belongs to the request: its cleanup frees it.
  HTTP_REQ_CONTEXT holder(nullptr, 0, nullptr, nullptr, s[1].userData);
  HttpResult_FreeFileName(&holder);
  DeleteBufferById(withData);
  DeleteBufferById(empty);
  DsMapDestroy(headers);
}

TEST_F(HttpTest, CompletionsBuildTheEventMaps) {
  int32_t map = -1;
  // The body holds a zero byte after "hello", and the result text stops there.
  auto text = Finished("http://h/t", std::string("hello\0tail", 10), 200, nullptr);
  EXPECT_EQ(HttpResult_Text(text.get(), nullptr, &map), 62);
  Keep(map);
  EXPECT_EQ(Entry(map, "id"), "7");
  EXPECT_EQ(Entry(map, "url"), "http://h/t");
  EXPECT_EQ(Entry(map, "result"), "hello");
  EXPECT_EQ(Entry(map, "http_status"), "200");
  EXPECT_EQ(Entry(map, "response_headers"), "99");
  EXPECT_EQ(Entry(map, "status"), "0");

  // An empty 404 reply reports status -1 and an empty result.
  auto nothing = Finished("http://h/none", "", 404, nullptr);
  HttpResult_Text(nothing.get(), nullptr, &map);
  Keep(map);
  EXPECT_EQ(Entry(map, "status"), "-1");
  EXPECT_EQ(Entry(map, "result"), "");

  const std::string target = area_.Root() + "got/file.bin";
  // The duplicated name belongs to the record, and its cleanup frees it once the completion has
  // used it.
  char* name = StringDuplicate(target.c_str());
  auto file = Finished("http://h/f", std::string("\x01\x00\x02", 3), 200, name);
  file->cleanup = HttpResult_FreeFileName;
  EXPECT_EQ(HttpResult_File(file.get(), name, &map), 62);
  Keep(map);
  // The result is the path written, and the file holds every byte received, the zero byte
  // included.
  EXPECT_EQ(Entry(map, "result"), target);
  EXPECT_EQ(Entry(map, "status"), "0");
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), std::string("\x01\x00\x02", 3));
  file->cleanup(file.get());

  const int32_t bufferId = CreateBuffer(2, buffer_grow, 1);
  GetBufferById(bufferId)->WriteData("AB", 1, 2);
  // The 10 reply bytes go after the "AB" already in the buffer, and the result 12 matches those 2
  // bytes plus the 10 received.
  auto reply = Finished("http://h/b", "0123456789", 200, nullptr);
  // The buffer's id travels through the user pointer rather than a pointer to the buffer.
  void* user = reinterpret_cast<void*>(intptr_t(bufferId));
  EXPECT_EQ(HttpResult_Buffer(reply.get(), user, &map), 62);
  Keep(map);
  EXPECT_EQ(Entry(map, "result"), "12");
  EXPECT_EQ(Entry(map, "contentLength"), "10");
  EXPECT_EQ(Entry(map, "sizeDownloaded"), "10");
  EXPECT_EQ(Entry(map, "status"), "0");
  IBuffer* b = GetBufferById(bufferId);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b->GetData()), 12), "AB0123456789");
  DeleteBufferById(bufferId);
  // A buffer that is gone by then receives nothing.
  HttpResult_Buffer(reply.get(), user, &map);
  Keep(map);
  EXPECT_EQ(Entry(map, "result"), "0");
}

// A link inside the save area leading out: the download makes no folder behind it, and its
// completion writes nothing there and reports the failure.
TEST_F(HttpTest, AFileNameThroughALinkLeadingOutIsRefused) {
  const std::string outside = area_.Top() + "/elsewhere";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directories(area_.Root());
  // The link sits inside the save area but resolves to a folder outside it.
  std::filesystem::create_directory_symlink(outside, area_.Root() + "link");
  testing::internal::CaptureStdout();
  // The request still starts and gets id 40. Only the folder behind the link is refused, with a
  // message on standard output.
  EXPECT_EQ(Do("http_get_file", {S("https://h/f"), S("link/made/f.bin")}), "40");
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("Error! not allowing save with filename"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(outside + "/made"));
  ASSERT_EQ(online_.started.size(), 1u);
  // The completion gets the path through the link and a body it must not write outside.
  auto file = Finished("https://h/f", "planted", 200, online_.started[0].userData);
  file->cleanup = HttpResult_FreeFileName;
  int32_t map = -1;
  EXPECT_EQ(HttpResult_File(file.get(), online_.started[0].userData, &map), 62);
  Keep(map);
  EXPECT_EQ(Entry(map, "status"), "-1");
  // Nothing was written in the folder outside, so the planted bytes never left the transfer.
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  file->cleanup(file.get());
}

}  // namespace
