// Timelines: the timeline table, the TMLN reader, the run-time operations behind the timeline
// built-ins, and the rule by which an instance's moments fire.
#include "engine/world/timeline.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/core/data_image.h"
#include "engine/core/value.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/game_data.h"
#include "engine/world/instance.h"
#include "engine/world/main_loop.h"
#include "engine/world/script.h"

namespace {

// Module state ---------------------------------------------------------------
struct TimeLineTable {
  // Each slot owns its timeline; a slot is null when the chunk's entry offset was zero or the
  // timeline was deleted.
  std::vector<CTimeLine*> timelines;  // owned; a slot may be null
  std::vector<std::string> names;     // parallel; empty for a null slot
};
TimeLineTable g_table;

// Handlers of moments removed while a moment runs (a moment may clear itself or delete its own
// timeline): freed once the outermost moment has returned.
int32_t g_running = 0;
// Handlers retired while g_running is above zero wait here until the outermost
// Perform_TimelineMoment returns.
std::vector<CEvent*> g_retired;

// Null is ignored; outside a running moment the handler is deleted at once.
void Retire(CEvent* event) {
  if (!event) return;
  if (g_running > 0) g_retired.push_back(event);
  else delete event;
}

// The swap empties g_retired before any handler is deleted, so only the local copy is walked.
void FreeRetired() {
  std::vector<CEvent*> retired;
  retired.swap(g_retired);
  for (CEvent* event : retired) delete event;
}

// Reports "timeline <index> <what>" through GameData_ChunkError and returns its result; snprintf
// cuts longer text at 127 characters.
bool ChunkError(const ChunkView& chunk, int32_t index, const char* what) {
  char text[128];
  std::snprintf(text, sizeof text, "timeline %d %s", index, what);
  return GameData_ChunkError(chunk, text);
}

}  // namespace

// CTimeLine ---------------------------------------------------------------------

CTimeLine::~CTimeLine() { Clear(); }

// The entry holds a 4-byte name field, a moment count, then count pairs of a signed time and a
// record offset. Each record holds an action count and, when nonzero, the first action's offset.
// On failure, the moments read so far stay.
bool CTimeLine::LoadFromChunk(const ChunkView& chunk, size_t entry, int32_t index) {
  // Reloading must not keep moments from an earlier load.
  Clear();
  ImageCursor in(chunk.image, entry, chunk.image.Size());
  in.Skip(4);  // the name, read by the table
  const uint32_t count = in.U32();
  // Checks that count pairs of 8 bytes fit before reserving, so a damaged count cannot force a
  // huge allocation.
  if (!in.Ok() || !in.Fits(count, 8)) return ChunkError(chunk, index, "has more moments than the data holds");
  times_.reserve(count);
  actions_.reserve(count);
  for (uint32_t k = 0; k < count; ++k) {
    const int32_t time = in.S32();
    const uint32_t record = in.U32();
    if (!in.Ok()) return ChunkError(chunk, index, "lies outside the data");
    // Every lookup relies on ascending times.
    if (!times_.empty() && time <= times_.back()) return ChunkError(chunk, index, "has moment times that do not ascend");
    ImageCursor event(chunk.image, record, chunk.image.Size());
    const uint32_t actions = event.U32();
    const uint32_t firstAction = actions > 0 ? event.U32() : 0;
    if (!event.Ok()) return ChunkError(chunk, index, "has a moment outside the data");
    auto* handler = new CEvent();
    times_.push_back(time);
    // The handler is stored before its own load, so a failed load still leaves it owned and freed
    // by Clear.
    actions_.push_back(MomentAction{handler, -1});
    if (actions > 0 && !handler->LoadFromChunk(chunk, firstAction))
      return ChunkError(chunk, index, "has an action outside the data");
  }
  return true;
}

// Each handler is prepared with the current event's number set to its moment's time. Script
// moments are skipped. It stops at the first failure and leaves the event changed;
// TimeLine_Prepare restores it.
bool CTimeLine::Prepare() {
  CurrentEvent& current = Event_Current();
  current.type = kEventTimelineMoment;
  for (size_t k = 0; k < times_.size(); ++k) {
    current.number = times_[k];
    if (actions_[k].event && !actions_[k].event->Prepare()) return false;
  }
  return true;
}

int32_t CTimeLine::GetMomentTime(int32_t i) const {
  return i >= 0 && i < GetMomentCount() ? times_[size_t(i)] : 0;
}

const MomentAction* CTimeLine::GetMomentEvent(int32_t i) const {
  return i >= 0 && i < GetMomentCount() ? &actions_[size_t(i)] : nullptr;
}

