// How the client's answers reach this program: callback objects registered for a kind of notice
// while their module runs, call-result objects bound to one call's handle, and the asynchronous
// events (sub-number 69, "Steam") whose maps carry "event_type" and the answer's fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/host/store/store_client.h"
#include "engine/online/steam/steam.h"

constexpr int32_t kSteamAsyncEvent = 69;

// A callback object of one structure size: registered ones unregister when destroyed.
template <int Size>
class CCallbackImpl : public CCallbackBase {
 public:
  CCallbackImpl() = default;
  CCallbackImpl(const CCallbackImpl&) = delete;
  CCallbackImpl& operator=(const CCallbackImpl&) = delete;
  ~CCallbackImpl() override {
    if ((callbackFlags & kRegistered) && Steam_Api().UnregisterCallback) Steam_Api().UnregisterCallback(this);
  }
  void Run(void* data, bool, SteamAPICall_t) override { Run(data); }
  void Run(void* data) override = 0;
  int GetCallbackSizeBytes() override { return Size; }
};

// A notice of kind P handed to a member of H for as long as the object lives.
template <class H, class P>
class CCallback final : public CCallbackImpl<int(sizeof(P))> {
 public:
  using Member = void (H::*)(P*);
  CCallback(H* object, Member member) : object_(object), member_(member) {
    if (Steam_Api().RegisterCallback) Steam_Api().RegisterCallback(this, P::kCallbackId);
  }
  using CCallbackImpl<int(sizeof(P))>::Run;
  void Run(void* data) override { (object_->*member_)(static_cast<P*>(data)); }

 private:
  H* object_;
  Member member_;
};

// The answer of kind P to one call, handed to a member of H with the I/O-failure flag. The member
// may delete the object that holds this one.
template <class H, class P>
class CCallResult final : public CCallbackBase {
 public:
  using Member = void (H::*)(P*, bool ioFailure);
  CCallResult() { callbackId = P::kCallbackId; }
  CCallResult(const CCallResult&) = delete;
  CCallResult& operator=(const CCallResult&) = delete;
  ~CCallResult() override { Cancel(); }
  void Set(SteamAPICall_t call, H* object, Member member) {
    Cancel();
    call_ = call;
    object_ = object;
    member_ = member;
    if (call_ != kInvalidApiCall && Steam_Api().RegisterCallResult) Steam_Api().RegisterCallResult(this, call_);
  }
  void Cancel() {
    if (call_ != kInvalidApiCall && Steam_Api().UnregisterCallResult) Steam_Api().UnregisterCallResult(this, call_);
    call_ = kInvalidApiCall;
  }
  bool IsActive() const { return call_ != kInvalidApiCall; }
  void Run(void* data, bool ioFailure, SteamAPICall_t call) override {
    if (call != call_ || call == kInvalidApiCall) return;
    call_ = kInvalidApiCall;
    (object_->*member_)(static_cast<P*>(data), ioFailure);
  }
  void Run(void* data) override {
    call_ = kInvalidApiCall;
    (object_->*member_)(static_cast<P*>(data), false);
  }
  int GetCallbackSizeBytes() override { return int(sizeof(P)); }

 private:
  SteamAPICall_t call_ = kInvalidApiCall;
  H* object_ = nullptr;
  Member member_ = nullptr;
};

// An event map as its fields, in the order they are added.
struct SteamEventField;
using SteamEventMap = std::vector<SteamEventField>;
struct SteamEventField {
  enum class Kind { Real, Int64, Text, MapList } kind;
  std::string key;
  double real = 0;
  int64_t int64 = 0;
  std::string text;
  std::vector<SteamEventMap> maps;  // a list (marked as one) of maps (each marked as one)
};
SteamEventMap SteamEvent_Begin(const char* eventType);
void SteamEvent_AddReal(SteamEventMap& map, const char* key, double value);
void SteamEvent_AddInt64(SteamEventMap& map, const char* key, int64_t value);
void SteamEvent_AddText(SteamEventMap& map, const char* key, const std::string& value);
void SteamEvent_AddMapList(SteamEventMap& map, const char* key, std::vector<SteamEventMap> maps);
// A new ds_map holding the fields; its id.
int32_t SteamEvent_BuildMap(const SteamEventMap& map);
// Builds the map and posts it as the Steam event, behind every record of the request list.
void SteamEvent_Post(const SteamEventMap& map);
// Test hook: sees every map as it is built (null: none).
void SteamEvent_SetObserver(void (*observer)(const SteamEventMap& map));
