// A save area in a scratch folder: top/prog holds the game data file and is the current
// directory, top/data is $XDG_DATA_HOME, top/config $XDG_CONFIG_HOME, top/work another folder;
// $HOME is top and the game is named "holdout-test". Everything is put back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/platform/save_area.h"
#include "engine/world/game_data.h"
#include "engine/world/header_chunk.h"

// Keeps an environment variable and puts it back afterwards.
class EnvVar {
 public:
  explicit EnvVar(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) saved_ = v;
  }
  ~EnvVar() {
    if (saved_) setenv(name_, saved_->c_str(), 1);
    else unsetenv(name_);
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;
  void Set(const std::string& value) { setenv(name_, value.c_str(), 1); }
  void Unset() { unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

class ScratchSaveArea {
 public:
  ScratchSaveArea() {
    char pattern[] = "/tmp/holdout-savearea-XXXXXX";
    if (!mkdtemp(pattern)) ADD_FAILURE() << "no scratch folder";
    top_ = std::filesystem::canonical(pattern).string();
    for (const char* folder : {"prog", "data", "config", "work"}) std::filesystem::create_directories(top_ + "/" + folder);
    savedCwd_ = std::filesystem::current_path();
    Enter("prog");
    dataHome_.Set(top_ + "/data");
    configHome_.Set(top_ + "/config");
    home_.Set(top_);
    Header_Reset();
    Header().gameName = "holdout-test";
    GameData().path = top_ + "/prog/game.win";
    SaveArea_Reset();
  }
  ~ScratchSaveArea() {
    std::filesystem::current_path(savedCwd_);
    SaveArea_Reset();
    GameData().path.clear();
    Header_Reset();
    std::error_code ec;
    std::filesystem::remove_all(top_, ec);
  }
  ScratchSaveArea(const ScratchSaveArea&) = delete;
  ScratchSaveArea& operator=(const ScratchSaveArea&) = delete;

  // Makes a folder under the scratch folder ("" the scratch folder itself) current.
  void Enter(const std::string& folder) { std::filesystem::current_path(folder.empty() ? top_ : top_ + "/" + folder); }
  const std::string& Top() const { return top_; }
  std::string Root() const { return top_ + "/data/holdout-test/"; }
  std::string Prog() const { return top_ + "/prog/"; }

  EnvVar dataHome_{"XDG_DATA_HOME"};
  EnvVar configHome_{"XDG_CONFIG_HOME"};
  EnvVar home_{"HOME"};

 private:
  std::string top_;
  std::filesystem::path savedCwd_;
};
