// Files the game reads at run time: a balance table parsed from an ini text and every value read
// as a number, against the same text split into lines and put into a std::unordered_map; a text
// read line by line through a buffered file, against std::getline over the same text; and a 1 MB
// text file read by the game's built-ins (file_text_read_string, then file_text_readln, until
// file_text_eof), against std::getline over the same file. Prints the engine-to-peer time ratios,
// the text file's timed in pairs as well, with callgrind's instructions per line.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/instruction_counts.h"
#include "bench/paired_ratio.h"
#include "bench/ratio_reporter.h"
#include "engine/core/c_number.h"
#include "engine/core/function_table.h"
#include "engine/core/ini_document.h"
#include "engine/platform/buffered_file.h"
#include "engine/platform/file_system.h"
#include "engine/platform/save_area.h"
#include "engine/world/game_data.h"
#include "engine/world/header_chunk.h"

namespace {

constexpr int kSections = 40;
constexpr int kKeys = 30;

// A balance table: sections of weapons and zombies, each with its numbers.
std::string BalanceTable() {
  std::string text = "; balance\r\n";
  for (int s = 0; s < kSections; ++s) {
    text += "[unit_" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < kKeys; ++k)
      text += "stat_" + std::to_string(k) + " = " + std::to_string(s * 0.5 + k * 1.25) + "\r\n";
  }
  return text;
}

std::vector<std::pair<std::string, std::string>> Names() {
  std::vector<std::pair<std::string, std::string>> names;
  for (int s = 0; s < kSections; ++s)
    for (int k = 0; k < kKeys; ++k) names.emplace_back("unit_" + std::to_string(s), "stat_" + std::to_string(k));
  return names;
}

void BM_IniTable(benchmark::State& state) {
  const std::string text = BalanceTable();
  const auto names = Names();
  for (auto _ : state) {
    IniFile ini;
    ini.OpenFromString(text.c_str());
    double sum = 0;
    for (const auto& [section, key] : names) {
      const std::string* value = ini.Find(section.c_str(), key.c_str());
      sum += value ? CNumber_Parse(value->c_str(), nullptr) : 0;
    }
    benchmark::DoNotOptimize(sum);
  }
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

void BM_HashMapTable(benchmark::State& state) {
  const std::string text = BalanceTable();
  const auto names = Names();
  for (auto _ : state) {
    std::unordered_map<std::string, std::string> table;
    std::string_view rest(text), section;
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      std::string_view line = Trim(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '[') {
        section = line.substr(1, line.find(']') - 1);
        continue;
      }
      const size_t equals = line.find('=');
      if (equals == std::string_view::npos) continue;
      std::string name(section);
      name += '\n';
      name += Trim(line.substr(0, equals));
      table[name] = std::string(Trim(line.substr(equals + 1)));
    }
    double sum = 0;
    for (const auto& [section, key] : names) {
      const auto it = table.find(section + "\n" + key);
      sum += it != table.end() ? std::strtod(it->second.c_str(), nullptr) : 0;
    }
    benchmark::DoNotOptimize(sum);
  }
}

std::string TextFile() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " of the campaign log\r\n";
  return text;
}

void BM_BufferedFileLines(benchmark::State& state) {
  const std::string text = TextFile();
  for (auto _ : state) {
    BufferedFile* file = BufferedFile_FromText(text.c_str());
    size_t total = 0;
    while (!BufferedFile_Eof(file)) {
      total += BufferedFile_ReadLineRest(file).size();
      BufferedFile_ReadThroughLineFeed(file);
    }
    BufferedFile_Close(file);
    benchmark::DoNotOptimize(total);
  }
}

void BM_GetlineLines(benchmark::State& state) {
  const std::string text = TextFile();
  for (auto _ : state) {
    std::istringstream in(text);
    size_t total = 0;
    std::string line;
    while (std::getline(in, line)) total += line.size() - (line.empty() || line.back() != '\r' ? 0 : 1);
    benchmark::DoNotOptimize(total);
  }
}

// A 1 MB log in the program's folder, which the game's reads find; a save area of its own.
struct LogFile {
  std::filesystem::path folder;
  std::string path;
  std::string text;
  LogFile() {
    char pattern[] = "/tmp/holdout-files-bench-XXXXXX";
    folder = mkdtemp(pattern);
    std::filesystem::create_directories(folder / "data");
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    std::filesystem::current_path(folder);
    Header().gameName = "files-bench";
    GameData().path = (folder / "game.win").string();
    SaveArea_Reset();
    for (int i = 0; text.size() < 1000000; ++i)
      text += "turn " + std::to_string(i) + ": survivors moved, zombies " + std::to_string(i * 7 % 40) + "\r\n";
    path = (folder / "log.txt").string();
    std::ofstream(path, std::ios::binary) << text;
    RegisterFileFunctions();
  }
  ~LogFile() { std::filesystem::remove_all(folder); }
};
LogFile& Log() {
  static LogFile log;
  return log;
}

