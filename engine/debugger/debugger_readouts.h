// The read-outs the debugger link sends: a script value, range counts, data structures,
// instances, arrays, buffers, textures and surfaces, the contexts and the game structure. Each
// reader takes its request fields from the request and appends its reply fields; references a
// request names are looked up among what this run handed out and never followed otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/debugger/debugger_wire.h"

struct Value;
class CInstance;
class QXObjectBase;

// The caps of the range counts.
constexpr int32_t kDebugRangeCap = 50;
constexpr int32_t kDebugArrayRowCap = 10;
constexpr int32_t kDebugGridCellCap = 400;
constexpr int32_t kDebugBufferPage = 1024;
// Watch bytecode longer than this is not run.
constexpr uint32_t kDebugWatchCodeCap = 64 * 1024;

void Debug_WriteValue(DebugReply& out, const Value* value);
// u32 total, u32 the number sent; *first becomes the first element sent.
int32_t Debug_WriteRangeCount(DebugReply& out, int32_t total, int32_t* first);
// The number a range count sends for total elements from first (0 for a negative first past cap).
int32_t Debug_RangeSent(int32_t total, int32_t first, int32_t cap);

void Debug_WriteInstance(DebugReply& out, CInstance* instance);
void Debug_WriteOutputText(DebugReply& out);
void Debug_WriteErrorText(DebugReply& out);
void Debug_WriteGlobals(DebugReply& out, bool on);
void Debug_WriteDSCounts(DebugReply& out);
void Debug_WriteInstanceList(DebugReply& out, bool on);
void Debug_WriteShortContext(DebugReply& out, int32_t flags);

// The readers of the dispatcher's commands.
void Debug_ReadInstances(DebugReply& out, DebugRequest& in);       // 7
void Debug_ReadContext(DebugReply& out, DebugRequest& in);         // 11
void Debug_ReadArrays(DebugReply& out, DebugRequest& in);          // 12
void Debug_ReadDataStructures(DebugReply& out, DebugRequest& in);  // 13
void Debug_ReadWatches(DebugReply& out, DebugRequest& in);         // 10
void Debug_ReadBuffers(DebugReply& out, DebugRequest& in);         // 16
void Debug_ReadTextures(DebugReply& out, DebugRequest& in);        // 18
void Debug_ReadObjects(DebugReply& out, DebugRequest& in);         // 8
void Debug_EditDataStructure(DebugReply& out, DebugRequest& in);   // 17

// The link's collected console text and pending error (debugger.cpp), emptied when sent.
std::string& Debug_OutputText();
std::string& Debug_ErrorText();
// The script object's own properties: a count, then per property its name and Value.
void Debug_WriteObjectProperties(DebugReply& out, QXObjectBase* object);
// The running script's arguments and the interpreter's call frames of the current run, from
// the innermost; off: the single word 0xFFFFFFFF.
void Debug_WriteCallStack(DebugReply& out, bool on);
// A copy of bytecode with the words that applied breakpoints replaced put back: while paused
// the break words stand in the code, and the debugger must see what they replaced.
std::vector<uint8_t> Debug_UnpatchedCode(const uint8_t* code, int32_t size);
// Lets go of every array handed out (disconnecting, stopping the link).
void Debug_ReleaseHandedOut();
// Heap bytes in use less the link's own buffers.
uint32_t Debug_HeapInUse();
