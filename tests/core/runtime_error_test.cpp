// Runtime errors: the message on the output console and the end of the run, a chained run
// ending the game instead, and errors caught without any output.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/console.h"
#include "engine/core/runtime_error.h"
#include "engine/world/world_services.h"

namespace {

struct ChainedWorld : WorldServices {
  bool ChainedRun() override { return true; }
  void Game_End() override { ++gameEnds; }
  int gameEnds = 0;
};

class RuntimeErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RuntimeError_Reset();
    Console_Reset();
    log_ = ::testing::TempDir() + "runtime_error_test.log";
    std::remove(log_.c_str());
    Console_Settings().outputFile = log_;
    Console_Settings().silenceStdout = true;
  }
  void TearDown() override {
    WorldServiceSlot().Set(nullptr);
    Console_Reset();
    RuntimeError_Reset();
    std::remove(log_.c_str());
  }
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string log_;
};

}  // namespace

TEST_F(RuntimeErrorTest, ReportsAndEndsTheProcessWithCodeOne) {
  EXPECT_EXIT(RuntimeError("bad value %d in %s", 5, "step"), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(Log(), "ERROR!!! :: bad value 5 in step\n");
}

TEST_F(RuntimeErrorTest, ChainedRunEndsTheGameAndReturns) {
  ChainedWorld world;
  WorldServiceSlot().Set(&world);
  RuntimeError("first");
  RuntimeError("second");
  EXPECT_EQ(world.gameEnds, 2);
  EXPECT_EQ(Log(), "ERROR!!! :: first\nERROR!!! :: second\n");
  EXPECT_FALSE(ErrorPending);
}

TEST_F(RuntimeErrorTest, CaughtErrorsOnlyRaiseTheFlag) {
  CatchErrors = true;
  const std::string longText(3000, 'x');
  RuntimeError("%s", longText.c_str());
  EXPECT_TRUE(ErrorPending);
  EXPECT_EQ(RuntimeError_CaughtCount(), 1);
  EXPECT_EQ(std::string(RuntimeError_LastCaught()), longText.substr(0, 1023));  // cut at 1023
  EXPECT_EQ(Log(), "");
}

TEST_F(RuntimeErrorTest, BuiltinNameIsNeverNull) {
  EXPECT_STREQ(RuntimeError_BuiltinName(), "");
  RuntimeError_SetBuiltinName("string_copy");
  EXPECT_STREQ(RuntimeError_BuiltinName(), "string_copy");
  RuntimeError_SetBuiltinName(nullptr);
  EXPECT_STREQ(RuntimeError_BuiltinName(), "");
}
