// The bytecode assembler: two passes over the lines (labels first), then the chunks.
#include "tools/datapack/assembler.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

namespace datapack {

namespace {

// Turns bytecode written as text into instruction words, then places those words, their names and
// their debug records in a data file. Assemble runs an Assembler over one source: the first pass
// measures instructions and records labels, the second emits code and notes each place that refers
// to a string, variable or function. WriteAssembledCode later fills in the string indices, merges
// the name uses of all entries into shared records and, for the older form, renumbers the opcodes
// first. BuildAssembledDebugInfo packs the source texts and line entries into an image of its own.
struct Mnemonic {
  const char* name;
  uint8_t opcode;
};
// Bit 0x40 of an opcode says that an inline operand may follow the word; the type then gives its
// size. dup and dupswap share 0x86 and differ in the low bits that Emit sets.
constexpr Mnemonic kMnemonics[] = {
    {"push", 0xC0},   {"pushloc", 0xC1}, {"pushglb", 0xC2}, {"pushbltn", 0xC3}, {"pushv", 0x80},  {"pushi", 0x84},
    {"pop", 0x45},    {"popv", 0x05},    {"dup", 0x86},     {"dupswap", 0x86},  {"conv", 0x07},   {"mul", 0x08},
    {"div", 0x09},    {"rem", 0x0A},     {"mod", 0x0B},     {"add", 0x0C},      {"sub", 0x0D},    {"and", 0x0E},
    {"or", 0x0F},     {"xor", 0x10},     {"neg", 0x11},     {"not", 0x12},      {"shl", 0x13},    {"shr", 0x14},
    {"set", 0x15},    {"b", 0xB6},       {"bt", 0xB7},      {"bf", 0xB8},       {"call", 0xD9},   {"callv", 0x99},
    {"pushenv", 0xBA}, {"popenv", 0xBB}, {"ret", 0x9C},     {"exit", 0x9D},     {"popz", 0x9E},   {"break", 0xFF},
};

// The result goes into a 4-bit field of the instruction word; -1 marks an unknown suffix.
int TypeCode(const std::string& s) {
  static const std::map<std::string, int> kTypes = {{"d", 0}, {"f", 1}, {"i", 2}, {"l", 3}, {"b", 4}, {"v", 5},
                                                    {"s", 6}, {"ds", 7}, {"del", 8}, {"u", 9}, {"e", 15}};
  auto it = kTypes.find(s);
  return it == kTypes.end() ? -1 : it->second;
}

// Bytes of the inline operand for a type code: 8 for d and l, 4 for the other codes from 1 to 7,
// and 0 for del, u and e.
int InlineSize(int type) { return type == 0 || type == 3 ? 8 : type >= 1 && type <= 7 ? 4 : 0; }

struct Line {
  int number;
  uint32_t sourceOffset;  // of the line's first character in the debug source text
  std::string mnemonic;
  std::vector<int> types;
  std::vector<std::string> operands;
};

// Splits operands on blanks, keeping a quoted text whole (with its escapes resolved).
bool SplitOperands(const std::string& text, std::vector<std::string>* out, std::string* error) {
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    if (text[i] == ';') break;
    if (text[i] == '"') {
      // The opening quote stays in the operand as a mark, so that push.s can tell a quoted text
      // from a bare word; Emit drops it again.
      std::string s = "\"";
      ++i;
      bool closed = false;
      while (i < text.size()) {
        char c = text[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < text.size()) {
          const char e = text[i++];
          c = e == 'n' ? '\n' : e == 't' ? '\t' : e == '0' ? '\0' : e;
        }
        s += c;
      }
      if (!closed) {
        *error = "a text without its closing quote";
        return false;
      }
      out->push_back(s);
      continue;
    }
    // A bare operand runs to the next blank, so a semicolon inside it does not start a comment;
    // one at the start of an operand does.
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    out->push_back(text.substr(i, j - i));
    i = j;
  }
  return true;
}

// Base 0 accepts decimal, 0x hexadecimal and leading-zero octal. The whole string must be used up,
// so "12x" is refused.
bool ParseInt(const std::string& s, int64_t* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  *v = std::strtoll(s.c_str(), &end, 0);
  return *end == 0;
}

// Assembles a single source. labels_ is filled completely by the first pass before the second one
// reads it, which lets a branch name a label further down.
class Assembler {
 public:
  Assembler(const std::string& name, AssembledCode* out) : out_(out) { out_->name = name; }

