// The game's data image: generating it from the manifest (read, settle, write) against reading
// the generated image file whole, the honest floor of any way to get the image.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/ratio_reporter.h"
#include "tools/gamedata/emit.h"
#include "tools/gamedata/manifest.h"

namespace {

const char kData[] = HOLDOUT_SOURCE_DIR "/game/data";
const char kImage[] = "/tmp/holdout-gamedata-bench.win";

void BM_GenerateImage(benchmark::State& state) {
  for (auto _ : state) {
    const gamedata::Manifest m = gamedata::LoadManifest(kData);
    std::vector<uint8_t> image = gamedata::BuildImage(m);
    benchmark::DoNotOptimize(image.data());
    auto sources = gamedata::GenerateSources(m);
    benchmark::DoNotOptimize(sources.size());
  }
}

void BM_ReadImageFile(benchmark::State& state) {
  {
    const std::vector<uint8_t> image = gamedata::BuildImage(gamedata::LoadManifest(kData));
    std::ofstream(kImage, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  for (auto _ : state) {
    std::ifstream in(kImage, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(bytes.data());
  }
  std::remove(kImage);
}

BENCHMARK(BM_GenerateImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadImageFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("generating the image / reading the image file: %.1f\n", reporter.Ratio("BM_GenerateImage", "BM_ReadImageFile"));
  benchmark::Shutdown();
  return 0;
}
