// Debug-table lookups, source lines and the instruction listing.
#include "engine/core/vm_diagnostics.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/code.h"
#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/utf8.h"
#include "engine/core/variable_names.h"
#include "engine/core/vm_core.h"
#include "engine/core/vm_debug.h"

// Maps code offsets back to source lines and prints code as a readable listing.
// DebugInfo_FindEntry picks the debug entry for an offset, and that entry with the source text
// gives the line number and name through Source_FindLineDirective, or the text of the line through
// Source_GetLineText. The listing is separate: VM_DumpCode calls VM_DumpInstruction repeatedly,
// each call returning the offset at which the next one starts. Line texts share one static buffer,
// so a later lookup overwrites an earlier result.
bool VMCodeDumpFlag = false;

namespace {

constexpr int32_t kLineTextBytes = 255;
char g_lineText[kLineTextBytes + 1];

constexpr char kDirective[] = "#line ";
// Leaves out the terminating zero, so that the comparison matches a prefix of the line.
constexpr size_t kDirectiveLength = sizeof kDirective - 1;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool EndsLine(char c) { return c == 0 || c == '\r' || c == '\n'; }

// The number after the directive's name, as the C library reads it, kept inside 32 bits.
int64_t DirectiveNumber(const char* at) {
  // Text without digits gives 0, and a number too long for 64 bits stops at the limit before the
  // clamp.
  const long long n = std::strtoll(at, nullptr, 10);
  return std::clamp<long long>(n, INT32_MIN, INT32_MAX);
}

// The text of string-table entry index, or null when the table does not hold it.
const char* GameString(uint32_t index, uint32_t* length) {
  const VMGameStrings& s = VM_GameStrings();
  // The table holds 4-byte offsets from the start of the image, each leading to a 4-byte length
  // and then the text. With the table at 100, index 3 is read at 112; if that holds 500, the
  // length is at 500 and the text at 504.
  const size_t at = s.table + 4 * size_t(index);
  uint32_t entry = 0;
  if (!s.image || index >= s.count || at + 4 > s.imageSize) return nullptr;
  std::memcpy(&entry, s.image + at, 4);
  if (entry == 0 || size_t(entry) + 4 > s.imageSize) return nullptr;
  std::memcpy(length, s.image + entry, 4);
  // The subtraction cannot wrap, because the check above has already made sure that entry + 4 lies
  // within the image. Callers must go by the length, as no terminator is checked for.
  if (*length > s.imageSize - entry - 4) return nullptr;
  return reinterpret_cast<const char*>(s.image + entry + 4);
}

// Blanks until the line has reached column.
void PadTo(std::string* line, size_t column) {
  if (line->size() < column) line->append(column - line->size(), ' ');
}

void Append(std::string* line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* line, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Output beyond 511 characters is cut. The longest %f of a double, about 317 characters, fits;
  // game strings are appended to the line directly instead.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  *line += text;
}

}  // namespace

// Copies the entry out, so the table's bytes need no particular alignment. A null entry gives one
// of zeros.
VMDebugEntry DebugEntry_Load(const VMDebugEntry* entry) {
  VMDebugEntry e{};
  if (entry) std::memcpy(&e, entry, sizeof e);
  return e;
}

const VMDebugEntry* DebugInfo_FindEntry(const VMBuffer* table, int32_t codeOffset) {
  if (!table || !table->data || table->size < int32_t(sizeof(VMDebugEntry))) return nullptr;
  const auto* entries = reinterpret_cast<const VMDebugEntry*>(table->data);
  const size_t count = size_t(table->size) / sizeof(VMDebugEntry);
  // The first entry beyond the offset, by halving (a table out of order still ends the search).
  size_t low = 0, high = count;
  // Ends with low at the number of entries at or before the offset. With entries at 0, 8 and 20
  // and an offset of 12, low becomes 2 and the entry at 8 is returned; among equal offsets the
  // last one wins.
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (DebugEntry_Load(entries + mid).codeOffset <= codeOffset)
      low = mid + 1;
    else
      high = mid;
  }
  return low == 0 ? nullptr : entries + (low - 1);
}