  bool Run(const std::string& source, std::string* error) {
    // The debug source text has CR LF line ends; its entries name where each line's code starts.
    out_->source.clear();
    std::istringstream in(source);
    std::string raw;
    int number = 0;
    std::vector<Line> lines;
    // Pass 1: labels and sizes.
    uint32_t at = 0;
    while (std::getline(in, raw)) {
      ++number;
      // The CR is taken off before CR LF is added, so sources with either line end give the same
      // debug text and the same offsets.
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      const uint32_t lineOffset = uint32_t(out_->source.size());
      out_->source += raw + "\r\n";
      std::string text = raw;
      const size_t first = text.find_first_not_of(" \t\r");
      // Blank lines, comments and "#line NAME N" (which names the section below it) hold no code.
      if (first == std::string::npos || text[first] == ';' || text.compare(first, 6, "#line ") == 0) continue;
      text = text.substr(first);
      while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
      // A label stands alone on its line and takes the offset of the next instruction. If a name
      // is repeated, the last position wins for every branch to it.
      if (text.back() == ':' && text.find(' ') == std::string::npos) {
        labels_[text.substr(0, text.size() - 1)] = at;
        continue;
      }
      Line line;
      line.number = number;
      // Points past the indentation, at the first character of the instruction.
      line.sourceOffset = lineOffset + uint32_t(first);
      const size_t space = text.find_first_of(" \t");
      std::string head = text.substr(0, space);
      if (!SplitOperands(space == std::string::npos ? "" : text.substr(space), &line.operands, error))
        return Fail(error, number, *error);
      // Directives produce no code, so they skip the size count, but they still go to the second
      // pass, where their values are stored.
      if (head[0] == '.') {
        line.mnemonic = head;
        lines.push_back(line);
        continue;
      }
      std::vector<std::string> parts;
      std::stringstream split(head);
      for (std::string part; std::getline(split, part, '.');) parts.push_back(part);
      line.mnemonic = parts[0];
      for (size_t k = 1; k < parts.size(); ++k) {
        // Here "break" is a variant of the instruction and not a type, so it must be caught before
        // TypeCode rejects it.
        if (line.mnemonic == "popenv" && parts[k] == "break") {
          line.mnemonic = "popenv.break";
          continue;
        }
        const int t = TypeCode(parts[k]);
        if (t < 0) return Fail(error, number, "unknown type ." + parts[k]);
        line.types.push_back(t);
      }
      uint8_t opcode = 0;
      if (!Opcode(line.mnemonic == "popenv.break" ? "popenv" : line.mnemonic, &opcode))
        return Fail(error, number, "unknown instruction " + line.mnemonic);
      // The break instruction carries its field in the word (type 15).
      const int t1 = line.mnemonic == "break" ? 15 : line.types.empty() ? 0 : line.types[0];
      // This size must equal what Emit writes for the line, or every later label is off. For
      // example push.d counts 4 + 8 = 12 bytes, call.i 4 + 4 = 8, and break 4, since type 15 has
      // no inline operand.
      at += 4 + ((opcode & 0x40) ? uint32_t(InlineSize(t1)) : 0);
      lines.push_back(line);
    }
    // Pass 2: the words.
    for (const Line& line : lines)
      if (!Emit(line, error)) return false;
    return true;
  }

 private:
  // Returns false so that callers can return its result directly. The text may be *error itself:
  // the new message is built in full before it is assigned.
  static bool Fail(std::string* error, int line, const std::string& what) {
    *error = "line " + std::to_string(line) + ": " + what;
    return false;
  }

  // Leaves *opcode alone when the name is unknown. Emit can ignore the result because the first
  // pass has already refused such lines.
  static bool Opcode(const std::string& mnemonic, uint8_t* opcode) {
    for (const Mnemonic& m : kMnemonics)
      if (mnemonic == m.name) {
        *opcode = m.opcode;
        return true;
      }
    return false;
  }