int32_t CTimeLine::FindMoment(int32_t time) const {
  const auto at = std::lower_bound(times_.begin(), times_.end(), time);
  return at != times_.end() && *at == time ? static_cast<int32_t>(at - times_.begin()) : -1;
}

// Integer times are compared with a real position: for times {1,2,3}, x = 2.5 gives 2 (time 3),
// and LastMomentAtOrBefore(2.5) gives 1 (time 2); x = 0.5 there gives -1.
int32_t CTimeLine::FirstMomentAtOrAfter(double x) const {
  const auto at = std::partition_point(times_.begin(), times_.end(), [x](int32_t t) { return t < x; });
  return static_cast<int32_t>(at - times_.begin());
}

int32_t CTimeLine::LastMomentAtOrBefore(double x) const {
  const auto at = std::partition_point(times_.begin(), times_.end(), [x](int32_t t) { return t <= x; });
  return static_cast<int32_t>(at - times_.begin()) - 1;
}

void CTimeLine::AddScriptMoment(int32_t time, int32_t script) {
  const auto at = std::lower_bound(times_.begin(), times_.end(), time);
  if (at != times_.end() && *at == time) return;
  // The offset is taken before the insert, which invalidates the iterator at, so both parallel
  // vectors get the new moment at the same place.
  const auto k = at - times_.begin();
  times_.insert(at, time);
  actions_.insert(actions_.begin() + k, MomentAction{nullptr, script});
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script) {
  const int32_t k = FindMoment(time);
  if (k < 0) return;
  MomentAction& action = actions_[size_t(k)];
  // Retire rather than delete, because this moment's handler may be the one running now.
  Retire(action.event);
  action = MomentAction{nullptr, script};
}

void CTimeLine::DeleteMoment(int32_t time) {
  const int32_t k = FindMoment(time);
  if (k < 0) return;
  Retire(actions_[size_t(k)].event);
  times_.erase(times_.begin() + k);
  actions_.erase(actions_.begin() + k);
}

void CTimeLine::Clear() {
  for (MomentAction& action : actions_) Retire(action.event);
  times_.clear();
  actions_.clear();
}

// The table ---------------------------------------------------------------------

void TimeLine_Init() {
  // Reading the chunk again replaces the whole table.
  TimeLine_Free();
}

// The chunk holds a count, then count 4-byte entry offsets; a zero offset leaves a null slot with
// an empty name. Each timeline is placed in the table before it loads, so a failure leaves it for
// TimeLine_Free.
bool TimeLine_Load(const ChunkView& chunk) {
  TimeLine_Init();
  ImageCursor in = chunk.Cursor();
  const uint32_t count = in.U32();
  if (!in.Ok() || !in.Fits(count, 4)) return GameData_ChunkError(chunk, "its timeline count does not fit in the chunk");
  g_table.timelines.assign(count, nullptr);
  g_table.names.assign(count, std::string());
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = in.U32();
    if (entry == 0) continue;
    ImageCursor head(chunk.image, entry, chunk.image.Size());
    const char* name = head.Text();
    if (!head.Ok()) return ChunkError(chunk, int32_t(i), "lies outside the data");
    auto* timeline = new CTimeLine();
    g_table.timelines[i] = timeline;
    g_table.names[i] = name ? name : "";
    if (!timeline->LoadFromChunk(chunk, entry, int32_t(i))) return false;
  }
  return true;
}

bool TimeLine_Prepare() {
  // Each timeline's index is set as the event's object while it prepares; the saved event is
  // restored even after a failure.
  const CurrentEvent saved = Event_Current();
  bool prepared = true;
  for (size_t i = 0; i < g_table.timelines.size() && prepared; ++i) {
    if (!g_table.timelines[i]) continue;
    Event_Current().object = static_cast<int32_t>(i);
    prepared = g_table.timelines[i]->Prepare();
  }
  Event_Current() = saved;
  return prepared;
}

void TimeLine_Free() {
  for (CTimeLine* timeline : g_table.timelines) delete timeline;
  // Resets both vectors together, keeping them parallel.
  g_table = TimeLineTable{};
}

int32_t TimeLine_Count() { return static_cast<int32_t>(g_table.timelines.size()); }

bool TimeLine_Exists(int32_t index) { return TimeLine_Data(index) != nullptr; }

CTimeLine* TimeLine_Data(int32_t index) {
  return index >= 0 && index < TimeLine_Count() ? g_table.timelines[size_t(index)] : nullptr;
}

const char* TimeLine_GetName(int32_t index) {
  return TimeLine_Exists(index) ? g_table.names[size_t(index)].c_str() : "<undefined>";
}

