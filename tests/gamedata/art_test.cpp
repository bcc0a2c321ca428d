// The drawn art: the real descriptions draw every sprite and background of the front end, the
// interface, the campaign (but its strangers' and civilians' poses) and the base, each frame
// showing something inside its mask; the image stays the same bytes from one generation to the
// next and is made in seconds; the descriptions' refusals, the templates' expressions and the
// probes' check.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/gamedata/art_book.h"
#include "tools/gamedata/art_render.h"
#include "tools/gamedata/emit.h"
#include "tools/gamedata/manifest.h"
#include "tests/gamedata/real_art.h"

namespace {

using gamedata::ArtBook;
using gamedata::LoadArtBookTexts;
using gamedata::Manifest;
using gamedata::ManifestError;

const Manifest& RealManifest() { return real_art::Manifest(); }

const Manifest& Small();

TEST(ArtTest, EverySpriteAndBackgroundOfTheScreensIsDrawnNoneFallsBackToAFill) {
  const Manifest& m = RealManifest();
  const std::set<std::string> families = {"frontend.yaml", "interface.yaml", "campaign.yaml", "base.yaml"};
  const std::vector<std::string> fills = gamedata::FillOnlyArt(m);
  const std::set<std::string> fill(fills.begin(), fills.end());
  int drawn = 0;
  for (const gamedata::Sprite& s : m.sprites) {
    if (s.name.empty() || !families.count(s.where.file)) continue;
    // The characters' poses (discs until the characters are drawn) are not the screens' art.
    if (s.shape == gamedata::SpriteShape::Disc) continue;
    EXPECT_FALSE(fill.count(s.name)) << s.name << " is still a labelled fill";
    ++drawn;
  }
  for (const gamedata::Background& b : m.backgrounds)
    if (!b.name.empty() && families.count(b.where.file)) {
      EXPECT_FALSE(fill.count(b.name)) << b.name << " is still a labelled fill";
      ++drawn;
    }
  EXPECT_GT(drawn, 150);
  // The list names only what has no description of its own.
  for (const std::string& name : fills) EXPECT_FALSE(m.art->entries.count(name)) << name;
}

// Every frame shows something inside the box its mask covers; only the empty sprite is empty.
TEST(ArtTest, EachFrameShowsItselfInsideItsMask) {
  const Manifest& m = RealManifest();
  gamedata::ArtFaces faces;
  for (const gamedata::Sprite& s : m.sprites) {
    if (s.name.empty() || !m.art->entries.count(s.name)) continue;
    const gamedata::ArtEntry& e = m.art->entries.at(s.name);
    const int left = s.hasBBox ? s.bboxLeft : 0, top = s.hasBBox ? s.bboxTop : 0;
    const int right = s.hasBBox ? s.bboxRight : s.width - 1, bottom = s.hasBBox ? s.bboxBottom : s.height - 1;
    for (int f = 0; f < s.frames; ++f) {
      const gamedata::Image image = gamedata::RenderArtFrame(*m.art, e, f, s.frames, s.width, s.height, faces);
      ASSERT_EQ(image.width, s.width);
      ASSERT_EQ(image.height, s.height);
      int shown = 0;
      for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) shown += image.At(x, y)[3] > 0;
      if (s.name == "spr_empty")
        EXPECT_EQ(shown, 0);
      else
        EXPECT_GT(shown, 0) << s.name << " frame " << f << " shows nothing";
    }
  }
}

TEST(ArtTest, TwoGenerationsGiveTheSameBytesInSeconds) {
  const Manifest& m = RealManifest();
  // Processor time of the whole process (the generator draws on several threads): unlike the
  // wall clock it does not grow with what else the machine runs.
  const auto processorSeconds = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  };
  const auto start = std::chrono::steady_clock::now();
  const double processorStart = processorSeconds();
  const std::vector<uint8_t> first = gamedata::BuildImage(m);
  const double processor = processorSeconds() - processorStart;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::vector<uint8_t> second = gamedata::BuildImage(m);
  EXPECT_TRUE(first == second);
  // The whole image, art and sounds, in a few seconds of processor time even in the checked build.
  std::printf("one generation: %.1f s of processor time, %.1f s on the clock\n", processor, seconds);
  EXPECT_LT(processor, 40.0);
  const std::map<std::string, std::string> a = gamedata::GenerateSources(m), b = gamedata::GenerateSources(m);
  EXPECT_EQ(a, b);
  EXPECT_NE(a.at("art_probes.h").find("inline constexpr Probe spr_main_menu{"), std::string::npos);
}