  uint32_t Here() const { return uint32_t(out_->bytecode.size()); }
  // Least significant byte first, whatever the host's byte order.
  void Put32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_->bytecode.push_back(uint8_t(v >> (8 * i)));
  }
  void Put64(uint64_t v) {
    Put32(uint32_t(v));
    Put32(uint32_t(v >> 32));
  }

  // target.name[] as a variable reference; field gets the inline target.
  bool Reference(const std::string& text, int32_t* field, uint32_t* flags, std::string* name, int32_t* kind,
                 std::string* why) {
    // Flag bit 31 means no "[]", bit 29 a target given in the instruction, and bit 30 a target
    // number written with 100000 added. So self.x gives field -1 and flags 0xA0000000, 100005.x
    // gives field 5 and 0xE0000000, and stack.x[] gives 0 for both.
    std::string t = text;
    *flags = 0;
    if (t.size() > 2 && t.compare(t.size() - 2, 2, "[]") == 0) {
      t.resize(t.size() - 2);
    } else {
      *flags |= 1u << 31;
    }
    const size_t dot = t.find('.');
    if (dot == std::string::npos) {
      *why = "a variable needs target.name";
      return false;
    }
    const std::string target = t.substr(0, dot);
    *name = t.substr(dot + 1);
    *kind = -1;
    *field = 0;
    static const std::map<std::string, int32_t> kTargets = {{"self", -1},  {"other", -2}, {"all", -3},
                                                            {"noone", -4}, {"global", -5}, {"builtin", -6},
                                                            {"local", -7}};
    if (target == "stack") return true;
    *flags |= 1u << 29;
    auto it = kTargets.find(target);
    int64_t n = 0;
    if (it != kTargets.end()) {
      *field = it->second;
    } else if (ParseInt(target, &n)) {
      // The range is tested after the subtraction, so the field always fits its 16 signed bits.
      if (n >= 100000) {
        *flags |= 1u << 30;
        n -= 100000;
      }
      if (n < -32768 || n > 32767) {
        *why = "a target outside the instruction's field";
        return false;
      }
      *field = int32_t(n);
    } else {
      *why = "unknown target " + target;
      return false;
    }
    // Only globals and locals have a scope of their own; any other target keeps kind -1, so self.x
    // and other.x share one record later. Testing the field also covers the numeric spellings -5
    // and -7.
    if (*field == -5) *kind = -5;
    if (*field == -7) *kind = -7;
    return true;
  }

