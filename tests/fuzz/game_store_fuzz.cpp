// libFuzzer target: any bytes as one of the game's store files, loaded the way the game loads
// it. The game runs headless in the test harness on a thread of its own for the whole run; each
// input is written into its save area and, between two steps, read through the game's own code:
// the options and the achievements by their loaders, every other file through the secure store
// (each entry read as a number and as a text, then closed, which sets a refused file aside), and
// the save slot's copies through its restore. The first byte picks the file. Nothing may stop the
// game or crash. With FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus (each file as the game
// writes it) and ends.
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/base64.h"
#include "engine/data/ds_map_secure.h"
#include "engine/platform/device_id.h"
#include "game_index.h"
#include "tests/fuzz/fuzz_setup.h"
#include "tests/game/game_harness.h"

namespace {

const char* const kFiles[] = {"game_options.ini", "udata.ini",          "survivors.ini",     "game_state.ini",
                              "survival.ini",     "r_map_base.ini",     "UD-game_state.ini", "UD-survivors.ini"};
constexpr size_t kFileCount = std::size(kFiles);

// The file as the store writes it on this machine: the header, then the base64 of the JSON text
// with its terminating zero.
std::string StoreFile(const std::string& json) {
  const int32_t count = int32_t(json.size() + 1);
  std::vector<char> encoded(4 * ((size_t(count) + 2) / 3) + 1);
  Base64_Encode(json.c_str(), count, encoded.data());
  return SecureMap_MakeHeader(GetDeviceId()) + encoded.data();
}

std::vector<std::vector<uint8_t>> Seeds() {
  const std::string entries[kFileCount] = {
      R"({ "[main]music_volume": 0.5, "[main]sfx_volume": 0.5, "[main]full_screen": 0.0 })",
      R"({ "[data]0": 1.0, "[data]4": 999.0, "[data]5": "loud" })",
      R"({ "[unit_0]name": "obj_soldier", "[unit_0]tag_number": 1.0, "[unit_0]level": 2.0 })",
      R"({ "[resources]bullet": 10.0, "[game]day": 5.0, "[endings]vaccine": 0.0 })",
      R"({ "[squad]size": 3.0, "[squad]unit0": 100.0, "[squad]unit1": 200.0, "[squad]unit2": 300.0 })",
      R"({ "[doors]door_0_hp": 50.0, "[scavangable]crate_0_name": "obj_ammo_crate" })",
      R"({ "[game]day": 3.0 })",
      R"({ "[unit_0]name": "obj_medic" })"};
  std::vector<std::vector<uint8_t>> seeds;
  for (size_t i = 0; i < kFileCount; ++i) {
    const std::string bytes = StoreFile(entries[i]);
    std::vector<uint8_t> seed = {uint8_t(i)};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    seeds.push_back(seed);
  }
  return seeds;
}

// The hand-over between libFuzzer's thread and the harness's script thread.
struct Exchange {
  std::mutex mutex;
  std::condition_variable turn;
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool pending = false;
  bool ready = false;
};
Exchange g_exchange;

void Load(GameHarness& h, const std::filesystem::path& folder, const uint8_t* data, size_t size) {
  if (size == 0) return;
  const std::string file = kFiles[data[0] % kFileCount];
  for (const auto& f : std::filesystem::directory_iterator(folder))
    if (f.path().filename() != "game_options.ini") std::filesystem::remove_all(f.path());
  std::ofstream(folder / file, std::ios::binary).write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
  if (file == "game_options.ini") {
    h.Call(res::options_load);
    for (int n = 0; n < 3; ++n) h.Call(res::options_apply, {n});
    std::ofstream(folder / file, std::ios::binary).write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
  } else if (file == "udata.ini") {
    h.Call(res::ach_initialize);
    for (int n = 0; n < 9; ++n) h.Call(res::ach_check, {n});
  } else if (file.rfind("UD-", 0) == 0) {
    h.Call(res::file_restore, {GameValue(file.substr(3, file.size() - 7).c_str())});
  } else {
    const auto entries = h.ReadSecureIni(file);
    h.Call(res::ini_open_secure, {GameValue(file.c_str())});
    if (entries)
      for (const auto& [entry, value] : *entries) {
        const size_t close = entry.find(']');
        if (entry.empty() || entry[0] != '[' || close == std::string::npos) continue;
        const GameValue section(entry.substr(1, close - 1).c_str()), key(entry.substr(close + 1).c_str());
        h.Call(res::ini_read_real_secure, {section, key, 0});
        h.Call(res::ini_read_string_secure, {section, key, ""});
        h.Call(res::ini_key_exists_secure, {section, key});
      }
    h.Call(res::ini_close_secure);
  }
  h.Step();
  if (h.Ended()) std::abort();  // the game stopped on a stored file
}

// The game's thread: the harness runs the game and hands each input to the game between steps.
void Game() {
  GameHarness game;
  game.Run([](GameHarness& h) {
    h.Step(2);
    std::filesystem::path folder;
    for (const auto& f : std::filesystem::recursive_directory_iterator(h.SaveArea()))
      if (f.path().filename() == "game_options.ini") folder = f.path().parent_path();
    if (folder.empty()) std::abort();
    for (;;) {
      std::unique_lock lock(g_exchange.mutex);
      g_exchange.ready = true;
      g_exchange.turn.notify_all();
      g_exchange.turn.wait(lock, [] { return g_exchange.pending; });
      Load(h, folder, g_exchange.data, g_exchange.size);
      g_exchange.pending = false;
      g_exchange.turn.notify_all();
    }
  });
  std::abort();  // the game ended
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Setup("store", Seeds);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  // The game's thread runs until the process ends: at the end of the run the process leaves at
  // once, without the static destructors that would pull the running game's state from under it.
  std::atexit([] { std::_Exit(0); });
  std::thread(Game).detach();
  std::unique_lock lock(g_exchange.mutex);
  g_exchange.turn.wait(lock, [] { return g_exchange.ready; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_lock lock(g_exchange.mutex);
  g_exchange.data = data;
  g_exchange.size = size;
  g_exchange.pending = true;
  g_exchange.turn.notify_all();
  g_exchange.turn.wait(lock, [] { return !g_exchange.pending; });
  return 0;
}