// A built-in called as compiled game code calls it: its arguments in one block, a new result, which
// the caller then moves into its variable (releasing what the variable held), as a local of the
// game's code takes it.
struct Builtin {
  int32_t index = -1;
  explicit Builtin(const char* name) { Function_Find(name, &index); }
  void operator()(Value& variable, const Value& argument) const {
    Value result = Value::MakeUndefined();
    Function_CallWithBlock(result, nullptr, nullptr, 1, &argument, index);
    if (!Value_ReleaseInLine(&variable)) Value_Free(&variable);
    variable = result;
  }
};

// The log read by the game's built-ins, as game code reads a file line by line; the bytes of the
// lines.
struct BuiltinReader {
  const LogFile& log = Log();  // first: it registers the built-ins found below
  const Builtin open{"file_text_open_read"}, eof{"file_text_eof"}, readString{"file_text_read_string"},
      readln{"file_text_readln"}, close{"file_text_close"};
  Value name = Value::MakeUndefined(), file = Value::MakeUndefined(), line = Value::MakeUndefined(),
        end = Value::MakeUndefined(), atEnd = Value::MakeUndefined(), none = Value::MakeUndefined();
  BuiltinReader() { Value_SetString(&name, "log.txt"); }
  ~BuiltinReader() {
    for (Value* v : {&name, &file, &line, &end, &atEnd, &none}) Value_Free(v);
  }
  size_t operator()() {
    open(file, name);
    size_t total = 0;
    for (;;) {
      eof(atEnd, file);
      if (atEnd.real != 0) break;
      readString(line, file);
      total += size_t(line.str->length);
      readln(end, file);
    }
    close(none, file);
    return total;
  }
};

size_t ReadByGetline() {
  std::ifstream in(Log().path, std::ios::binary);
  size_t total = 0;
  std::string line;
  while (std::getline(in, line)) total += line.size() - (line.empty() || line.back() != '\r' ? 0 : 1);
  return total;
}

void BM_TextFileBuiltins(benchmark::State& state) {
  BuiltinReader read;
  for (auto _ : state) benchmark::DoNotOptimize(read());
}

void BM_GetlineFile(benchmark::State& state) {
  Log();
  for (auto _ : state) benchmark::DoNotOptimize(ReadByGetline());
}

BENCHMARK(BM_IniTable);
BENCHMARK(BM_HashMapTable);
BENCHMARK(BM_BufferedFileLines);
BENCHMARK(BM_GetlineLines);
// The text file's two sides: medians of five runs each (only the aggregates are reported, so the
// ratio below takes the medians), so that one run slowed by the machine does not decide it.
constexpr int kRepetitions = 5;
BENCHMARK(BM_TextFileBuiltins)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_GetlineFile)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// A benchmark's name as the repetitions report it.
std::string Repeated(const char* name) { return std::string(name) + "/repeats:" + std::to_string(kRepetitions); }

}  // namespace

int main(int argc, char** argv) {
  if (instruction_counts::Counting(argc, argv)) {
    BuiltinReader read;
    read();  // the file cached by the system, as in the timed runs
    ReadByGetline();
    instruction_counts::Measure("built-ins", [&] { benchmark::DoNotOptimize(read()); });
    instruction_counts::Measure("getline", [&] { benchmark::DoNotOptimize(ReadByGetline()); });
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("ini table parse and read / hash map: %.2f\n", reporter.Ratio("BM_IniTable", "BM_HashMapTable"));
  std::printf("buffered file lines / getline: %.2f\n", reporter.Ratio("BM_BufferedFileLines", "BM_GetlineLines"));
  double paired = 0;
  {
    BuiltinReader read;
    paired = paired_ratio::Median([&] { benchmark::DoNotOptimize(read()); },
                                  [] { benchmark::DoNotOptimize(ReadByGetline()); });
  }
  std::printf("1 MB text file by file_text_read_string and _readln / std::getline: %.2fx, timed in pairs on the "
              "thread's clock: %.2fx (goal: at most 1.5x)\n",
              reporter.Ratio(Repeated("BM_TextFileBuiltins"), Repeated("BM_GetlineFile")), paired);
  const std::string& text = Log().text;
  instruction_counts::PrintPerItem(instruction_counts::Collect(), "line", "built-ins", "getline",
                                   int(std::count(text.begin(), text.end(), '\n')));
  benchmark::Shutdown();
  return 0;
}
