// CODE entries through the run loop's decoding (any bytes) and the load check; what it accepts
// runs under a branch budget, with errors caught, from its decoded form and from its words, and
// must neither crash nor touch memory outside its stack, and must give back every string it made
// (the check's typed stack and the run agree on every item). Script 0 is the entry itself, so that
// its calls recurse; script 1 stores a local; a few texts may be pushed; both ways give the same
// result.
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_access.h"
#include "engine/core/vm_check.h"
#include "engine/core/vm_core.h"
#include "engine/core/vm_debug.h"
#include "engine/core/vm_decode.h"
#include "tests/fuzz/fuzz_setup.h"
#include "tools/datapack/assembler.h"

namespace {

struct FuzzWorld : WorldServices {
  CCode* scripts[2] = {};
  bool Script_Exists(int index) override { return index >= 0 && index < 2 && scripts[index]; }
  CCode* Script_Code(int index) override { return Script_Exists(index) ? scripts[index] : nullptr; }
};

// The string table the code may push from.
const char* const kTexts[] = {"", "ab", "xyz"};
constexpr int64_t kTextCount = int64_t(sizeof kTexts / sizeof kTexts[0]);

void InstallTexts() {
  static std::vector<uint8_t> image(4 * kTextCount, 0);
  for (int64_t i = 0; i < kTextCount; ++i) {
    const auto at = uint32_t(image.size()), n = uint32_t(std::strlen(kTexts[i]));
    std::memcpy(image.data() + 4 * i, &at, 4);
    for (int k = 0; k < 4; ++k) image.push_back(uint8_t(n >> (8 * k)));
    image.insert(image.end(), kTexts[i], kTexts[i] + n);
  }
  VMGameStrings strings;
  strings.image = image.data();
  strings.imageSize = image.size();
  strings.count = uint32_t(kTextCount);
  VM_SetGameStrings(strings);
}

// Assembled code: locals by first use, "script0" and "script1" by index, texts of kTexts by theirs.
std::vector<uint8_t> Assembled(const char* source) {
  datapack::AssembledCode a;
  std::string error;
  if (!datapack::Assemble("gml_Script_fuzz", source, &a, &error)) std::abort();
  std::vector<std::string> locals, texts;
  datapack::ResolveAssembledCode(
      &a,
      [&](const std::string& name, int32_t) {
        for (size_t i = 0; i < locals.size(); ++i)
          if (locals[i] == name) return int32_t(100000 + i);
        locals.push_back(name);
        return int32_t(100000 + locals.size() - 1);
      },
      [](const std::string& name) { return 100000 + (name == "script1" ? 1 : 0); }, &texts);
  for (const auto& [offset, text] : a.strings) {
    int64_t index = 0;
    while (index < kTextCount && text != kTexts[index]) ++index;
    if (index == kTextCount) std::abort();
    std::memcpy(a.bytecode.data() + offset, &index, 4);
  }
  return a.bytecode;
}

// Script calls: recursion, a callee that stores a local, arguments, a call off an 8-byte boundary.
std::vector<std::vector<uint8_t>> Seeds() {
  return {Assembled("push.d 3\npop.v.d local.n\npushloc.v n\npush.d 1\nset.d.v gt\nbf out\ncall.i script0 0\n"
                    "popz.v\nout:\npush.d 1\nconv.d.v\nret.v\n"),
          Assembled("call.i script1 0\ncall.i script1 0\nadd.v.v\nret.v\n"),
          Assembled("push.d 2\nconv.d.v\ncall.i script1 1\nret.v\n"),
          Assembled("pushi.e 1\ncall.i script1 0\npopz.v\npopz.i\npush.d 0\nconv.d.v\nret.v\n"),
          // A string built onto a local, copied on the way; an array filled and summed.
          Assembled("push.s \"\"\nconv.s.v\npop.v.v local.s\npushloc.v s\npop.v.v local.t\npush.d 0\npop.v.d local.i\n"
                    "loop:\npushloc.v i\npush.d 30\nset.d.v lt\nbf done\npushloc.v s\npush.s \"ab\"\nconv.s.v\nadd.v.v\n"
                    "pop.v.v local.s\npushloc.v i\npush.d 1\nadd.d.v\npop.v.v local.i\nb loop\ndone:\npushloc.v t\n"
                    "pushloc.v s\nadd.v.v\nret.v\n"),
          Assembled("push.d 0\npop.v.d local.i\nfill:\npushloc.v i\npush.d 40\nset.d.v lt\nbf summed\npushloc.v i\n"
                    "pushloc.v i\nconv.v.i\npop.v.v local.a[]\npushloc.v i\npush.d 1\nadd.d.v\npop.v.v local.i\nb fill\n"
                    "summed:\npush.d 0\npop.v.d local.s\npush.d 0\npop.v.d local.i\nsum:\npushloc.v i\npush.d 40\n"
                    "set.d.v lt\nbf done\npushloc.v s\npushloc.v i\nconv.v.i\npush.v local.a[]\nsub.v.v\n"
                    "pop.v.v local.s\npushloc.v i\npush.d 1\nadd.d.v\npop.v.v local.i\nb sum\ndone:\npushloc.v s\n"
                    "ret.v\n")};
}

// Script 1: a real stored in a local and returned.
CCode* StoringScript() {
  static std::vector<uint8_t> bytes;
  static CCode code(-1, false);
  bytes = Assembled("push.d 1\nconv.d.v\npop.v.v local.a\npushloc.v a\nret.v\n");
  code.bytecode = std::make_unique<VMBuffer>();
  code.bytecode->data = bytes.data();
  code.bytecode->size = int32_t(bytes.size());
  code.bytecode->localsCount = 16;
  return &code;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Setup("bytecode_", Seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::vector<uint8_t> code(data, data + size);
  std::vector<VMOp> ops;
  VM_Decode(code.data(), int32_t(code.size()), &ops);
  VMCheckLimits limits;
  limits.variableSlots = 16;
  limits.scriptCount = 2;
  limits.stringCount = kTextCount;
  if (!VM_CheckCode(code.data(), uint32_t(code.size()), limits, nullptr)) return 0;
  static FuzzWorld world;
  static bool ready = false;
  if (!ready) {
    Variable_CreateGlobalObject(16, 16);
    world.scripts[1] = StoringScript();
    InstallTexts();
    WorldServiceSlot().Set(&world);
    ready = true;
  }
  CatchErrors = true;
  CCode c(-1, false);
  c.bytecode = std::make_unique<VMBuffer>();
  c.bytecode->data = code.data();
  c.bytecode->size = int32_t(code.size());
  c.bytecode->localsCount = 16;
  world.scripts[0] = &c;
  VM_ScriptsChanged();
  Value results[2];
  for (int fromWords = 0; fromWords < 2; ++fromWords) {
    const size_t before = VM_StringHandlesInUse();
    VMBreakpointsApplied = fromWords;  // breakpoint words in the code send the run to the words
    VMBranchBudget = 10000;
    Value result = Value::MakeUndefined();
    VM_Execute(&c, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
    results[fromWords] = result;
    if (result.NeedsRelease()) Value_Free(&result);
    VMBranchBudget = -1;
    VMBreakpointsApplied = 0;
    if (VM_StringHandlesInUse() != before) std::abort();
  }
  world.scripts[0] = nullptr;
  VM_ScriptsChanged();
  // The same kind of result, and the same real (NaN being any NaN).
  if (results[0].Kind() != results[1].Kind()) std::abort();
  if (results[0].Is(ValueKind::Real) && std::memcmp(&results[0].real, &results[1].real, 8) != 0 &&
      !(std::isnan(results[0].real) && std::isnan(results[1].real)))
    std::abort();
  return 0;
}
