// Shared by the vertex-format and vertex-buffer tests: the vertex built-ins (with the byte-buffer
// ones) in a fresh function table over the recording device, calls by name with the text of the
// report each call made.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/builtin_registrars.h"
#include "engine/core/console.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/data/buffer.h"
#include "engine/data/buffer_builtins.h"
#include "engine/render/vertex_buffer.h"
#include "engine/render/vertex_format.h"
#include "tests/render/render_test_support.h"

class VertexTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    Console_Settings().silenceStdout = true;
    ResetReports();
    Function_Free();
    VertexFormat_Shutdown();
    VertexBuffer_Reset();
    Buffer_FreeAll();
    RegisterVertexFormatFunctions();
    RegisterVertexFunctions();
    RegisterBufferFunctions();
    Render_RegisterServices();  // the byte-buffer built-ins reach vertex buffers through it
  }
  void TearDown() override {
    RenderServiceSlot().Set(nullptr);
    Runner_ClearBuiltinRegistrars();
    GR_Batch_Flush();
    VertexBuffer_Reset();
    VertexFormat_Shutdown();
    Buffer_FreeAll();
    Function_Free();
    RuntimeError_Reset();
    Console_Settings().silenceStdout = false;
    RecordingDeviceTest::TearDown();
  }
  static void ResetReports() {
    RuntimeError_Reset();
    ShowErrorDialogs = false;
  }

  // Calls a built-in with these arguments; the report it made is in report_ ("" for none).
  Value CallValues(const char* name, std::vector<Value> args) {
    ResetReports();
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    std::vector<Value*> pointers;
    for (Value& v : args) pointers.push_back(&v);
    Value result = Value::MakeUndefined();
    Function_CallByIndex(nullptr, nullptr, result, int(args.size()), id, pointers.data());
    report_ = LastErrorText && LastErrorText->text ? LastErrorText->text : "";
    for (Value& v : args)
      if (v.NeedsRelease()) Value_Free(&v);
    return result;
  }
  double Call(const char* name, std::vector<double> numbers = {}) {
    std::vector<Value> args;
    for (double n : numbers) args.push_back(Value::MakeReal(n));
    const Value result = CallValues(name, args);
    return result.Is(ValueKind::Real) ? result.real : -12345;
  }
  // True when the last call reported exactly this message (the report adds where it happened).
  bool Reported(const std::string& message) const { return report_.find(message) != std::string::npos; }

  // A format of these (type, usage) elements through the built-ins.
  int32_t Format(const std::vector<std::pair<int, int>>& elements) {
    Call("vertex_format_begin");
    for (auto [type, usage] : elements) Call("vertex_format_add_custom", {double(type), double(usage)});
    return int32_t(Call("vertex_format_end"));
  }
  // position (two floats), colour, texture coordinate: 20 bytes.
  int32_t PositionColourUV() {
    return Format({{kVertexFloat2, kUsagePosition}, {kVertexColour, kUsageColour}, {kVertexFloat2, kUsageTexCoord}});
  }

  std::string report_;
};

// A value of another kind than a real, for the type checks.
inline Value NotReal() { return Value::MakeBool(true); }
