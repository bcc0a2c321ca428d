// A command-string back end for the music and CD tests: it records every command and answers
// from a table (an empty answer and success for anything else); commands listed as failing
// answer an error code instead.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/host/music/mci.h"

namespace audio_test {

struct RecordingMci final : MciBackend {
  std::vector<std::string> sent;
  std::map<std::string, std::string> answers;
  std::set<std::string> failing;

  uint32_t Send(const std::string& command, std::string* answer) override {
    sent.push_back(command);
    if (failing.count(command)) return kMciHardware;
    auto at = answers.find(command);
    if (at != answers.end()) *answer = at->second;
    return kMciNoError;
  }
  // A drive holding a disc of tracks tracks, in the mode given, at the position given (tt:mm:ss:ff).
  void Disc(int tracks, const std::string& mode, const std::string& position = "01:00:00:00") {
    answers["status cdaudio media present"] = "true";
    answers["status cdaudio number of tracks"] = std::to_string(tracks);
    answers["status cdaudio mode"] = mode;
    answers["status cdaudio position"] = position;
  }
  // The commands sent that are not "open cdaudio" or the disc and mode checks.
  std::vector<std::string> Actions() const {
    std::vector<std::string> out;
    for (const std::string& c : sent)
      if (c != "open cdaudio" && c != "status cdaudio media present" && c != "status cdaudio number of tracks" &&
          c != "status cdaudio mode")
        out.push_back(c);
    return out;
  }
};

}  // namespace audio_test
