// Paths: control points with speeds turned into a polyline (straight, or smoothed by curves),
// measured, and asked for position and speed at any fraction of their length. The path table
// owns every path and its name; ids are slots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DataImage;
struct ChunkView;

struct PathPoint {
  float x, y, speed;
};
struct PathComputedPoint {
  float x, y, speed, distance;
};

class CPath {
 public:
  int32_t GetCount() const { return int32_t(points_.size()); }
  int32_t GetKind() const { return kind_; }
  bool GetClosed() const { return closed_; }
  int32_t GetPrecision() const { return precision_; }
  float GetLength() const { return length_; }
  float GetTime() const { return time_; }
  // A control point; (0, 0, speed 1) for an index outside the points.
  PathPoint GetPoint(int32_t index) const;
  // Position and speed at a fraction 0 to 1 of the length; (0, 0, 100) without points.
  void GetPosition(float t, float* x, float* y, float* speed) const;
  float GetX(float t) const;
  float GetY(float t) const;
  float GetSpeed(float t) const;
  // The middle of the box around the control points.
  void GetCentre(float* x, float* y) const;
  const std::vector<PathComputedPoint>& Computed() const { return computed_; }

  // 1 smooth; any value above 1 (as unsigned) becomes straight (0).
  void SetKind(int32_t kind);
  void SetClosed(bool closed);
  // Clamped to 0 .. 8.
  void SetPrecision(int32_t precision);

  int32_t AddPoint(float x, float y, float speed);
  // count points of three floats each (x, y, speed) appended at once, measured once.
  void AddPoints(const float* points, int32_t count);
  void InsertPoint(int32_t index, float x, float y, float speed);
  void ChangePoint(int32_t index, float x, float y, float speed);
  void DeletePoint(int32_t index);
  void Clear();
  void Append(const CPath* other);

  void Shift(float dx, float dy);
  void Reverse();
  void Mirror();
  void Flip();
  void Rotate(float degrees);
  void Rescale(float xFactor, float yFactor);

  void Assign(const CPath& other);
  // One PATH entry at an offset of the image; false when it leaves the image.
  bool LoadFromChunk(const DataImage& image, size_t entry);
  // A line strip through the path: absolute offsets its points by (x, y); otherwise its start lands
  // on (x, y).
  void Draw(float x, float y, bool absolute) const;

 private:
  void Recompute();
  void ComputeStraight();
  void ComputeSmooth();
  void Subdivide(int32_t depth, const PathPoint& s, const PathPoint& c, const PathPoint& e);
  void AddComputedPoint(const PathPoint& p);
  void ComputeLength();
  template <typename Change>
  void AboutCentre(Change change);

  std::vector<PathPoint> points_;
  std::vector<PathComputedPoint> computed_;
  int32_t kind_ = 0;
  bool closed_ = true;
  int32_t precision_ = 4;
  float length_ = 0;
  float time_ = 0;
};

// The path table.
void Path_Init();
// The PATH reader (registered with the chunk walk).
bool Path_Load(const ChunkView& chunk);
int32_t Path_Number();
bool Path_Exists(int32_t index);
// The size of the path table (absent entries included).
int32_t Path_Count();
const char* Path_Name(int32_t index);
int32_t Path_Find(const char* name);
CPath* Path_Get(int32_t index);
int32_t Path_Add();
bool Path_Delete(int32_t index);
int32_t Path_Duplicate(int32_t index);
bool Path_Assign(int32_t destination, int32_t source);
void Path_ClearTable();
// Frees every path and the table (the same as Path_Init).
void Path_Free();
void Path_RegisterChunkReader();
