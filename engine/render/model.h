// 3-D models: lists of drawing commands (primitive begin and end, the eight vertex forms and the
// six shapes) a game builds once, saves to and loads from a text file, and draws at a position
// with a texture. The first draw with a texture replays the commands into a recording; later
// draws with it send the recording. Models are addressed by id (the table's slot, reused).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/graphics_recorder.h"

enum ModelRecordKind : int32_t {
  kModelBegin = 0, kModelEnd, kModelVertex, kModelVertexColour, kModelVertexTexture, kModelVertexTextureColour,
  kModelVertexNormal, kModelVertexNormalColour, kModelVertexNormalTexture, kModelVertexNormalTextureColour,
  kModelBlock, kModelCylinder, kModelCone, kModelEllipsoid, kModelWall, kModelFloor, kModelKinds
};

// One command: its kind and ten values; the integer fields (colours, the closed flag, steps) are
// kept as integers beside the floats.
struct ModelRecord {
  int32_t kind = 0;
  float values[10] = {};
  int32_t integers[10] = {};
};
// Whether value i (0-based) of a kind is an integer field.
bool ModelRecord_IsInteger(int32_t kind, int i);

struct Graphics3DModel {
  std::vector<ModelRecord> records;
  std::vector<std::unique_ptr<GraphicsRecorder>> recorders;

  void AddRecord(const ModelRecord& record);
  void Clear();
  void Draw(float x, float y, float z, int64_t texture);
};

// The model file's text, and its reader: false (records untouched) with the reason when the text
// is not a whole model file. Caps: kModelFileMaxLine bytes a line, kModelFileMaxRecords records.
constexpr size_t kModelFileMaxLine = 1024;
constexpr int32_t kModelFileMaxRecords = 1 << 22;
std::string Model_FormatFile(const std::vector<ModelRecord>& records);
bool Model_ParseFile(const char* data, size_t size, std::vector<ModelRecord>* records, std::string* why);

int32_t Model_Create();
void Model_Destroy(int32_t id);
// The model of an id, or null.
Graphics3DModel* Model_Get(int64_t id);
void Model_Clear(int32_t id);
// The file name as the game gives it: written into the save area; false when it could not be.
bool Model_Save(int32_t id, const char* name);
// Loads from the save area, else from the program's side; false (the model left empty) when
// there is no such file or it is not a whole model file. found tells the two apart.
bool Model_Load(int32_t id, const char* name, bool* found);
void Model_Draw(int32_t id, float x, float y, float z, int64_t texture);
int32_t Model_TableCount();
void Model_Reset();
