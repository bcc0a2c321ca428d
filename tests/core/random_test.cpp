// The shared WELL512a generator: fixed sequences per seed, the draw helpers and their ranges.
#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override { Random_Reset(); }
  void TearDown() override { Random_Reset(); }
};

std::vector<uint32_t> Draw(int count) {
  std::vector<uint32_t> out;
  for (int i = 0; i < count; ++i) out.push_back(Random_Next());
  return out;
}

// Expected outputs come from a separate small Python model of WELL512a and its seed filler.
struct SeedCase {
  int32_t seed;
  std::array<uint32_t, 5> first;
};
constexpr SeedCase kSeedCases[] = {
    {0, {0x27c5f82du, 0x15b1730fu, 0xb48c6b74u, 0x6de81c14u, 0xa6e448cdu}},
    {12345, {0xd240f5c2u, 0x6fb53c88u, 0xe7913336u, 0x41100c7cu, 0xf628d27bu}},
    {-1, {0x231cf9d9u, 0x6cd802e6u, 0x08b06007u, 0x96e8d832u, 0x153056e3u}},
};

TEST_F(RandomTest, KnownSequencesForSeeds) {
  for (const SeedCase& c : kSeedCases) {
    SCOPED_TRACE(c.seed);
    EXPECT_EQ(Random_SetSeed(c.seed), c.seed);
    EXPECT_EQ(Random_GetSeed(), c.seed);
    for (uint32_t expected : c.first) EXPECT_EQ(Random_Next(), expected);
  }
}

TEST_F(RandomTest, ProgramStartIsSeedZeroAndLongRunsStayOnTrack) {
  // Without any reseed the generator is already seeded with 0.
  EXPECT_EQ(Random_GetSeed(), 0);
  std::vector<uint32_t> run = Draw(1000);
  EXPECT_EQ(run[0], 0x27c5f82du);
  EXPECT_EQ(run[999], 0xb7697a86u);  // the index wraps round the state many times by then

  // Reseeding with the same value replays the same sequence.
  Random_SetSeed(0);
  EXPECT_EQ(Draw(1000), run);
}

TEST_F(RandomTest, OldMaskGivesTheSameSequence) {
  // The masks differ only in bit 2, which the shifted word never has set.
  std::vector<uint32_t> current = Draw(2000);
  Random_SetSeed(0);
  Random_UseOldVersion(true);
  EXPECT_EQ(Draw(2000), current);
  // Switching leaves the state and the seed alone.
  Random_SetSeed(7);
  Random_Next();
  Random_UseOldVersion(false);
  EXPECT_EQ(Random_GetSeed(), 7);
  std::vector<uint32_t> after = Draw(3);
  Random_SetSeed(7);
  Random_Next();
  EXPECT_EQ(Draw(3), after);
}

TEST_F(RandomTest, RealScalesOneDraw) {
  // First outputs of seed 0 are 0x27c5f82d, 0x15b1730f, 0xb48c6b74.
  EXPECT_DOUBLE_EQ(Random_Real(1.0), 0x27c5f82du / 4294967296.0);
  EXPECT_DOUBLE_EQ(Random_Real(10.0), 0x15b1730fu / 4294967296.0 * 10.0);
  EXPECT_DOUBLE_EQ(Random_Real(-2.0), 0xb48c6b74u / 4294967296.0 * -2.0);
  for (int i = 0; i < 10000; ++i) {
    double r = Random_Real(1.0);
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
}

TEST_F(RandomTest, IntIsModuloTheMagnitude) {
  Random_SetSeed(42);
  // Outputs of seed 42 modulo 7, from the same Python model.
  constexpr int32_t kMod7[] = {3, 2, 2, 5, 6, 1, 1, 2, 6, 5, 5, 5, 3, 3, 6, 3, 2, 4, 5, 1};
  for (int32_t expected : kMod7) EXPECT_EQ(Random_Int(7), expected);

  // A negative range still gives 0 .. |n| - 1, and every value turns up.
  std::array<int, 5> seen{};
  for (int i = 0; i < 1000; ++i) {
    int32_t r = Random_Int(-5);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 4);
    ++seen[static_cast<size_t>(r)];
  }
  for (int count : seen) EXPECT_GT(count, 0);

  // The most negative range has a magnitude one past the largest positive number.
  for (int i = 0; i < 100; ++i) ASSERT_GE(Random_Int(INT32_MIN), 0);
}

TEST_F(RandomTest, IntOfZeroDrawsNothing) {
  EXPECT_EQ(Random_Int(0), 0);
  EXPECT_EQ(Random_Next(), 0x27c5f82du);  // still the first output of seed 0
}

}  // namespace
