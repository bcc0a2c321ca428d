// The registrars of a category run by rank, those of equal rank in the order they were added,
// each once however often it is added.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/builtin_registrars.h"

namespace builtin_registrars_test {

std::string g_calls;

TEST(BuiltinRegistrars, RanksOrderACategoryAndEqualRanksKeepTheirOrderOfAdding) {
  Runner_ClearBuiltinRegistrars();
  g_calls.clear();
  Runner_AddBuiltinRegistrar("Buffers", [] { g_calls += "late "; }, 1);
  Runner_AddBuiltinRegistrar("Buffers", [] { g_calls += "a "; });
  Runner_AddBuiltinRegistrar("Other", [] { g_calls += "other "; });
  Runner_AddBuiltinRegistrar("Buffers", [] { g_calls += "b "; }, 0);
  Runner_AddBuiltinRegistrar("Buffers", [] { g_calls += "later "; }, 1);
  Runner_AddBuiltinRegistrar("Buffers", [] { g_calls += "first "; }, -1);
  Runner_CallBuiltinRegistrars("Buffers");
  EXPECT_EQ(g_calls, "first a b late later ");

  // Added again (every run registers its services again): still called once, where it was.
  static const BuiltinRegistrar once = [] { g_calls += "once "; };
  Runner_ClearBuiltinRegistrars();
  g_calls.clear();
  Runner_AddBuiltinRegistrar("Shaders", once);
  Runner_AddBuiltinRegistrar("Shaders", [] { g_calls += "next "; });
  Runner_AddBuiltinRegistrar("Shaders", once, 5);
  Runner_CallBuiltinRegistrars("Shaders");
  EXPECT_EQ(g_calls, "once next ");
  Runner_ClearBuiltinRegistrars();
}

}  // namespace builtin_registrars_test
