// The achievement cache and the achievement, leaderboard, challenge and cloud built-ins.
#include "engine/platform/achievement_cache.h"

#include <cstring>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/online_services.h"
#include "engine/core/value.h"
#include "engine/platform/event_map.h"
#include "engine/platform/save_area.h"

namespace {

// States of the delivery machine in AchievementCache_Step. kIdle hands the head record over.
// kWaiting holds until AchievementCache_ServiceAnswered moves it to kDelivered or kRefused.
// kBackOff counts steps down before going back to kIdle.
enum State : int32_t { kIdle = 0, kWaiting = 1, kDelivered = 2, kRefused = 3, kBackOff = 4 };

// Module state: the queue (oldest first), the service and the machine.
struct CacheState {
  // The queue's head is at the front. Every change Step makes to it is followed by
  // AchievementCache_Save, so the file follows the queue.
  std::vector<AchievementRecord> records;
  // Set only through AchievementCache_SetAvailable. While false, Step does nothing and the post
  // built-ins send nothing.
  bool available = false;
  int32_t state = kIdle;
  // True from the step that hands a head record over until that record is removed or moved to the
  // back. Nothing in this file reads it.
  bool hasCurrent = false;
  // Steps left in back-off. Each kBackOff step takes one off, and the step that finds it at zero
  // returns to kIdle. From 600 that means 601 steps in kBackOff before a record is handed over
  // again.
  int32_t backOff = 0;
  AchievementService service;
};
CacheState g_cache;

// Little-endian order: 0x01020304 appends 04 03 02 01, and GetU32 reads the same order back.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uint32_t GetU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Reinterprets the stored bits as a float without numeric conversion, the form the value field
// takes for kinds 2 and 3.
float AsFloat(int32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Appends without writing the file. AchievementCache_Load saves once after all its appends, and
// AchievementCache_Enqueue saves after each one.
bool Append(int32_t kind, const std::string& text, int32_t value) {
  if (int32_t(g_cache.records.size()) > kAchievementQueueLimit) return false;
  g_cache.records.push_back(AchievementRecord{kind, text, value});
  return true;
}

// Erasing at the front shifts every remaining record. An empty queue is left as it is.
void RemoveHead() {
  if (!g_cache.records.empty()) g_cache.records.erase(g_cache.records.begin());
}

// Shared by the refusal case and the discarding of a record of unknown kind.
void EnterBackOff() {
  g_cache.backOff = kAchievementBackOffSteps;
  g_cache.state = kBackOff;
}

// Built-ins ----------------------------------------------------------------------------------

void SetReal(Value& result, double v) { result = Value::MakeReal(v); }

// Peeks at the id the next asynchronous request would get, without taking it. The cloud built-ins
// return it as their result.
int32_t NextRequestId() { return OnlineService().AsyncRequest_PeekNextId(); }

// Only an argument count of zero passes. Any other count reports "Illegal argument count" and
// gives false.
bool NoArguments(int argc) {
  if (argc == 0) return true;
  ReportError("Illegal argument count", false);
  return false;
}

// The result is 0 in every case; login runs only when the call has no arguments.
void F_AchievementLogin(Value& result, CInstance*, CInstance*, int argc, Value*) {
  SetReal(result, 0.0);
  if (NoArguments(argc)) Platform_LoginAchievements();
}
void F_AchievementLogout(Value& result, CInstance*, CInstance*, int argc, Value*) {
  SetReal(result, 0.0);
  NoArguments(argc);
}
// The result stays 0 on a wrong argument count; otherwise it is 1 or 0 by availability.
void F_AchievementAvailable(Value& result, CInstance*, CInstance*, int argc, Value*) {
  SetReal(result, 0.0);
  if (NoArguments(argc)) SetReal(result, g_cache.available ? 1.0 : 0.0);
}

// achievement_post, achievement_increment and achievement_post_score: (name, real). Nothing is
// queued while the service is unavailable.
bool NameAndNumber(int argc, Value* args) {
  if (argc != 2) {
    ReportError("Illegal argument count", false);
    return false;
  }
  // Both checks must pass: a string name and a real number. For example, ("a", "5") fails with the
  // type error.
  if (!args[0].Is(ValueKind::String) || !args[1].Is(ValueKind::Real)) {
    ReportError("Illegal argument type", false);
    return false;
  }
  return true;
}
// Posts straight to the service, bypassing the queue, and only while the service is available and
// has a postAchievement function.
void F_AchievementPost(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  SetReal(result, 0.0);
  if (NameAndNumber(argc, args) && g_cache.available && g_cache.service.postAchievement) {
    // The real is narrowed to float and its bit pattern is passed as an int32, the same raw-bits
    // form a queued record's value takes.
    const float value = float(args[1].real);
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    g_cache.service.postAchievement(Value_GetStringText(&args[0]), bits);
  }
}
void F_AchievementIncrement(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  SetReal(result, 0.0);
  NameAndNumber(argc, args);
}
void F_AchievementPostScore(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  SetReal(result, 0.0);
  // Unlike achievement_post, the real is converted to int32 (12.9 becomes 12) and passed as a
  // plain integer through the same postAchievement function.
  if (NameAndNumber(argc, args) && g_cache.available && g_cache.service.postAchievement)
    g_cache.service.postAchievement(Value_GetStringText(&args[0]), int32_t(args[1].real));
}
void F_AchievementEvent(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetReal(result, 0.0);
  // Argument 0 is read as a string, but its value is not used.
  RunnerConsole.Output("Calling F_Kibo_AchievementEvent\n");
  GetArgString(args, 0);
}
void F_Nothing(Value& result, CInstance*, CInstance*, int, Value*) { SetReal(result, 0.0); }
void F_Untouched(Value&, CInstance*, CInstance*, int, Value*) {}
void F_AchievementShow(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  SetReal(result, 0.0);
  GetArgInt32(args, 0);
  GetArgString(args, 1);
  // A third, integer argument is read only when more than two are given.
  if (argc > 2) GetArgInt32(args, 2);
}
void F_ReadsText(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetReal(result, 0.0);
  GetArgString(args, 0);
}
void F_AchievementLoadLeaderboard(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetReal(result, 0.0);
  GetArgString(args, 0);
  // Reads the name, then three integers from arguments 1 to 3. The result is always 0.
  for (int i = 1; i < 4; ++i) GetArgInt32(args, i);
}
void F_AchievementSendChallenge(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetReal(result, 0.0);
  GetArgString(args, 0);
  GetArgString(args, 1);
  GetArgInt32(args, 2);
  GetArgInt32(args, 3);
  GetArgString(args, 4);
}
// The result is left as the caller passed it, as in F_MapLeaderboard, F_ThreeTexts, F_OneText and
// F_IntegerAndText.
void F_MapAchievement(Value&, CInstance*, CInstance*, int, Value* args) {
  GetArgString(args, 0);
  GetArgString(args, 1);
}
void F_MapLeaderboard(Value&, CInstance*, CInstance*, int argc, Value* args) {
  GetArgString(args, 0);
  GetArgString(args, 1);
  if (argc == 3) GetArgInt32(args, 2);
}
void F_LoginStatus(Value& result, CInstance*, CInstance*, int, Value*) {
  // The result is whatever Platform_AchievementLoginStatus returns, stored as a real.
  SetReal(result, Platform_AchievementLoginStatus());
}
void F_ThreeTexts(Value&, CInstance*, CInstance*, int, Value* args) {
  for (int i = 0; i < 3; ++i) GetArgString(args, i);
}
void F_OneText(Value&, CInstance*, CInstance*, int, Value* args) { GetArgString(args, 0); }
void F_IntegerAndText(Value&, CInstance*, CInstance*, int, Value* args) {
  GetArgInt32(args, 0);
  GetArgString(args, 1);
}
// The only built-in here whose result is a string rather than a real.
void F_EmptyText(Value& result, CInstance*, CInstance*, int, Value*) { Value_SetString(&result, ""); }

// Returns the next request id without issuing a request.
void F_CloudSynchronise(Value& result, CInstance*, CInstance*, int, Value*) { SetReal(result, NextRequestId()); }

bool CloudArguments(int argc, Value* args) {
  if (argc != 2) {
    ReportError("Illegal argument count", false);
    return false;
  }
  if (!args[0].Is(ValueKind::String) && !args[1].Is(ValueKind::String)) {
    ReportError("Illegal argument type", false);
    return false;
  }
  return true;
}
void F_CloudStringSave(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  SetReal(result, 0.0);
  if (CloudArguments(argc, args)) SetReal(result, NextRequestId());
}
void F_CloudFileSave(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  SetReal(result, 0.0);
  if (!CloudArguments(argc, args)) return;
  const char* name = Value_GetStringText(&args[0]);
  std::string path;
  // The save-area copy (write translation) is preferred when it exists; otherwise the read
  // translation is used. When neither exists, a console error is printed and the result stays 0.
  if (name && LoadSave_SaveFileExists(name)) path = LoadSave_TranslateWritePath(name);
  else if (name && LoadSave_FileExists(name)) path = LoadSave_TranslateReadPath(name);
  if (path.empty()) {
    RunnerConsole.Output("ERROR!!! :: Failed to open file: %s\n", name ? name : "");
    return;
  }
  int32_t size = 0;
  void* block = LoadSave_ReadFile(path.c_str(), &size);
  if (!block) {
    RunnerConsole.Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return;
  }
  MemoryManager::Free(block);  // no cloud service takes it on this platform
  // The result becomes a request id only after the file was read.
  SetReal(result, NextRequestId());
}

// Each entry holds a name, its function, an argument count and a flag. Aliases share one function,
// so they behave identically. The flag is true only for the three cloud entries.
constexpr FlaggedBuiltin kBuiltins[] = {
    {"achievement_login", F_AchievementLogin, 0, false},
    {"Kibo_LoginAchievements", F_AchievementLogin, 0, false},
    {"achievement_logout", F_AchievementLogout, 0, false},
    {"Kibo_LogoutAchievements", F_AchievementLogout, 0, false},
    {"achievement_available", F_AchievementAvailable, 0, false},
    {"Kibo_AchievementsAvailable", F_AchievementAvailable, 0, false},
    {"achievement_post", F_AchievementPost, 2, false},
    {"Kibo_PostAchievement", F_AchievementPost, 2, false},
    {"achievement_increment", F_AchievementIncrement, 2, false},
    {"achievement_post_score", F_AchievementPostScore, 2, false},
    {"Kibo_PostScore", F_AchievementPostScore, 2, false},
    {"achievement_event", F_AchievementEvent, 1, false},
    {"achievement_reset", F_Nothing, 0, false},
    {"achievement_show_achievements", F_Nothing, 0, false},
    {"achievement_show_leaderboards", F_Nothing, 0, false},
    {"achievement_load_friends", F_Nothing, 0, false},
    {"achievement_load_progress", F_Nothing, 0, false},
    {"achievement_get_challenges", F_Nothing, 0, false},
    {"achievement_show", F_AchievementShow, 2, false},
    {"achievement_get_pic", F_ReadsText, 1, false},
    {"achievement_get_info", F_ReadsText, 1, false},
    {"achievement_load_leaderboard", F_AchievementLoadLeaderboard, 4, false},
    {"achievement_send_challenge", F_AchievementSendChallenge, 5, false},
    {"achievement_show_challenge_notifications", F_Nothing, 3, false},
    {"achievement_map_achievement", F_MapAchievement, 2, false},
    {"Kibo_OF_AddAchievement", F_MapAchievement, 2, false},
    {"achievement_map_leaderboard", F_MapLeaderboard, 3, false},
    {"Kibo_OF_AddLeaderboard", F_MapLeaderboard, 3, false},
    {"achievement_login_status", F_LoginStatus, 0, false},
    {"Kibo_OF_IsOnline", F_LoginStatus, 0, false},
    {"openfeint_start", F_Untouched, 0, false},
    {"Kibo_OF_StartDashboard", F_Untouched, 0, false},
    {"openfeint_send_challenge", F_ThreeTexts, 3, false},
    {"Kibo_OF_SendChallenge", F_ThreeTexts, 3, false},
    {"openfeint_send_social", F_ThreeTexts, 3, false},
    {"Kibo_OF_SendSocial", F_ThreeTexts, 3, false},
    {"openfeint_send_invite", F_OneText, 1, false},
    {"Kibo_OF_SendInvite", F_OneText, 1, false},
    {"openfeint_set_url", F_OneText, 1, false},
    {"Kibo_OF_SetURL", F_OneText, 1, false},
    {"openfeint_send_result", F_IntegerAndText, 2, false},
    {"Kibo_OF_SendChallengeResult", F_IntegerAndText, 2, false},
    {"openfeint_accept_challenge", F_EmptyText, 0, false},
    {"Kibo_OF_AcceptChallenge", F_EmptyText, 0, false},
    {"cloud_synchronise", F_CloudSynchronise, 0, true},
    {"cloud_string_save", F_CloudStringSave, 2, true},
    {"cloud_file_save", F_CloudFileSave, 2, true},
};

}  // namespace

const char* GetPlatformUserName() { return "player"; }

// With the fixed user name this gives "playerachievementcache.dat".
std::string AchievementCache_FileName() { return std::string(GetPlatformUserName()) + "achievementcache.dat"; }

// Each record is a 4-byte kind, the text bytes, a zero byte, then a 4-byte value. For example,
// kind 1, "ab", 7 gives 01 00 00 00 61 62 00 07 00 00 00, which is 11 bytes.
std::vector<uint8_t> AchievementCache_Serialise(const std::vector<AchievementRecord>& records) {
  std::vector<uint8_t> out;
  for (const AchievementRecord& r : records) {
    PutU32(out, uint32_t(r.kind));
    out.insert(out.end(), r.text.begin(), r.text.end());
    out.push_back(0);
    PutU32(out, uint32_t(r.value));
  }
  return out;
}

// The inverse of AchievementCache_Serialise. For the 11 bytes above, the zero byte is found at 6,
// the value is read from 7, and `at` becomes 11, which ends the loop.
std::vector<AchievementRecord> AchievementCache_Parse(const uint8_t* bytes, size_t size) {
  std::vector<AchievementRecord> records;
  size_t at = 0;
  while (size - at >= 9) {  // the smallest whole record: kind, an empty text, value
    const int32_t kind = int32_t(GetU32(bytes + at));
    const size_t textStart = at + 4;
    const void* zero = std::memchr(bytes + textStart, 0, size - textStart);
    if (!zero) break;
    const size_t textEnd = size_t(static_cast<const uint8_t*>(zero) - bytes);
    if (size - (textEnd + 1) < 4) break;  // the value does not fit: the record is dropped
    records.push_back(AchievementRecord{
        kind, std::string(reinterpret_cast<const char*>(bytes + textStart), textEnd - textStart),
        int32_t(GetU32(bytes + textEnd + 1))});
    // The next record starts past the zero byte and the 4-byte value. The check above keeps `at`
    // at or below size.
    at = textEnd + 5;
  }
  return records;
}

void AchievementCache_Load() {
  // Loads only into an empty queue, so a call made while records are queued cannot duplicate them.
  if (!g_cache.records.empty() || !GetPlatformUserName()[0]) return;
  int32_t size = 0;
  void* block = LoadSave_ReadSaveFile(AchievementCache_FileName().c_str(), &size);
  if (!block) return;
  bool added = false;
  for (const AchievementRecord& r : AchievementCache_Parse(static_cast<const uint8_t*>(block), size_t(size)))
    added = Append(r.kind, r.text, r.value) || added;
  MemoryManager::Free(block);
  if (added) AchievementCache_Save();  // once for the whole load
}

void AchievementCache_Save() {
  if (g_cache.records.empty()) return;
  const std::vector<uint8_t> bytes = AchievementCache_Serialise(g_cache.records);
  LoadSave_WriteFile(AchievementCache_FileName().c_str(), bytes.data(), int32_t(bytes.size()));
}

bool AchievementCache_Enqueue(int32_t kind, const char* text, int32_t value) {
  // A null text is queued as an empty text.
  if (!Append(kind, text ? text : "", value)) return false;
  AchievementCache_Save();
  return true;
}

void AchievementCache_Step() {
  if (!g_cache.available || g_cache.records.empty()) return;
  switch (g_cache.state) {
    case kIdle: {
      const AchievementRecord& head = g_cache.records.front();
      g_cache.hasCurrent = true;
      // Kind 1 goes to postAchievement with its integer value; kinds 2 and 3 go to postEvent with
      // the bits as a float. The state becomes kWaiting even when the function is absent.
      if (head.kind == 1) {
        g_cache.state = kWaiting;
        if (g_cache.service.postAchievement) g_cache.service.postAchievement(head.text.c_str(), head.value);
      } else if (head.kind == 2 || head.kind == 3) {
        g_cache.state = kWaiting;
        if (g_cache.service.postEvent) g_cache.service.postEvent(head.kind, head.text.c_str(), AsFloat(head.value));
      } else {
        RemoveHead();
        g_cache.hasCurrent = false;
        AchievementCache_Save();
        EnterBackOff();
      }
      break;
    }
    case kWaiting:
      break;
    // After a delivery the head is removed, and the next step hands over the new head.
    case kDelivered:
      RemoveHead();
      g_cache.hasCurrent = false;
      AchievementCache_Save();
      g_cache.state = kIdle;
      break;
    // After a refusal the head moves to the back so others get a turn, then back-off starts. For
    // example, [A, B] refused on A becomes [B, A].
    case kRefused: {
      EnterBackOff();
      AchievementRecord head = g_cache.records.front();
      RemoveHead();
      g_cache.records.push_back(std::move(head));
      AchievementCache_Save();
      g_cache.hasCurrent = false;
      break;
    }
    case kBackOff:
      if (g_cache.backOff <= 0) g_cache.state = kIdle;
      else --g_cache.backOff;
      break;
  }
}

void AchievementCache_ServiceAnswered(bool delivered) {
  // Answers outside kWaiting are ignored, so a late or repeated answer cannot change the state.
  if (g_cache.state == kWaiting) g_cache.state = delivered ? kDelivered : kRefused;
}

void AchievementCache_SetAvailable(bool available) { g_cache.available = available; }
bool AchievementCache_Available() { return g_cache.available; }
void AchievementCache_SetService(const AchievementService& service) { g_cache.service = service; }
const std::vector<AchievementRecord>& AchievementCache_Records() { return g_cache.records; }
int32_t AchievementCache_State() { return g_cache.state; }

int32_t Cloud_BuildResultMap(int32_t requestId, int32_t status, const void* data, int32_t size) {
  // The answer's bytes with two zero bytes after them, so that both texts end.
  std::vector<char> bytes(size_t(std::max(size, 0)) + 2, 0);
  if (data && size > 0) std::memcpy(bytes.data(), data, size_t(size));
  const char* first = bytes.data();
  const char* error = nullptr;
  const char* resultText = nullptr;
  const char* description = nullptr;
  // A negative status makes the bytes the errorString. Status 0 splits them into a description
  // followed by a resultString. A positive status makes them the resultString. Texts not chosen
  // are passed as null.
  if (status < 0) {
    error = first;
  } else if (status == 0) {
    description = first;
    resultText = first + std::strlen(first) + 1;  // at worst the second of the two zero bytes
  } else {
    resultText = first;
  }
  // Five entries, each a name, a number and a text. The id CreateEventMap returns is passed on.
  return CreateEventMap(5, "id", double(requestId), nullptr, "errorString", 0.0, error, "resultString",
                                   0.0, resultText, "status", double(status), nullptr, "description", 0.0,
                                   description);
}

std::span<const FlaggedBuiltin> AchievementCache_Builtins() { return kBuiltins; }

// Assigning a fresh CacheState clears the queue and the back-off and sets the service's function
// pointers back to null.
void AchievementCache_Reset() { g_cache = CacheState{}; }
