// Images loaded at run time: a sprite made from an 8192 x 8192 PNG (decoded, made a frame, given
// its texture on the offscreen device, its bounds found), against libpng's own decode of the same
// bytes into 32-bit pixels; and strips of many narrow frames at two lengths, against the device
// making and freeing as many textures, whose time per frame must grow no faster than the
// device's (texture slots and page entries are found in constant time). Before the benchmarks, a
// child process measures the memory one large sprite adds at its peak, in full-size copies of
// the image (the device's texture counts as one). Prints each ratio (medians of five runs) and
// its goal.
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/headless_device.h"
#include "bench/ratio_reporter.h"
#include "engine/render/textures.h"
#include "engine/resources/sprite.h"

namespace {

constexpr int kSide = 8192;
constexpr size_t kImageBytes = size_t(kSide) * kSide * 4;
constexpr int kStripFramesFew = 1000, kStripFramesMany = 4000;
constexpr int kRepetitions = 5;

// An image as a photograph or a painted map is: smooth colour with a little grain, opaque but
// for a transparent border, written by libpng at its default compression.
std::vector<uint8_t> EncodePng(int width, int height) {
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  uint32_t grain = 12345;
  uint8_t* p = rgba.data();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x, p += 4) {
      grain = grain * 1103515245u + 12345u;
      const uint8_t noise = uint8_t(grain >> 28);
      p[0] = uint8_t((x >> 5) + noise);
      p[1] = uint8_t((y >> 5) + noise);
      p[2] = uint8_t(((x + y) >> 6) ^ noise);
      p[3] = x < 16 || y < 16 ? 0 : 255;
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) std::exit(1);
  std::vector<uint8_t> png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr)) std::exit(1);
  png.resize(size);
  return png;
}

const std::vector<uint8_t>& LargePng() {
  static const std::vector<uint8_t>* png = new std::vector<uint8_t>(EncodePng(kSide, kSide));
  return *png;
}

void OpenDevice() {
  static bool open = [] {
    Bench_ResetDisplayState();
    Bench_OpenDevice(64, 64);
    return true;
  }();
  (void)open;
}

// sprite_add's work once the file's bytes are read: a new slot and the image loaded into it (no
// precise masks, the alpha kept).
int32_t AddSprite(const std::vector<uint8_t>& bytes, int frames) {
  const int32_t id = Sprite_NewSlot();
  SpriteLoadOptions options;
  options.frames = frames;
  options.keepAlpha = true;
  if (!Sprite_Get(id)->LoadPNG(bytes.data(), bytes.size(), options)) {
    std::fprintf(stderr, "the image did not load\n");
    std::exit(1);
  }
  return id;
}

void BM_SpriteAddLarge(benchmark::State& state) {
  OpenDevice();
  const std::vector<uint8_t>& png = LargePng();
  for (auto _ : state) {
    const int32_t id = AddSprite(png, 1);
    state.PauseTiming();
    Sprite_Delete(id);
    state.ResumeTiming();
  }
}

// libpng's simplified reader into 32-bit blue-green-red-alpha pixels, the form the engine keeps.
void BM_LibpngDecodeLarge(benchmark::State& state) {
  const std::vector<uint8_t>& png = LargePng();
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) std::exit(1);
    image.format = PNG_FORMAT_BGRA;
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[PNG_IMAGE_SIZE(image)]);
    if (!png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr)) std::exit(1);
    benchmark::DoNotOptimize(pixels.get());
    state.PauseTiming();
    pixels.reset();
    state.ResumeTiming();
  }
}

// A strip of frames two pixels wide: every frame is a texture and a page entry of its own.
void StripAdd(benchmark::State& state, int frames) {
  OpenDevice();
  static const std::vector<uint8_t>* strips[2] = {new std::vector<uint8_t>(EncodePng(2 * kStripFramesFew, 2)),
                                                  new std::vector<uint8_t>(EncodePng(2 * kStripFramesMany, 2))};
  const std::vector<uint8_t>& png = *strips[frames == kStripFramesMany];
  for (auto _ : state) Sprite_Delete(AddSprite(png, frames));
  state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}