int32_t Source_FindLineDirective(const VMDebugEntry* entry, const char* source, std::string* name) {
  if (name) name->clear();
  if (!entry || !source) return -1;
  const int64_t length = int64_t(std::strlen(source));
  int64_t p = DebugEntry_Load(entry).sourceOffset;
  // An offset equal to the length is kept, since it means the end of the text. One further on is
  // pulled back to the last character, which for an empty source gives -1 and so no line.
  if (p > length) p = length - 1;
  if (p < 0) return -1;
  int64_t count = 0;
  const char* directive = nullptr;
  for (const char* at = source + p; at > source;) {
    // One character back: continuation bytes belong to the character before them.
    --at;
    while (at > source && (uint8_t(*at) & 0xC0) == 0x80) --at;
    if (*at != '\n') continue;
    if (std::strncmp(at + 1, kDirective, kDirectiveLength) == 0) {
      directive = at + 1 + kDirectiveLength;
      break;
    }
    ++count;
  }
  if (!directive) return int32_t(std::min<int64_t>(count + 1, INT32_MAX));
  const char* nameEnd = directive;
  while (!EndsLine(*nameEnd) && !IsBlank(*nameEnd)) ++nameEnd;
  if (name) name->assign(directive, size_t(nameEnd - directive));
  const char* number = nameEnd;
  while (IsBlank(*number)) ++number;
  return int32_t(std::clamp<int64_t>(DirectiveNumber(number) + count - 1, INT32_MIN, INT32_MAX));
}

const char* Source_GetLineText(const VMDebugEntry* entry, const char* source) {
  if (!entry || !source) return "<unknown source line>";
  const int64_t length = int64_t(std::strlen(source));
  int64_t n = DebugEntry_Load(entry).sourceOffset;
  if (n > length) n = length - 1;
  if (n < 0) return "<unknown source line>";
  const char* start = source;
  // Starts one before the offset, so an offset that stands on a newline gives the line which that
  // newline ends.
  for (int64_t i = n; i-- > 0;)
    if (source[i] == '\n') {
      start = source + i + 1;
      break;
    }
  // Whole characters only: one that would cross the end of the buffer ends the copy.
  char* out = g_lineText;
  for (const char* at = start; !EndsLine(*at);) {
    // Decoding moves at forward, which is why the loop has no step of its own. A 16-bit character
    // takes at most 3 bytes in UTF-8, the size of the array below.
    const uint16_t c = Utf8_DecodeChar(at);
    char bytes[3];
    char* end = bytes;
    Utf8_EncodeChar(end, c);
    const ptrdiff_t size = end - bytes;
    if ((out - g_lineText) + size > kLineTextBytes) break;
    std::memcpy(out, bytes, size_t(size));
    out += size;
  }
  *out = 0;
  return g_lineText;
}

// Takes the top byte of an instruction word. The two call values differ just in the 0x40 bit,
// which says that an operand follows.
const char* VM_OpcodeName(uint32_t opcode) {
  switch (opcode & 0xff) {
    case 0xC0: return "push";
    case 0xC1: return "push.l";
    case 0xC2: return "push.g";
    case 0xC3: return "push.b";
    case 0x84: return "push.i";
    case 0x80: return "pushv";
    case 0x45: return "pop";
    case 0x05: return "popv";
    case 0x86: return "dup";
    case 0x07: return "conv";
    case 0x08: return "mul";
    case 0x09: return "div";
    case 0x0A: return "rem";
    case 0x0B: return "mod";
    case 0x0C: return "add";
    case 0x0D: return "sub";
    case 0x0E: return "and";
    case 0x0F: return "or";
    case 0x10: return "xor";
    case 0x11: return "neg";
    case 0x12: return "not";
    case 0x13: return "shl";
    case 0x14: return "shr";
    case 0x15: return "set";
    case 0xB6: return "b";
    case 0xB7: return "bt";
    case 0xB8: return "bf";
    case 0x99:
    case 0xD9: return "call";
    case 0xBA: return "pushenv";
    case 0xBB: return "popenv";
    case 0x9C: return "ret";
    case 0x9D: return "exit";
    case 0x9E: return "popz";
    case 0xFF: return "break";
    default: return "unknown";
  }
}

const char* VM_TypeSuffix(uint32_t type) {
  static constexpr const char* kSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds",
                                                "",   "",   "",   "",   "",   "",   "",   ".e"};
  return kSuffixes[type & 15];
}