// The window's icon is the game's badge: 64 x 64, opaque in the middle, clear in the corners.
TEST(ArtTest, TheWindowIconIsDrawnFromTheArt) {
  const std::string source = gamedata::WindowIconSource(RealManifest());
  EXPECT_NE(source.find("*width = 64;"), std::string::npos);
  const size_t start = source.find("kIcon[] = {");
  ASSERT_NE(start, std::string::npos);
  std::vector<int> bytes;
  for (size_t i = start + 11; i < source.size() && source[i] != '}';) {
    if (std::isdigit(static_cast<unsigned char>(source[i]))) {
      size_t used = 0;
      bytes.push_back(std::stoi(source.substr(i), &used));
      i += used;
    } else {
      ++i;
    }
  }
  ASSERT_EQ(bytes.size(), 64u * 64u * 4u);
  EXPECT_EQ(bytes[(32 * 64 + 32) * 4 + 3], 255);  // the middle
  EXPECT_EQ(bytes[3], 0);                         // the top-left corner
  // Without art, no icon.
  EXPECT_NE(gamedata::WindowIconSource(Small()).find("*rgba = nullptr;"), std::string::npos);
}

// A small manifest with a two-frame sprite and a background, for the descriptions' cases.
const Manifest& Small() {
  static const Manifest m = gamedata::LoadManifestTexts(
      {{"game.yaml", "name: t\nrooms: 1\n"},
       {"a.yaml",
        "sprites:\n  spr_a: {size: [20, 10], frames: 2}\nbackgrounds:\n  bg_a: {size: [8, 8]}\n"
        "rooms:\n  r_a: {index: 0}\n"}});
  return m;
}

const char* kSquare =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{{w}}\" height=\"{{h}}\">"
    "<rect width=\"{{w}}\" height=\"{{h}}\" fill=\"{{c}}\"/></svg>";

TEST(ArtTest, TheDescriptionsRefuseWhatTheyCannotDraw) {
  const struct {
    const char* what;
    std::string yaml;
    const char* message;
  } cases[] = {
      {"not a sprite of the manifest", "sprites:\n  spr_b: {source: s.svg}\n", "no sprite"},
      {"a background named as a sprite", "sprites:\n  bg_a: {source: s.svg}\n", "no sprite"},
      {"no source", "sprites:\n  spr_a: {params: {c: '#ffffff'}}\n", "no source"},
      {"a source that is not there", "sprites:\n  spr_a: {source: t.svg}\n", "no source t.svg"},
      {"an unknown key", "sprites:\n  spr_a: {source: s.svg, colour: red}\n", "unknown key"},
      {"an unknown style", "sprites:\n  spr_a: {style: nothing}\n", "no style"},
      {"a probe outside the frame", "sprites:\n  spr_a: {source: s.svg, probe: {at: [20, 0], colours: ['#ffffff']}}\n",
       "outside the frame"},
      {"a probe at -1", "sprites:\n  spr_a: {source: s.svg, probe: {at: [-1, 0], colours: ['#ffffff']}}\n", "outside the frame"},
      {"a probe without colours", "sprites:\n  spr_a: {source: s.svg, probe: {at: [0, 0], colours: []}}\n", "needs colours"},
      {"a colour that is not one", "sprites:\n  spr_a: {source: s.svg, probe: {at: [0, 0], colours: ['red']}}\n", "#rrggbb"},
      {"a caption in no game font", "sprites:\n  spr_a: {source: s.svg, text: [{text: a, at: [0, 0], font: fnt_comic_12}]}\n",
       "no game font"},
      {"a caption without a place", "sprites:\n  spr_a: {source: s.svg, text: [{text: a, font: font_op_12}]}\n", "needs text"},
      {"a style given twice", "styles: {x: {source: s.svg}}\n", "given twice"},
      {"an unknown section", "pictures: {}\n", "unknown section"},
      {"broken YAML", "sprites: {spr_a: [\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, std::string>> files = {{"s.svg", kSquare}, {"a.yaml", c.yaml}};
    if (std::string(c.what) == "a style given twice") files.push_back({"b.yaml", c.yaml});
    try {
      LoadArtBookTexts(files, Small());
      ADD_FAILURE() << "accepted";
    } catch (const ManifestError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(".yaml:"), std::string::npos) << e.what();  // names the file and line
    }
  }
}

