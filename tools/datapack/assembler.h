// A small assembler for hand-written bytecode, in the interpreter's listing form, one
// instruction a line:
//
//   ; a comment      label:      .locals 4      #line NAME 10 (the next line is line 10 of NAME)
//   push.d 2.5   push.i 7   push.l 9000000000   push.b 1   push.e -3   push.s "text\n"
//   push.i @label (the label's code offset)
//   push.v self.hp   push.v global.score   push.v 3.hp (object 3)   push.v 100004.hp (instance)
//   push.v stack.hp (target popped)   push.v self.list[] (index popped)   pushv.v -10
//   pushloc.v i   pushglb.v score   pushbltn.v room   pushi.e 5
//   pop.v.d self.x   pop.i.v self.x   pop.e.v 4 0 (swap: distance, move in words)
//   dup.v 0   dup.i 1 pick   dupswap.v 1 1   conv.i.v   add.v.d (first type: the top operand)
//   set.v.d lt|le|eq|ne|ge|gt   neg.v   not.b   popz.v   ret.v   exit.i   break
//   b label   bt label   bf label   pushenv label   popenv label   popenv.break   break   break -1
//   call.i name argc (a built-in or a script, resolved by the FUNC chunk)   callv.v argc
//
// Variables by target and name become VARI records (self, other, objects and instances in the
// instance table, global, local); functions by name FUNC records; texts STRG entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/datapack/datapack.h"

namespace datapack {

struct AssembledCode {
  std::string name;
  std::vector<uint8_t> bytecode;
  uint16_t locals = 0;
  uint16_t arguments = 0;
  // The debug table: (instruction offset, source offset) pairs, one where each source line's
  // code begins, the offset a byte offset into source.
  std::vector<uint32_t> lines;
  std::string source;  // the text assembled with CR LF line ends, for the debug file
  struct Use {
    std::string name;
    int32_t kind = -1;     // VARI scope: -1 instance, -5 global, -7 local
    uint32_t offset = 0;   // of the instruction whose operand names it
  };
  std::vector<Use> variables;
  std::vector<Use> functions;
  std::vector<std::pair<uint32_t, std::string>> strings;  // operand offset, text
};

// Assembles one entry; false with the line and the reason.
bool Assemble(const std::string& name, const std::string& source, AssembledCode* out, std::string* error);

// For code run without a loader (tests, benchmarks): the ids the loader would patch are filled
// in by the callbacks (a variable's name and VARI scope, a function's name) and every text's
// operand by its index in texts, which gets the text appended.
template <class VariableId, class FunctionId>
void ResolveAssembledCode(AssembledCode* code, VariableId variableId, FunctionId functionId,
                          std::vector<std::string>* texts) {
  auto put = [&](uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) code->bytecode[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  auto get = [&](uint32_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(code->bytecode[at + size_t(i)]) << (8 * i);
    return v;
  };
  for (const AssembledCode::Use& use : code->variables)
    put(use.offset + 4, (get(use.offset + 4) & 0xf0000000u) | (uint32_t(variableId(use.name, use.kind)) & 0x0fffffffu));
  for (const AssembledCode::Use& use : code->functions) put(use.offset + 4, uint32_t(functionId(use.name)));
  for (const auto& [offset, text] : code->strings) {
    put(offset, uint32_t(texts->size()));
    texts->push_back(text);
  }
}

// Writes CODE (either form), then VARI and FUNC naming every use, with the texts in STRG.
void WriteAssembledCode(GameDataWriter& out, std::vector<AssembledCode> entries, bool newForm);

// The debug-information file (".qxdebug") of the entries: per code id its source and line table.
std::vector<uint8_t> BuildAssembledDebugInfo(const std::vector<AssembledCode>& entries);

}  // namespace datapack
