// Timelines: lists of moments (a step time with an action) that an instance runs through as its
// timeline position advances. The table is read from the TMLN chunk, grows with timelines made at
// run time, and the timeline phase of every step fires the moments the position passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CEvent;
class CInstance;
struct ChunkView;

// What a moment does: a handler from the game data (owned) or a script attached at run time.
struct MomentAction {
  CEvent* event = nullptr;
  int32_t script = -1;  // a script index when there is no handler
};

class CTimeLine {
 public:
  CTimeLine() = default;
  virtual ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  // Fills the moments from the entry at an offset of the image; false (with a chunk error) when
  // the entry is damaged or its times do not ascend.
  bool LoadFromChunk(const ChunkView& chunk, size_t entry, int32_t index);
  // Prepares every moment's handler under the current event (100000, moment time).
  bool Prepare();

  int32_t GetMomentCount() const { return static_cast<int32_t>(times_.size()); }
  // The time of moment i; 0 out of range.
  int32_t GetMomentTime(int32_t i) const;
  // The action of moment i; null out of range.
  const MomentAction* GetMomentEvent(int32_t i) const;
  // The moment with exactly that time; -1 when none.
  int32_t FindMoment(int32_t time) const;
  // The first moment whose time is at least x (the count when none).
  int32_t FirstMomentAtOrAfter(double x) const;
  // The last moment whose time is at most x (-1 when none).
  int32_t LastMomentAtOrBefore(double x) const;

  // A new moment {time, script}, in time order; nothing when that time already has a moment.
  void AddScriptMoment(int32_t time, int32_t script);
  // The moment at that time runs the script from now on (its handler is dropped).
  void SetMomentScript(int32_t time, int32_t script);
  // Removes the moment with exactly that time, if any.
  void DeleteMoment(int32_t time);
  // Removes every moment.
  void Clear();

 private:
  std::vector<int32_t> times_;  // ascending, each at most once
  std::vector<MomentAction> actions_;
};

void TimeLine_Init();
bool TimeLine_Load(const ChunkView& chunk);
bool TimeLine_Prepare();
void TimeLine_Free();
int32_t TimeLine_Count();
bool TimeLine_Exists(int32_t index);
CTimeLine* TimeLine_Data(int32_t index);
// The name; "<undefined>" for a bad or empty index.
const char* TimeLine_GetName(int32_t index);
// The first present timeline of that name; -1 when none.
int32_t TimeLine_Find(const char* name);
// A new empty timeline named "__newtimeline<index>" at the end of the table; its index.
int32_t TimeLine_Add();
// Deletes a timeline; the others keep their indices. False for a bad or empty index.
bool TimeLine_Delete(int32_t index);

// Runs moment i of a timeline on self and other under the current event (timeline, 100000,
// moment time); nothing while a room change is pending.
void Perform_TimelineMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);
// Advances one instance's timeline by a step: fires the moments its position passes, moves
// the position and wraps it when looping.
void TimeLine_StepInstance(CInstance* instance);

// Registers the TMLN reader and the timeline prepare step with the game data loader.
void TimeLine_Register();