TEST(ArtTest, TemplatesFillInParametersExpressionsAndPartsPerFrame) {
  const auto book = LoadArtBookTexts(
      {{"p.svg", "<svg><g id=\"dot\"><g><circle r=\"{{r}}\"/></g></g><g id=\"bar\"></g></svg>"},
       {"a.yaml",
        "parts: [p.svg]\nsprites:\n  spr_a: {svg: x, params: {c: ['#102030', '#405060'], r: 3, half: '{{w/2}}', "
        "shape: [dot, bar]}}\n"}},
      Small());
  const gamedata::ArtEntry& e = book->entries.at("spr_a");
  auto fill = [&](const std::string& t, int frame) { return ExpandArtTemplate(*book, e, t, frame, 2, 20, 10); };
  const struct {
    const char* text;
    int frame;
    const char* result;
  } cases[] = {
      {"{{c}}", 0, "#102030"},
      {"{{c}}", 1, "#405060"},
      {"{{ w * h / 4 }}", 0, "50"},
      {"{{-(frame + 1) * 3 % 2}}", 1, "0"},
      {"{{w / 3}}", 0, "6.667"},
      {"{{max(frame, 0.5) + min(2, abs(-7))}}", 0, "2.5"},
      {"{{floor(sin(pi / 2) * 10 + 0.4)}}", 0, "10"},
      {"{{half}}", 0, "10"},
      {"a{{part @shape}}b", 0, "a<g id=\"dot\"><g><circle r=\"3\"/></g></g>b"},
      {"{{part @shape}}", 1, "<g id=\"bar\"></g>"},
      {"{{frames}}{{frame}}", 1, "21"},
  };
  for (const auto& c : cases) EXPECT_EQ(fill(c.text, c.frame), c.result) << c.text;
  const char* refused[] = {"{{w / 0}}", "{{nothing}}", "{{c + 1}}", "{{(1 + 2}}", "{{1 +}}", "{{part nothing}}",
                           "{{w", "{{sqrt(4)}}", "{{min(1)}}",
                           "{{((((((((((((((((((((((((((((((((((((1))))))))))))))))))))))))))))))))))))}}"};
  for (const char* t : refused) EXPECT_THROW(fill(t, 0), ManifestError) << t;
}

TEST(ArtTest, AFrameIsRenderedWithItsCaptionAndItsProbeIsChecked) {
  const std::string yaml =
      "sprites:\n  spr_a: {source: s.svg, params: {c: ['#204060', '#608020']}, probe: {at: [1, 1], colours: "
      "['#204060', '#608020']},\n    text: [{text: 'W', at: [15, 0], font: font_op_12, size: 9, colour: '#ffffff'}]}\n"
      "backgrounds:\n  bg_a: {source: s.svg, params: {c: '#000000'}, probe: {at: [7, 7], colours: ['#000001']}}\n";
  const auto book = LoadArtBookTexts({{"s.svg", kSquare}, {"a.yaml", yaml}}, Small());
  gamedata::ArtFaces faces;
  const gamedata::ArtEntry& e = book->entries.at("spr_a");
  for (int f = 0; f < 2; ++f) {
    const gamedata::Image image = gamedata::RenderArtFrame(*book, e, f, 2, 20, 10, faces);
    const uint8_t* p = image.At(1, 1);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
              f == 0 ? (std::vector<int>{0x20, 0x40, 0x60, 255}) : (std::vector<int>{0x60, 0x80, 0x20, 255}));
    // The caption's white shows right of the middle, nowhere left of it.
    int white = 0, left = 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x)
        if (image.At(x, y)[0] > 200 && image.At(x, y)[1] > 200) (x < 10 ? left : white) += 1;
    EXPECT_GT(white, 3);
    EXPECT_EQ(left, 0);
  }
  // The background's art note names a colour the drawing does not have.
  try {
    gamedata::RenderArtFrame(*book, book->entries.at("bg_a"), 0, 1, 8, 8, faces);
    ADD_FAILURE() << "a wrong probe passed";
  } catch (const ManifestError& x) {
    EXPECT_NE(std::string(x.what()).find("the art note says #000001"), std::string::npos) << x.what();
  }
  // An SVG that is no SVG is refused with a message, not drawn.
  gamedata::Image out;
  std::string error;
  EXPECT_FALSE(gamedata::RenderSvg("<svg", 4, 4, &out, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(gamedata::RenderSvg(kSquare, 0, 4, &out, &error));
  EXPECT_FALSE(gamedata::RenderSvg(kSquare, 1 << 20, 4, &out, &error));
}

}  // namespace