  bool Emit(const Line& line, std::string* error) {
    const std::string& m = line.mnemonic;
    const auto& ops = line.operands;
    if (m == ".locals" || m == ".arguments") {
      int64_t n = 0;
      // The upper limit keeps the cast to 16 bits below from losing anything.
      if (ops.size() != 1 || !ParseInt(ops[0], &n) || n < 0 || n > 65535)
        return Fail(error, line.number, m + " needs a count");
      (m == ".locals" ? out_->locals : out_->arguments) = uint16_t(n);
      return true;
    }
    if (m[0] == '.') return Fail(error, line.number, "unknown directive " + m);
    // One debug entry where each source line's code begins.
    if (out_->lines.empty() || out_->lines.back() != line.sourceOffset) {
      // The entries are flat pairs: the code offset, then the source offset. That is why back()
      // above is the source offset of the latest pair.
      out_->lines.push_back(Here());
      out_->lines.push_back(line.sourceOffset);
    }
    uint8_t opcode = 0;
    Opcode(m == "popenv.break" ? "popenv" : m, &opcode);
    const int t1 = line.types.size() > 0 ? line.types[0] : 0;
    const int t2 = line.types.size() > 1 ? line.types[1] : 0;
    // The opcode is in the top byte, the second type in bits 20 to 23 and the first in bits 16 to
    // 19. For example conv.i.v is 0x07, types 2 and 5, giving 0x07520000.
    uint32_t word = uint32_t(opcode) << 24 | uint32_t(t2 & 15) << 20 | uint32_t(t1 & 15) << 16;
    // Kept from before anything is written: branch distances are measured from the instruction's
    // own word, and variable and function uses are recorded there too.
    const uint32_t at = Here();
    auto need = [&](size_t n) {
      if (ops.size() == n) return true;
      *error = "line " + std::to_string(line.number) + ": " + m + " takes " + std::to_string(n) + " operand(s)";
      return false;
    };
    auto branch = [&](const std::string& label) {
      auto it = labels_.find(label);
      if (it == labels_.end()) return Fail(error, line.number, "unknown label " + label);
      // The distance is signed and in words, not bytes. A branch at 16 to a label at 4 gives (4 -
      // 16) / 4 = -3, stored in 23 bits as 0x7FFFFD.
      const int64_t words = (int64_t(it->second) - int64_t(at)) / 4;
      word = (word & 0xff800000u) | (uint32_t(words) & 0x7fffffu);
      Put32(word);
      return true;
    };
    // Takes a number, or "@label" for a label's byte offset from the start of the code, unlike the
    // relative word distance of a branch.
    auto number = [&](const std::string& s, int64_t* v) {
      if (ParseInt(s, v)) return true;
      // "@label": the label's code offset (the positions a try hook is given).
      if (s.size() > 1 && s[0] == '@') {
        auto it = labels_.find(s.substr(1));
        if (it != labels_.end()) {
          *v = int64_t(it->second);
          return true;
        }
      }
      *error = "line " + std::to_string(line.number) + ": not a number: " + s;
      return false;
    };
    int64_t a = 0, b = 0;
    std::string why;
    if (m == "push") {
      if (!need(1)) return false;
      const std::string& v = ops[0];
      switch (t1) {
        case 0: {
          Put32(word);
          const double d = std::strtod(v.c_str(), nullptr);
          uint64_t bits;
          // Copies the bit pattern; a conversion to an integer would change the value.
          std::memcpy(&bits, &d, 8);
          Put64(bits);
          return true;
        }
        case 1: {
          Put32(word);
          const float f = float(std::strtod(v.c_str(), nullptr));
          uint32_t bits;
          std::memcpy(&bits, &f, 4);
          Put32(bits);
          return true;
        }
        case 2:
        case 4:
          if (!number(v, &a)) return false;
          Put32(word);
          Put32(uint32_t(a));
          return true;
        case 3:
          if (!number(v, &a)) return false;
          Put32(word);
          Put64(uint64_t(a));
          return true;
        // The value sits in the word's low 16 bits with nothing behind it, which matches
        // InlineSize's 0 for this type.
        case 15:
          if (!number(v, &a)) return false;
          Put32((word & 0xffff0000u) | (uint32_t(a) & 0xffff));
          return true;
        case 6:
        case 7:
          if (v.empty() || v[0] != '"') return Fail(error, line.number, "push.s needs a quoted text");
          Put32(word);
          // Here() is already past the instruction word, so the recorded offset is that of the
          // operand. The zero written next holds the place until WriteAssembledCode puts the
          // string's index there.
          out_->strings.emplace_back(Here(), v.substr(1));
          Put32(0);
          return true;
        case 5: {
          int32_t field = 0, kind = -1;
          uint32_t flags = 0;
          std::string name;
          if (!Reference(v, &field, &flags, &name, &kind, &why)) return Fail(error, line.number, why);
          Put32((word & 0xffff0000u) | (uint32_t(field) & 0xffff));
          // Unlike a string, a variable use is recorded at the instruction word and not at the
          // operand, which carries the flags.
          out_->variables.push_back({name, kind, at});
          Put32(flags);
          return true;
        }
        default:
          return Fail(error, line.number, "push of that type");
      }
    }
    if (m == "pushloc" || m == "pushglb" || m == "pushbltn") {
      if (!need(1)) return false;
      Put32(word | 0x50000);
      // These forms take a bare name because the mnemonic itself fixes the scope: -7 local, -5
      // global, -1 for pushbltn.
      out_->variables.push_back({ops[0], m == "pushloc" ? -7 : m == "pushglb" ? -5 : -1, at});
      Put32(0);
      return true;
    }
    if (m == "pushv" || m == "popv") {
      if (!need(1) || !number(ops[0], &a)) return false;
      Put32((word & 0xffff0000u) | (uint32_t(a) & 0xffff));
      return true;
    }
    if (m == "pushi") {
      if (!need(1) || !number(ops[0], &a)) return false;
      // Any written types are replaced by type 2, and the value is cut to 16 bits: pushi.e -1
      // becomes 0x8402FFFF.
      Put32((word & 0xff000000u) | 0x20000 | (uint32_t(a) & 0xffff));
      return true;
    }
    if (m == "pop") {
      // The swap form changes opcode 0x45 to 0x05, clearing the inline-operand bit. pop.e 2 1
      // gives 0x050F0102, with the first operand in the lowest byte.
      if (t1 == 15) {
        if (!need(2) || !number(ops[0], &a) || !number(ops[1], &b)) return false;
        // The swap form carries no operand.
        Put32(((word & 0x00ffffffu) | 0x05000000u) | (uint32_t(b) & 0xff) << 8 | (uint32_t(a) & 0xff));
        return true;
      }
      if (!need(1)) return false;
      int32_t field = 0, kind = -1;
      uint32_t flags = 0;
      std::string name;
      if (!Reference(ops[0], &field, &flags, &name, &kind, &why)) return Fail(error, line.number, why);
      Put32((word & 0xffff0000u) | (uint32_t(field) & 0xffff));
      out_->variables.push_back({name, kind, at});
      Put32(flags);
      return true;
    }
    if (m == "dup") {
      if (ops.empty() || !number(ops[0], &a)) return Fail(error, line.number, "dup needs a count");
      const bool pick = ops.size() > 1 && ops[1] == "pick";
      // The count has 15 bits, as bit 15 marks the pick form: dup.v 0 pick gives 0x86058000.
      Put32((word & 0xffff0000u) | (uint32_t(a) & 0x7fff) | (pick ? 0x8000u : 0));
      return true;
    }
    if (m == "dupswap") {
      if (!need(2) || !number(ops[0], &a) || !number(ops[1], &b)) return false;
      // Bit 8 sets this form apart from a plain dup with a small count; each operand has 4 bits.
      // dupswap.v 4 5 gives 0x86050154.
      Put32((word & 0xffff0000u) | 0x100u | (uint32_t(b) & 15) << 4 | (uint32_t(a) & 15));
      return true;
    }
    if (m == "set") {
      static const std::map<std::string, uint32_t> kModes = {{"lt", 1}, {"le", 2}, {"eq", 3},
                                                             {"ne", 4}, {"ge", 5}, {"gt", 6}};
      if (!need(1)) return false;
      auto it = kModes.find(ops[0]);
      if (it != kModes.end()) a = it->second;
      else if (!number(ops[0], &a)) return false;
      // The comparison goes into bits 8 to 11, where ToOlderNumbering looks for it: set.d.v eq
      // gives 0x15500300.
      Put32(word | (uint32_t(a) & 15) << 8);
      return true;
    }
    if (m == "b" || m == "bt" || m == "bf" || m == "pushenv" || (m == "popenv")) {
      if (!need(1)) return false;
      return branch(ops[0]);
    }
    if (m == "popenv.break") {
      // A fixed word with no label and no distance, so it does not go through branch.
      Put32(0xBBF00000u);
      return true;
    }
    if (m == "call") {
      if (!need(2) || !number(ops[1], &a)) return false;
      // The operands are the function's name and the argument count: call.i f 2 gives 0xD9020002,
      // then a zero word and a use to be linked by name.
      Put32((word & 0xffff0000u) | 0x20000 | (uint32_t(a) & 0xffff));
      out_->functions.push_back({ops[0], 0, at});
      Put32(0);
      return true;
    }
    if (m == "callv") {
      if (!need(1) || !number(ops[0], &a)) return false;
      Put32((word & 0xffff0000u) | 0x50000 | (uint32_t(a) & 0xffff));
      return true;
    }
    if (m == "break") {
      // break (a breakpoint's word) or break N: -1 checks the array index on top of the stack.
      if (ops.size() > 1 || (ops.size() == 1 && !number(ops[0], &a))) return Fail(error, line.number, "break takes a field");
      // Without an operand a is still 0, giving 0xFFFF0000; break.e -1 gives 0xFFFFFFFF.
      Put32(0xFFFF0000u | (uint32_t(a) & 0xffff));
      return true;
    }
    // The rest: only types, perhaps a mode for the operators.
    uint32_t mode = 0;
    if (!ops.empty()) {
      if (!number(ops[0], &a)) return false;
      mode = uint32_t(a) & 0xff;
    }
    Put32(word | mode << 8);
    return true;
  }

