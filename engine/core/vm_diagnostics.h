// Bytecode positions made readable: the debug table that maps a code offset to a place in the
// code's source text, the line number and text of that place, and the instruction listing.
// The error report, the debugger's stepping and the code dump use them.
#pragma once

#include <cstdint>
#include <string>

struct tagIConsole;
class VMBuffer;

// One entry of a debug table: 8 bytes, ascending by code offset. The table lies in the debug
// file with no alignment promised, so read entries through DebugEntry_Load.
struct VMDebugEntry {
  int32_t codeOffset;
  int32_t sourceOffset;  // a byte offset into the code's source text
};
VMDebugEntry DebugEntry_Load(const VMDebugEntry* entry);

// The last entry whose code offset is at most codeOffset; null without a table or when its first
// entry lies beyond.
const VMDebugEntry* DebugInfo_FindEntry(const VMBuffer* table, int32_t codeOffset);
// The source line of the entry (counted from 1, or from the number of a "#line NAME N" directive
// above it), -1 without an entry or with a negative offset. name, when given, gets the
// directive's name (left empty without one).
int32_t Source_FindLineDirective(const VMDebugEntry* entry, const char* source, std::string* name);
// The text of the entry's line (at most 255 bytes, whole characters only) in a buffer that the
// next call overwrites; "<unknown source line>" without an entry.
const char* Source_GetLineText(const VMDebugEntry* entry, const char* source);

// Mnemonic of an opcode byte ("unknown" for a byte no instruction has).
const char* VM_OpcodeName(uint32_t opcode);
// ".d" ... ".ds" for types 0 to 7, ".e" for 15, "" for the rest.
const char* VM_TypeSuffix(uint32_t type);
// The operand size of the file format's table: 8 for types 0 and 3, 4 for 1, 2, 4, 5 and 6, 0
// otherwise (the interpreter's own table, VM_OperandSize, also gives 4 for type 7).
int32_t VM_InlineOperandSize(uint32_t type);

// Lists the instruction at offset as one line on console; returns the offset of the next one.
// Nothing is read past size: an instruction cut short by the end lists what is there.
int32_t VM_DumpInstruction(const char* codeName, const uint8_t* code, int32_t size, int32_t offset,
                           tagIConsole* console);
// Lists every instruction of the buffer from offset 0 to its end.
void VM_DumpCode(const char* codeName, const VMBuffer* code, tagIConsole* console);
// Set: VM_Execute lists the code before every run (off, and nothing in the runner sets it).
extern bool VMCodeDumpFlag;
