// The command-string interpreter: splits a command into words (a double-quoted word may hold
// blanks), opens and closes devices under their aliases and hands every other verb to the device.
#include "engine/host/music/mci.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

#include "engine/host/music/mci_device.h"

namespace {

// Module state ---------------------------------------------------------------
struct RealBackend final : MciBackend {
  // Owns every open device; erasing an entry destroys its device.
  std::map<std::string, std::unique_ptr<MciDevice>> devices;  // by lower-case alias
  uint32_t Send(const std::string& command, std::string* answer) override;
};

std::mutex g_lock;  // commands may come from any thread; one runs at a time
RealBackend g_real;
// When set, commands go to this backend instead of g_real.
MciBackend* g_backend = nullptr;

// Texts for Mci_GetErrorString; a code not listed has no text.
constexpr struct {
  uint32_t code;
  const char* text;
} kErrorTexts[] = {
    {kMciUnrecognizedKeyword, "The command holds a keyword this device does not know."},
    {kMciUnrecognizedCommand, "The command is not one this interface knows."},
    {kMciHardware, "The media device does not respond."},
    {kMciUnknownDevice, "No device is open under that name."},
    {kMciMissingParameter, "The command needs a further parameter."},
    {kMciBadInteger, "A number in the command is not valid."},
    {kMciFileNotFound, "The file does not exist."},
    {kMciDuplicateAlias, "A device is already open under that alias."},
    {kMciInvalidFile, "The file cannot be played: it holds no audio this device reads."},
    {kMciNoMedia, "There is no disc in the drive."},
};

std::string Lower(std::string s) {
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Words split at blanks; a word in double quotes keeps its blanks and loses its quotes.
std::vector<std::string> Split(const std::string& command) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < command.size()) {
    while (i < command.size() && std::isspace(static_cast<unsigned char>(command[i]))) ++i;
    if (i >= command.size()) break;
    std::string word;
    // Example: open "my song.mp3" alias s splits into open, my song.mp3, alias and s; a quote left
    // open takes the rest of the command.
    if (command[i] == '"') {
      const size_t end = command.find('"', i + 1);
      word = command.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? command.size() : end + 1;
    } else {
      const size_t start = i;
      while (i < command.size() && !std::isspace(static_cast<unsigned char>(command[i]))) ++i;
      word = command.substr(start, i - start);
    }
    words.push_back(std::move(word));
  }
  return words;
}

// "open NAME [type TYPE] [alias ALIAS]": NAME is a file for "mpegvideo", or the device type itself.
uint32_t Open(RealBackend& b, const std::vector<std::string>& words) {
  if (words.size() < 2) return kMciMissingParameter;
  const std::string name = words[1];
  std::string type, alias;
  // Keywords match in any case, but their values are kept as written; a type or alias with nothing
  // after it, or any other word but wait and shareable, is refused.
  for (size_t i = 2; i < words.size(); ++i) {
    const std::string key = Lower(words[i]);
    if ((key == "type" || key == "alias") && i + 1 < words.size()) {
      (key == "type" ? type : alias) = words[++i];
    } else if (key != "wait" && key != "shareable") {
      return kMciUnrecognizedKeyword;
    }
  }
  type = Lower(type);
  // Example: "open cdaudio" gets type and alias cdaudio, and "open song.mp3 type mpegvideo" gets
  // alias song.mp3; aliases are stored lower-case, so later commands match them in any case.
  if (type.empty() && Lower(name) == "cdaudio") type = "cdaudio";
  if (alias.empty()) alias = type == "cdaudio" && Lower(name) == "cdaudio" ? "cdaudio" : name;
  alias = Lower(alias);
  auto at = b.devices.find(alias);
  // Opening the drive again under a taken alias succeeds and keeps the device already open.
  if (at != b.devices.end()) return type == "cdaudio" ? kMciNoError : kMciDuplicateAlias;  // the drive is shared
  uint32_t error = kMciNoError;
  std::unique_ptr<MciDevice> device;
  if (type == "cdaudio") {
    device = CdDevice_Open();
  } else if (type == "mpegvideo") {
    device = MpegDevice_Open(name, &error);
  } else {
    // A missing or unknown type, such as a file opened with no type, is an unknown device.
    return kMciUnknownDevice;
  }
  // On failure the device maker's error is returned and nothing is stored.
  if (!device) return error;
  b.devices[alias] = std::move(device);
  return kMciNoError;
}