  // Belongs to the caller and must outlive the Assembler.
  AssembledCode* out_;
  // Label name to byte offset in the code.
  std::map<std::string, uint32_t> labels_;
};

}  // namespace

// Clears *out first, and on failure leaves in it whatever was assembled up to the bad line. error
// may be null, as the message is collected in a local string.
bool Assemble(const std::string& name, const std::string& source, AssembledCode* out, std::string* error) {
  *out = AssembledCode{};
  std::string why;
  if (!Assembler(name, out).Run(source, &why)) {
    if (error) *error = why;
    return false;
  }
  return true;
}

namespace {

// The older form numbers the handlers differently (and has no short local, global and built-in
// pushes); the loader rewrites it to the current numbering.
bool ToOlderNumbering(std::vector<uint8_t>& code, std::string* why) {
  // Walks from instruction to instruction and rewrites words in place. Lengths do not change, so
  // branch distances and recorded use offsets stay valid.
  for (size_t at = 0; at + 4 <= code.size();) {
    uint32_t word = 0;
    std::memcpy(&word, code.data() + at, 4);
    // The top three bits are kept and the low five renumbered: mul 0x08 becomes 0x04, and bf 0xB8
    // becomes 0xB9. Low values 1 to 4, such as pushloc and pushi, have no counterpart and fail.
    const uint32_t op = word >> 24, low = op & 31;
    uint32_t old = 0;
    if (low == 0) old = 0;
    else if (low >= 5 && low <= 20) old = low - 4;
    else if (low == 21) old = 16 + ((word >> 8) & 0xff);
    else if (low >= 22 && low <= 29) old = low + 1;
    else if (low == 30 || low == 31) old = 31;  // popz is the older form's handler 31 below the break word
    else {
      *why = "instruction at " + std::to_string(at) + " has no older form";
      return false;
    }
    // For set the comparison has moved into the opcode, so its old byte is cleared: eq is 16 + 3 =
    // 19, opcode 0x13.
    if (low == 21) word &= 0xffff00ffu;
    word = (word & 0x00ffffffu) | ((op & 0xe0u) | old) << 24;
    std::memcpy(code.data() + at, &word, 4);
    // The inline operand must be stepped over, or its data would be rewritten as if it were an
    // instruction.
    at += 4 + ((op & 0x40) ? size_t(InlineSize(int((word >> 16) & 15))) : 0);
  }
  return true;
}

}  // namespace