void BM_StripFew(benchmark::State& state) { StripAdd(state, kStripFramesFew); }
void BM_StripMany(benchmark::State& state) { StripAdd(state, kStripFramesMany); }

// The device's own share of a strip: as many 2 x 2 textures made with their pixels and freed.
void DeviceTextures(benchmark::State& state, int count) {
  OpenDevice();
  const uint32_t texels[4] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
  std::vector<std::unique_ptr<DeviceTexture>> textures(static_cast<size_t>(count));
  for (auto _ : state) {
    for (std::unique_ptr<DeviceTexture>& t : textures) t = GR_Device()->CreateTexture(2, 2, TextureFormat::ARGB8, texels);
    for (std::unique_ptr<DeviceTexture>& t : textures) t.reset();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
void BM_DeviceTexturesFew(benchmark::State& state) { DeviceTextures(state, kStripFramesFew); }
void BM_DeviceTexturesMany(benchmark::State& state) { DeviceTextures(state, kStripFramesMany); }

#define RUNTIME_IMAGE_BENCH(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true)
RUNTIME_IMAGE_BENCH(BM_SpriteAddLarge);
RUNTIME_IMAGE_BENCH(BM_LibpngDecodeLarge);
RUNTIME_IMAGE_BENCH(BM_StripFew);
RUNTIME_IMAGE_BENCH(BM_StripMany);
RUNTIME_IMAGE_BENCH(BM_DeviceTexturesFew);
RUNTIME_IMAGE_BENCH(BM_DeviceTexturesMany);

// A benchmark's name as its repetitions report it.
std::string Repeated(const char* name) {
  return std::string(name) + "/repeats:" + std::to_string(kRepetitions) + "/real_time";
}

long ResidentBytes() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// The most memory one large sprite adds while it is made, in full-size images, measured in a
// process of its own so that nothing else has raised its peak; -1 when it could not be measured.
double PeakCopies() {
  const std::vector<uint8_t>& png = LargePng();
  int channel[2];
  if (pipe(channel) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    OpenDevice();
    const long before = ResidentBytes();
    AddSprite(png, 1);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double copies = double(usage.ru_maxrss * 1024 - before) / double(kImageBytes);
    if (write(channel[1], &copies, sizeof copies) != sizeof copies) _exit(1);
    _exit(0);
  }
  close(channel[1]);
  double copies = -1;
  if (child < 0 || read(channel[0], &copies, sizeof copies) != sizeof copies) copies = -1;
  close(channel[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return copies;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const double copies = PeakCopies();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* a, const char* b) { return reporter.Ratio(Repeated(a), Repeated(b)); };
  std::printf("sprite_add of an 8192 x 8192 PNG / libpng's decode: %.2fx (goal: at most 2x)\n",
              ratio("BM_SpriteAddLarge", "BM_LibpngDecodeLarge"));
  std::printf("peak memory of that sprite_add: %.2f full-size images, the device's texture counted (goal: at most 2)\n",
              copies);
  // Made and freed, a strip's frames cost what the device's textures cost: no lookup grows with
  // their number beyond the device's own.
  std::printf("strip of %d frames / the device's %d textures: %.2fx\n", kStripFramesMany, kStripFramesMany,
              ratio("BM_StripMany", "BM_DeviceTexturesMany"));
  std::printf("%d frames / %d frames: %.2fx, the device's textures alone %.2fx (goal: the strip's growth at most "
              "1.5 times the device's)\n",
              kStripFramesMany, kStripFramesFew, ratio("BM_StripMany", "BM_StripFew"),
              ratio("BM_DeviceTexturesMany", "BM_DeviceTexturesFew"));
  benchmark::Shutdown();
  return 0;
}
