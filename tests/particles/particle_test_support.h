// Shared by the particle tests: a fresh particle module and generator for each test, built-in
// calls by name, and console capture.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/builtin_call.h"
#include "engine/core/function_table.h"
#include "engine/core/random.h"
#include "engine/core/runtime_error.h"
#include "engine/particles/effects.h"
#include "engine/particles/particle_builtins.h"
#include "engine/particles/particle_system.h"

class ParticleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Particles_Init();
    Effect_Reset();
    Random_Reset();
    Random_SetSeed(1234);
    ShowErrorDialogs = false;
  }
  void TearDown() override {
    Particles_Free();
    Effect_Reset();
    Function_Free();
    ShowErrorDialogs = true;
    ErrorSeen = false;
  }

  // Calls a particle built-in by name with real arguments; registers the family on first use.
  static Value Call(const char* name, std::vector<double> reals) {
    int32_t id = -1;
    if (!Function_Find("part_type_create", &id)) RegisterParticleFunctions();
    return CallBuiltinByName(name, reals);
  }
  static double Real(const char* name, std::vector<double> reals) { return Call(name, std::move(reals)).real; }

  // Standard output while fn runs.
  template <typename Fn>
  static std::string Captured(Fn fn) {
    ::testing::internal::CaptureStdout();
    fn();
    return ::testing::internal::GetCapturedStdout();
  }
};