uint32_t RealBackend::Send(const std::string& command, std::string* answer) {
  const std::vector<std::string> words = Split(command);
  if (words.empty()) return kMciUnrecognizedCommand;
  const std::string verb = Lower(words[0]);
  if (verb == "open") return Open(*this, words);
  // The verb is checked before the alias, so an unknown verb is reported even for an alias that is
  // not open.
  static constexpr const char* kVerbs[] = {"close", "play", "stop", "pause", "resume", "seek", "set", "setaudio", "status"};
  if (std::none_of(std::begin(kVerbs), std::end(kVerbs), [&](const char* v) { return verb == v; }))
    return kMciUnrecognizedCommand;
  if (words.size() < 2) return kMciMissingParameter;
  const std::string alias = Lower(words[1]);
  // For close, the alias "all" closes every device at once.
  if (verb == "close" && alias == "all") {
    devices.clear();
    return kMciNoError;
  }
  auto at = devices.find(alias);
  if (at == devices.end()) return kMciUnknownDevice;
  if (verb == "close") {
    devices.erase(at);
    return kMciNoError;
  }
  MciCommand parsed;
  parsed.verb = verb;
  // Every later word is lowered, quoted words included, and wait and notify are dropped, so
  // devices match plain lower-case keywords.
  for (size_t i = 2; i < words.size(); ++i) {
    std::string word = Lower(words[i]);
    if (word != "wait" && word != "notify") parsed.words.push_back(std::move(word));
  }
  return at->second->Execute(parsed, answer);
}

}  // namespace

bool MciCommand::WordsAre(size_t at, std::initializer_list<const char*> keywords) const {
  // The words from at onward must match the keywords exactly, in number and order: {time, format,
  // ms} matches just those three words and nothing longer.
  if (words.size() != at + keywords.size()) return false;
  for (const char* k : keywords)
    if (words[at++] != k) return false;
  return true;
}

bool Mci_ParseNumber(const std::string& text, int64_t* value) {
  // Digits only, with no sign; at most 12 digits keeps the value far inside int64_t.
  if (text.empty() || text.size() > 12) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

uint32_t Mci_SendString(const char* command, char* answer, uint32_t answerSize) {
  std::string text;
  uint32_t error;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    MciBackend* backend = g_backend ? g_backend : &g_real;
    // A null command is sent as empty and so fails as an unrecognized command; only the backend
    // call holds the lock, and the answer is copied after it.
    error = backend->Send(command ? command : "", &text);
  }
  if (answer && answerSize > 0) {
    // The answer is cut to answerSize - 1 bytes and ended with a NUL: with answerSize 4, "playing"
    // becomes "pla".
    const size_t n = std::min<size_t>(text.size(), answerSize - 1);
    std::memcpy(answer, text.data(), n);
    answer[n] = '\0';
  }
  return error;
}

bool Mci_GetErrorString(uint32_t error, char* text, uint32_t size) {
  // An unlisted code yields an empty text and false.
  const char* found = "";
  for (const auto& e : kErrorTexts)
    if (e.code == error) found = e.text;
  if (text && size > 0) {
    const size_t n = std::min<size_t>(std::strlen(found), size - 1);
    std::memcpy(text, found, n);
    text[n] = '\0';
  }
  return *found != '\0';
}

void Mci_SetBackend(MciBackend* backend) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Taking the lock makes the switch wait for a running command; null returns to the real devices.
  g_backend = backend;
}

void Mci_CloseAll() {
  std::lock_guard<std::mutex> lock(g_lock);
  // Closes only the real backend's devices, even while another backend is set.
  g_real.devices.clear();
}