int32_t VM_InlineOperandSize(uint32_t type) {
  static constexpr int8_t kSizes[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return kSizes[type & 15];
}

// Returns where the next instruction starts, or size when the offset is outside the code, so a
// loop over the code ends. A cut operand still counts in full: with 10 bytes of code, an
// instruction at 4 with an 8-byte operand lists 6 bytes and returns 16. A null console prints
// nothing but leaves the result the same.
int32_t VM_DumpInstruction(const char* codeName, const uint8_t* code, int32_t size, int32_t offset,
                           tagIConsole* console) {
  if (!code || offset < 0 || offset >= size) return size;
  if (size - offset < 4) {
    // A tail shorter than a word is listed as the bytes it holds.
    std::string line;
    Append(&line, "%08x : ", uint32_t(offset));
    for (int32_t i = offset; i < size; ++i) Append(&line, "%02x", code[i]);
    if (console) console->Output("%s\n", line.c_str());
    return size;
  }
  const uint32_t word = VM_Read<uint32_t>(code + offset);
  const uint32_t opcode = word >> 24;
  const uint32_t type = VM_FirstType(word);
  const bool hasOperand = (opcode & 0x40) != 0;
  // The listing walks the code as the interpreter runs it, so its operand sizes are the run's.
  const int32_t length = 4 + (hasOperand ? VM_OperandSize(type) : 0);
  const int32_t shown = std::min(length, size - offset);
  const uint8_t* operand = code + offset + 4;
  const bool complete = shown == length;

  std::string line;
  Append(&line, "%08x : ", uint32_t(offset));
  // The bytes in memory order.
  for (int32_t i = 0; i < shown; ++i) Append(&line, "%02x", code[offset + i]);
  PadTo(&line, 36);
  line += VM_OpcodeName(opcode);
  // Bits of the opcode decide the suffixes: with 0x80 set and 0x20 clear there is one type (push,
  // 0xC0), with both clear there are two (conv, 0x07), and with 0x20 set, as in the branches,
  // none.
  if ((opcode & 0x80) && !(opcode & 0x20)) {
    line += VM_TypeSuffix(type);
  } else if (!(opcode & 0x80) && !(opcode & 0x20)) {
    line += VM_TypeSuffix(type);
    line += VM_TypeSuffix(VM_SecondType(word));
  }
  // The operand column (none for most instructions without an inline operand).
  std::string operandText;
  std::string* op = &operandText;
  // An operand cut off by the end of the code is shown as bytes above but not interpreted, which
  // would read past the buffer.
  if (hasOperand && complete) {
    switch (type) {
      case kVMDouble: Append(op, "%f", VM_Read<double>(operand)); break;
      case kVMFloat: Append(op, "%f", double(VM_Read<float>(operand))); break;
      case kVMInt32: {
        const int32_t v = VM_Read<int32_t>(operand);
        const BuiltinFunction* entry = nullptr;
        // Names are looked up for calls with an index up to 99999. Other integers, and calls for
        // which no entry is found, are shown as numbers.
        if (opcode == 0xD9 && v <= 99999) {
          BuiltinHandler handler = nullptr;
          int32_t argumentCount = 0, flag = 0;
          Function_GetInfo(v, &entry, &handler, &argumentCount, &flag);
        }
        if (entry)
          Append(op, "%s", entry->name);
        else
          Append(op, "%d", v);
        break;
      }
      case kVMInt64: Append(op, "%" PRId64, VM_Read<int64_t>(operand)); break;
      case kVMBool: *op += VM_Read<int32_t>(operand) ? "true" : "false"; break;
      case kVMValue: {
        const uint32_t reference = VM_Read<uint32_t>(operand);
        if (reference & (1u << 29)) {
          const int32_t target = VM_Field(word) + ((reference & (1u << 30)) ? 100000 : 0);
          const char* name = Code_Variable_GetName(codeName, target, int32_t(reference & 0x0fffffffu));
          Append(op, "$%s$", name ? name : "unknown");
        } else {
          *op += "$unknown$";
        }
        break;
      }
      case kVMString: {
        uint32_t n = 0;
        const char* text = GameString(VM_Read<uint32_t>(operand), &n);
        *op += '"';
        if (text) op->append(text, std::min<size_t>(n, 400));
        *op += '"';
        break;
      }
      case kVMDebugString: {
        const uint32_t index = VM_Read<uint32_t>(operand);
        const DebuggerStringTableRecord& table = DebuggerStringTable;
        // A negative count is raised to 0 before the unsigned comparison; otherwise -1 would turn
        // into the largest count and admit nearly any index.
        const char* text = table.texts && index < uint32_t(std::max(table.count, 0)) ? table.texts[index] : nullptr;
        Append(op, "\"%s\"", text ? text : "");
        break;
      }
      case kVMError: Append(op, "%d", VM_Field(word)); break;
      default: break;
    }
  } else if (!hasOperand && (opcode & 0x20)) {
    // Shows the target instead of the distance: a branch at 0x20 with offset -4 is listed as
    // 0x00000010.
    Append(op, "0x%08x", uint32_t(int64_t(offset) + 4 * int64_t(VM_BranchOffset(word))));
  }
  if (!operandText.empty()) {
    PadTo(&line, 46);
    line += operandText;
  }
  if (console) console->Output("%s\n", line.c_str());
  return offset + length;
}

void VM_DumpCode(const char* codeName, const VMBuffer* code, tagIConsole* console) {
  if (!code || !code->data) return;
  // Each call moves at least one word on or returns the size, so the loop ends even for a tail
  // shorter than a word.
  for (int32_t at = 0; at < code->size;) at = VM_DumpInstruction(codeName, code->data, code->size, at, console);
}
