// Files the game reads at run time: a balance table parsed from an ini text and every value read
// as a number, against the same text split into lines and put into a std::unordered_map; and a
// text file read line by line through a buffered file, against std::getline over the same text.
// Prints the engine-to-peer time ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/core/c_number.h"
#include "engine/core/ini_document.h"
#include "engine/platform/buffered_file.h"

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
      std::string line;
      while (!BufferedFile_Eoln(file)) line += char(BufferedFile_ReadByte(file));
      while (!BufferedFile_Eof(file) && BufferedFile_Eoln(file)) BufferedFile_ReadByte(file);
      total += line.size();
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

BENCHMARK(BM_IniTable);
BENCHMARK(BM_HashMapTable);
BENCHMARK(BM_BufferedFileLines);
BENCHMARK(BM_GetlineLines);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("ini table parse and read / hash map: %.2f\n", reporter.Ratio("BM_IniTable", "BM_HashMapTable"));
  std::printf("buffered file lines / getline: %.2f\n", reporter.Ratio("BM_BufferedFileLines", "BM_GetlineLines"));
  benchmark::Shutdown();
  return 0;
}
