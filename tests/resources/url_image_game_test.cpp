// Sprites and backgrounds added from URLs through the real HTTP layer: a Python http.server on
// 127.0.0.1 serves the program folder, the images arrive with the image-loaded event (60) and
// their pixels are the file's; a missing file leaves its slot empty.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/core/seams/online_registration.h"
#include "engine/online/http.h"
#include "engine/resources/bitmap32.h"
#include "tests/online/python_server.h"
#include "tests/resources/resource_game_fixture.h"

namespace resource_game {
namespace {

// Red and green encode the column and row, so a misplaced texel shows up: (3, 2) gives 0xFF3C3C40.
// On the 8 x 6 image they peak at 140 and 150, so neither spills into the next channel.
uint32_t UrlPixel(int x, int y) { return 0xFF000000u | uint32_t(x * 20) << 16 | uint32_t(y * 30) << 8 | 0x40u; }

class UrlImageGameTest : public ResourceGameTest {
 protected:
  void SetUp() override {
    ResourceGameTest::SetUp();
    Online_RegisterServices();  // the real request list and HTTP in place of the fake
    // A proxy inherited from the environment could divert the loopback requests, so these go
    // before any request is made.
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("all_proxy");
    WriteProgramFile("tile.png", Png(8, 6, UrlPixel));
    // Binding to port 0 lets the system pick a free port, which the script prints for port_ to
    // receive.
    server_ = StartPythonServer(
        "import functools, http.server, sys\n"
        "h = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])\n"
        "h.func.log_message = lambda *a: None\n"
        "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), h)\n"
        "print(s.server_address[1]); s.serve_forever()\n",
        {area_.Top() + "/prog"}, &port_);
    // A failure here skips the test body but still runs TearDown, which therefore checks server_
    // itself.
    ASSERT_GT(port_, 0);
  }
  void TearDown() override {
    // Requests are joined while the server can still answer them.
    HTTP_JoinAll();
    if (server_ > 0) {
      // The guard matters: kill with -1 would signal every process it may. waitpid then reaps the
      // child.
      kill(server_, SIGKILL);
      waitpid(server_, nullptr, 0);
    }
    ResourceGameTest::TearDown();
  }
  std::string Url(const char* name) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + name; }

  pid_t server_ = -1;
  int port_ = 0;
};

TEST_F(UrlImageGameTest, ImagesFromUrlsArriveWithTheirPixels) {
  double sprite = -1, background = -1, missing = -1;
  const std::string tile = Url("tile.png"), none = Url("none.png");
  Run(
      [&](CInstance* self) {
        sprite = Number(self, "sprite_add", {S(tile.c_str()), R(2), R(0), R(0), R(0), R(0)});
        background = Number(self, "background_add", {S(tile.c_str()), R(0), R(0)});
        missing = Number(self, "sprite_add", {S(none.c_str()), R(1), R(0), R(0), R(0), R(0)});
      },
      1);
  // Replies arrive over later frames, so keep stepping until all three events are in, at most 2000
  // frames with a millisecond's pause each.
  for (int f = 0; f < 2000 && g_imageEvents.size() < 3 && MainLoop().running; ++f) {
    RunFrame();
    usleep(1000);
  }
  ASSERT_EQ(g_imageEvents.size(), 3u) << Output();
  // Replies may come in any order, so the events are searched, not indexed.
  EXPECT_NE(std::find(g_imageEvents.begin(), g_imageEvents.end(),
                      std::to_string(int(sprite)) + " 0 200 " + tile),
            g_imageEvents.end());
  EXPECT_NE(std::find(g_imageEvents.begin(), g_imageEvents.end(),
                      std::to_string(int(missing)) + " 0 404 " + none),
            g_imageEvents.end());
  const CSprite* s = Sprite_Get(int32_t(sprite));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->frameCount, 2) << "cut into two frames";
  EXPECT_EQ(s->width, 4);
  // Column 4 of the 8-pixel strip is column 0 of the second 4-pixel frame.
  EXPECT_EQ(s->bitmaps[1]->GetBits()[0], UrlPixel(4, 0));
  // Rows are one frame wide: index 2 * 4 + 3 = 11.
  EXPECT_EQ(s->bitmaps[0]->GetBits()[2 * 4 + 3], UrlPixel(3, 2));
  const CBackground* b = Background_Get(int32_t(background));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->width, 8);
  ASSERT_NE(b->bitmap, nullptr);
  EXPECT_EQ(b->bitmap->GetBits()[5 * 8 + 7], UrlPixel(7, 5));
  EXPECT_EQ(Sprite_Get(int32_t(missing))->frameCount, 0);
}

}  // namespace
}  // namespace resource_game
