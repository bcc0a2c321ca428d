// The achievement cache: posts to an online achievement service queued in a list that is
// mirrored to "<user>achievementcache.dat" in the save area, handed to the service one at a time
// by a per-step state machine; and the achievement, leaderboard, challenge and cloud built-ins.
// This platform has no achievement service: records loaded from the file stay queued and are
// written back unchanged.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/platform/platform_service_builtins.h"

// A queue holds at most this many records plus one (the test is made before adding).
constexpr int32_t kAchievementQueueLimit = 2048;
constexpr int32_t kAchievementBackOffSteps = 600;
constexpr int32_t kCloudEventSubNumber = 67;

struct AchievementRecord {
  int32_t kind;
  std::string text;
  int32_t value;  // raw bits: an integer for kind 1, a float for kinds 2 and 3
};

// The platform user's name ("player") and the cache file's name after it.
const char* GetPlatformUserName();
std::string AchievementCache_FileName();

// Reads the file when the queue is empty: every whole record in file order (a record cut short
// at the end is dropped), written back once.
void AchievementCache_Load();
// Writes every record in one piece; an empty queue writes nothing.
void AchievementCache_Save();
// Appends a record and writes the file; false (nothing changes) past the limit.
bool AchievementCache_Enqueue(int32_t kind, const char* text, int32_t value);
// The state machine's step (nothing unless the service is available and records are queued).
void AchievementCache_Step();
void AchievementCache_SetAvailable(bool available);
bool AchievementCache_Available();
// The service's answer to the record it was handed.
void AchievementCache_ServiceAnswered(bool delivered);
// The service's two posts (none on this platform).
struct AchievementService {
  void (*postAchievement)(const char* name, int32_t bits) = nullptr;
  void (*postEvent)(int32_t kind, const char* name, float value) = nullptr;
};
void AchievementCache_SetService(const AchievementService& service);

const std::vector<AchievementRecord>& AchievementCache_Records();
int32_t AchievementCache_State();

// The file's bytes for records, and the records of a file's bytes.
std::vector<uint8_t> AchievementCache_Serialise(const std::vector<AchievementRecord>& records);
std::vector<AchievementRecord> AchievementCache_Parse(const uint8_t* bytes, size_t size);

// The map of a cloud service's answer (event 67): "id", "errorString", "resultString", "status",
// "description"; its id.
int32_t Cloud_BuildResultMap(int32_t requestId, int32_t status, const void* data, int32_t size);

std::span<const FlaggedBuiltin> AchievementCache_Builtins();

// Test hook: the queue emptied, the machine idle, the service unavailable and absent.
void AchievementCache_Reset();