// The entries are taken by value because renumbering and string indices change their bytecode.
// Renumbering comes first, so an instruction without an older form throws before anything reaches
// out.
void WriteAssembledCode(GameDataWriter& out, std::vector<AssembledCode> entries, bool newForm) {
  if (!newForm)
    for (AssembledCode& e : entries) {
      std::string why;
      if (!ToOlderNumbering(e.bytecode, &why)) throw std::invalid_argument("datapack: " + e.name + ": " + why);
    }
  for (AssembledCode& e : entries)
    for (const auto& [offset, text] : e.strings) {
      // Must happen before the bytecode is copied into the CodeEntry list below, or the written
      // code would keep the zeros.
      const uint32_t index = out.StringIndex(text);
      for (int i = 0; i < 4; ++i) e.bytecode[offset + size_t(i)] = uint8_t(index >> (8 * i));
    }
  std::vector<CodeEntry> code;
  for (const AssembledCode& e : entries) code.push_back(CodeEntry{e.name, e.bytecode, e.locals, e.arguments});
  // Gives the place of each entry's code, in the order of entries; adding a use's offset to it
  // locates the instruction.
  const std::vector<Label> at = WriteCode(out, code, newForm);

  // One VARI record per name and scope; slots counted per scope.
  Variables vari;
  vari.newForm = newForm;
  std::map<std::pair<std::string, int32_t>, size_t> records;
  int32_t slots[3] = {0, 0, 0};  // instance, global, local
  for (size_t i = 0; i < entries.size(); ++i)
    for (const AssembledCode::Use& use : entries[i].variables) {
      auto key = std::make_pair(use.name, use.kind);
      auto it = records.find(key);
      if (it == records.end()) {
        NameUse n;
        n.name = use.name;
        n.instanceKind = use.kind;
        int32_t& slot = slots[use.kind == -5 ? 1 : use.kind == -7 ? 2 : 0];
        // Numbers run from 0 in order of first use, separately for each scope. With self.a,
        // global.b and self.c the ids are 0, 0 and 1.
        n.variableId = slot++;
        it = records.emplace(key, vari.names.size()).first;
        vari.names.push_back(n);
      }
      vari.names[it->second].occurrences.push_back(Label{at[i].chunk, at[i].position + use.offset});
    }
  vari.instances = slots[0];
  vari.globals = slots[1];
  vari.locals = slots[2];
  WriteVariables(out, vari);

  Functions func;
  func.newForm = newForm;
  // Functions have no scope, so the name alone is the key and calls from all entries share one
  // record.
  std::map<std::string, size_t> named;
  for (size_t i = 0; i < entries.size(); ++i)
    for (const AssembledCode::Use& use : entries[i].functions) {
      auto it = named.find(use.name);
      if (it == named.end()) {
        NameUse n;
        n.name = use.name;
        it = named.emplace(use.name, func.names.size()).first;
        func.names.push_back(n);
      }
      func.names[it->second].occurrences.push_back(Label{at[i].chunk, at[i].position + use.offset});
    }
  WriteFunctions(out, func);
}