int32_t TimeLine_Find(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < TimeLine_Count(); ++i)
    if (g_table.timelines[size_t(i)] && g_table.names[size_t(i)] == name) return i;
  return -1;
}

int32_t TimeLine_Add() {
  const int32_t index = TimeLine_Count();
  g_table.timelines.push_back(new CTimeLine());
  // The name uses the new index: in a table of 5 slots the new timeline is "__newtimeline5".
  g_table.names.push_back("__newtimeline" + std::to_string(index));
  return index;
}

bool TimeLine_Delete(int32_t index) {
  CTimeLine* timeline = TimeLine_Data(index);
  if (!timeline) return false;
  // The slot stays, empty: instances and game code hold the indices of the others.
  g_table.timelines[size_t(index)] = nullptr;
  g_table.names[size_t(index)].clear();
  // The destructor's Clear retires the handlers, so a timeline deleted by one of its own moments
  // keeps its running handler alive.
  delete timeline;
  return true;
}

// Firing moments -------------------------------------------------------------------

void Perform_TimelineMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment) {
  if (MainLoop().roomRequest != kRoomRequestNone) return;
  const CTimeLine* line = TimeLine_Data(timeline);
  const MomentAction* action = line ? line->GetMomentEvent(moment) : nullptr;
  if (!action) return;
  // Copied: the moment may remove itself while it runs.
  const MomentAction run = *action;
  const CurrentEvent saved = Event_Current();
  Event_Current() = CurrentEvent{timeline, kEventTimelineMoment, line->GetMomentTime(moment)};
  // Nested moments raise the count further, and only the outermost return frees retired handlers.
  ++g_running;
  if (run.event) {
    if (run.event->HasCode()) run.event->Execute(self, other);
  } else {
    Value result = Value::MakeUndefined();
    Script_Perform(run.script, self, other, 0, &result, nullptr);
    // The script's result is dropped.
    result.SetUndefined();
  }
  --g_running;
  Event_Current() = saved;
  if (g_running == 0 && !g_retired.empty()) FreeRetired();
}

void TimeLine_StepInstance(CInstance* instance) {
  const int32_t index = instance->timeline_index;
  const CTimeLine* line = TimeLine_Data(index);
  if (!line || line->GetMomentCount() == 0) return;
  const float p = instance->timeline_position;
  const float v = instance->timeline_speed;
  const float q = instance->timeline_position_previous;
  const float t = static_cast<float>(double(p) + double(v));

  // Forward, the moments in [p, t) fire: p = 2, v = 1.5, times {1,2,3,4} fire 2 and 3. With v = 0
  // the range is [q, p), and nothing fires when q is not below p.
  if (v >= 0) {
    // Standing still fires what the game's own moves jumped over since the last step.
    const int32_t first = line->FirstMomentAtOrAfter(v == 0 ? q : p);
    const int32_t end = line->FirstMomentAtOrAfter(t);
    for (int32_t k = first; k < end; ++k) Perform_TimelineMoment(instance, instance, index, k);
  } else {
    // Backward, the moments in (t, p] fire in descending order: p = 3, v = -1.5, times {1,2,3}
    // fire 3 then 2.
    const int32_t first = line->LastMomentAtOrBefore(p);
    const int32_t end = line->LastMomentAtOrBefore(t);
    for (int32_t k = first; k > end; --k) Perform_TimelineMoment(instance, instance, index, k);
  }
  // A moment that moved the position keeps its value.
  if (instance->timeline_position == p) instance->timeline_position = t;
  // The position held at the step's start becomes the next step's lower bound when the speed is
  // zero.
  instance->timeline_position_previous = p;

  if (!instance->timeline_loop) return;
  line = TimeLine_Data(index);  // a moment may have deleted it
  if (!line || line->GetMomentCount() == 0) return;
  // Wrapping uses the last moment's time: forward, a position of 61 with a last time of 60 becomes
  // 0; backward, a position below 0 becomes the last time.
  const float last = static_cast<float>(line->GetMomentTime(line->GetMomentCount() - 1));
  if (v >= 0 && instance->timeline_position > last) instance->timeline_position = 0;
  else if (v < 0 && instance->timeline_position < 0) instance->timeline_position = last;
}

void TimeLine_Register() {
  // The TMLN chunk is read by TimeLine_Load, with TimeLine_Init as the chunk's initializer.
  GameData_RegisterChunkReader("TMLN", TimeLine_Load, TimeLine_Init);
  GameData_SetPrepareStep(PrepareStep::TimeLines, TimeLine_Prepare);
}