std::vector<uint8_t> BuildAssembledDebugInfo(const std::vector<AssembledCode>& entries) {
  // DBGI and SCPT: per code id an offset; the records follow in an XTRA chunk: for SCPT a word that
  // points at the source text, for DBGI {count, words}.
  const uint32_t n = uint32_t(entries.size());
  // Every offset below rests on this total matching the tables' real size. For one entry it is 8 +
  // 24 + 4 * 5 = 52, so the XTRA body starts at 60.
  const uint32_t tablesEnd = 8 + 3 * 8 + 4 * (3 + 2 * n);  // FORM + three tables with counts
  std::vector<uint8_t> extra;
  auto put = [](std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  const uint32_t extraBody = tablesEnd + 8;
  std::vector<uint32_t> scpt, dbgi;
  for (const AssembledCode& e : entries) {
    const uint32_t record = extraBody + uint32_t(extra.size());
    scpt.push_back(record);
    // The word points just past itself: a record at 60 holds 64, where the text begins.
    put(extra, record + 4);
    extra.insert(extra.end(), e.source.begin(), e.source.end());
    // The closing zero ends the text, and the padding keeps the next record on a 4-byte boundary.
    // The 5 bytes of "ret" with CR LF end at 4 + 5 + 1 = 10, padded to 12.
    extra.push_back(0);
    while (extra.size() % 4) extra.push_back(0);
    dbgi.push_back(extraBody + uint32_t(extra.size()));
    // Counts words, not pairs, so it is twice the number of line entries.
    put(extra, uint32_t(e.lines.size()));
    for (uint32_t w : e.lines) put(extra, w);
  }
  std::vector<uint8_t> image = BuildDebugInfo(DebugInfo{dbgi, scpt, {}});
  image.insert(image.end(), {'X', 'T', 'R', 'A'});
  put(image, uint32_t(extra.size()));
  image.insert(image.end(), extra.begin(), extra.end());
  // XTRA was appended after the tables were built, so the FORM size in bytes 4 to 7 is written
  // anew; it leaves out the 8-byte header.
  const uint32_t size = uint32_t(image.size() - 8);
  for (int i = 0; i < 4; ++i) image[4 + size_t(i)] = uint8_t(size >> (8 * i));
  return image;
}

}  // namespace datapack
