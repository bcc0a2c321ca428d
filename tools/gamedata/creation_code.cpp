// Instance creation code: parsing the manifest's routines and writing them out as C++.
#include "tools/gamedata/creation_code.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "tools/gamedata/emit.h"

namespace gamedata {

namespace {

// What creation code may set on its instance besides the game's own variables.
constexpr const char* kSettableBuiltins[] = {"sprite_index", "image_index",  "image_speed",
                                             "image_alpha",  "image_xscale", "image_yscale"};

// One lexical unit of a statement. A default Token is End, which Next returns once the text is
// used up. text holds a name, a number's spelling, a text's contents without its quotes, or a
// single symbol character, and number is set only for Number.
struct Token {
  enum class Kind { Name, Number, Text, Symbol, End };
  Kind kind = Kind::End;
  std::string text;
  double number = 0;
};

// Reads one statement's tokens; every refusal names the statement's line.
class Statement {
 public:
  // Keeps references to the statement text and its Where rather than copies, so both must outlive
  // the Statement; ParseStatement builds it from its own arguments for exactly that span.
  Statement(const std::string& text, const Where& where) : text_(text), where_(where) {}

  // [[noreturn]] lets a parser end with Fail instead of a return, as ParsePosition and ParseValue
  // do; the thrown ManifestError carries the statement's file and line.
  [[noreturn]] void Fail(const std::string& message) const { throw ManifestError(where_, message); }

  // Skips leading whitespace, then classifies by the first character as a name, number, text or
  // else a one-character symbol; it advances pos_, which Peek restores afterwards.
  Token Next() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    Token t;
    if (pos_ >= text_.size()) return t;
    const char c = text_[pos_];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      const size_t start = pos_;
      while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) ++pos_;
      t.kind = Token::Kind::Name;
      t.text = text_.substr(start, pos_ - start);
      return t;
    }
    const auto digitAt = [&](size_t at) { return at < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at])); };
    // A number starts with a digit, a point before a digit, or a minus before either, so "-3" and
    // "-.5" are numbers while a lone "-" or "-x" falls through to a symbol.
    if (digitAt(pos_) || (c == '.' && digitAt(pos_ + 1)) ||
        (c == '-' && (digitAt(pos_ + 1) || (pos_ + 1 < text_.size() && text_[pos_ + 1] == '.' && digitAt(pos_ + 2))))) {
      const size_t start = pos_;
      if (c == '-') ++pos_;
      bool digits = false, point = false;
      // Only the first point is taken; a second one ends the number, so "1.2.3" reads as 1.2
      // followed by another number ".3", which the caller then refuses.
      while (pos_ < text_.size()) {
        const char d = text_[pos_];
        if (std::isdigit(static_cast<unsigned char>(d))) {
          digits = true;
        } else if (d == '.' && !point) {
          point = true;
        } else {
          break;
        }
        ++pos_;
      }
      t.text = text_.substr(start, pos_ - start);
      // A letter or underscore right after the digits is refused rather than split off, so "3px"
      // and exponent forms such as "1e5" fail as bad numbers.
      if (!digits || (pos_ < text_.size() && (std::isalpha(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')))
        Fail("bad number \"" + t.text + "\"");
      t.kind = Token::Kind::Number;
      // The text has been checked to be an optional minus, digits and at most one point, all of
      // which strtod reads.
      t.number = std::strtod(t.text.c_str(), nullptr);
      return t;
    }
    // A text runs to the next quote with no escape handling, so it can never hold a quote; a
    // backslash is kept here and refused in ParseValue.
    if (c == '"') {
      const size_t end = text_.find('"', pos_ + 1);
      if (end == std::string::npos) Fail("a text without its closing quote");
      t.kind = Token::Kind::Text;
      t.text = text_.substr(pos_ + 1, end - pos_ - 1);
      pos_ = end + 1;
      return t;
    }
    // Any other character, including "=", "(", "," and ")", is one symbol on its own; "==" comes
    // back as two "=" symbols.
    t.kind = Token::Kind::Symbol;
    t.text = std::string(1, c);
    ++pos_;
    return t;
  }

  // Next can throw on a bad number or an unclosed text, so a Peek can fail before anything is
  // consumed.
  Token Peek() {
    const size_t saved = pos_;
    Token t = Next();
    pos_ = saved;
    return t;
  }

  void Expect(const char* symbol) {
    const Token t = Next();
    if (t.kind != Token::Kind::Symbol || t.text != symbol)
      Fail(std::string("expected \"") + symbol + "\"" + (t.kind == Token::Kind::End ? " at the end" : " before \"" + t.text + "\""));
  }

 private:
  const std::string& text_;
  const Where& where_;
  size_t pos_ = 0;
};

bool IsVariable(const Manifest& m, const std::string& name) {
  return std::find(m.variables.begin(), m.variables.end(), name) != m.variables.end();
}

bool IsScript(const Manifest& m, const std::string& name) {
  return std::any_of(m.scripts.begin(), m.scripts.end(), [&](const Script& s) { return s.name == name; });
}

bool IsObject(const Manifest& m, const std::string& name) {
  // Unnamed object slots never match, so only a present object of the game is accepted.
  return std::any_of(m.objects.begin(), m.objects.end(), [&](const Object& o) { return !o.name.empty() && o.name == name; });
}

// Where instance_create puts its instance: a number, or the creating instance's own x or y.
CodeValue ParsePosition(Statement& s) {
  const Token t = s.Next();
  CodeValue v;
  if (t.kind == Token::Kind::Number) {
    v.number = t.number;
    return v;
  }
  // Only the bare names x and y are accepted here; resources, texts and irandom_range are refused,
  // and SelfPosition keeps "x" or "y" in text for ValueSource to name the built-in.
  if (t.kind == Token::Kind::Name && (t.text == "x" || t.text == "y")) {
    v.kind = CodeValue::Kind::SelfPosition;
    v.text = t.text;
    return v;
  }
  s.Fail("instance_create takes a number or the instance's own x or y for a position, not \"" + t.text + "\"");
}

// Reads one value; irandom_range's bounds are parsed by recursion, so they may themselves be
// irandom_range calls. A CodeValue starts as Number, so the number case only sets the value.
CodeValue ParseValue(Statement& s, const Manifest& m) {
  const Token t = s.Next();
  CodeValue v;
  switch (t.kind) {
    case Token::Kind::Number:
      v.number = t.number;
      return v;
    case Token::Kind::Text:
      // Refusing backslashes means a text is written out exactly as typed, with Quoted escaping it
      // in the output.
      if (t.text.find('\\') != std::string::npos) s.Fail("texts in creation code take no escapes");
      v.kind = CodeValue::Kind::Text;
      v.text = t.text;
      return v;
    case Token::Kind::Name:
      if (t.text == "irandom_range") {
        v.kind = CodeValue::Kind::RandomRange;
        s.Expect("(");
        v.range.push_back(ParseValue(s, m));
        s.Expect(",");
        v.range.push_back(ParseValue(s, m));
        s.Expect(")");
        return v;
      }
      // Any other name must be a resource of the game; its index is resolved in the generated code
      // through res::.
      if (!m.resourceNames.count(t.text)) s.Fail("\"" + t.text + "\" is no resource of the game; a value is a number, a text, a resource or irandom_range");
      v.kind = CodeValue::Kind::Resource;
      v.text = t.text;
      return v;
    default:
      s.Fail(t.kind == Token::Kind::End ? "a value is missing" : "\"" + t.text + "\" is not a value");
  }
}

// The branches are tried in order: "global." first, then an assignment, then instance_create
// before a general call so it is never looked up as a script. line is the statement's number
// within the routine, not its line in the manifest.
CodeStatement ParseStatement(const std::string& text, int line, const Where& where, const Manifest& m) {
  Statement s(text, where);
  CodeStatement st;
  st.line = line;
  const Token first = s.Next();
  if (first.kind != Token::Kind::Name) s.Fail("a statement begins with a name: \"" + text + "\"");
  if (first.text == "global" && s.Peek().text == ".") {
    s.Next();
    const Token name = s.Next();
    if (name.kind != Token::Kind::Name) s.Fail("global. is followed by a variable's name");
    if (!IsVariable(m, name.text)) s.Fail("global \"" + name.text + "\" is not among the game's variables");
    st.kind = CodeStatement::Kind::SetGlobal;
    st.name = name.text;
    s.Expect("=");
    st.values.push_back(ParseValue(s, m));
  } else if (s.Peek().text == "=") {
    s.Next();
    st.name = first.text;
    // A game variable wins over a built-in of the same name, since IsVariable is checked first.
    if (IsVariable(m, first.text)) {
      st.kind = CodeStatement::Kind::SetVariable;
    } else if (IsSettableBuiltin(first.text)) {
      st.kind = CodeStatement::Kind::SetBuiltin;
    } else {
      s.Fail("\"" + first.text + "\" is neither a game variable nor a built-in variable creation code may set");
    }
    st.values.push_back(ParseValue(s, m));
  } else if (first.text == "instance_create" && s.Peek().text == "(") {
    s.Next();
    st.kind = CodeStatement::Kind::CreateInstance;
    st.values.push_back(ParsePosition(s));
    s.Expect(",");
    st.values.push_back(ParsePosition(s));
    s.Expect(",");
    const Token object = s.Next();
    if (object.kind != Token::Kind::Name || !IsObject(m, object.text))
      s.Fail("instance_create makes an instance of one of the game's objects, and \"" + object.text + "\" is none");
    st.name = object.text;
    s.Expect(")");
  } else if (s.Peek().text == "(") {
    s.Next();
    if (!IsScript(m, first.text)) s.Fail("\"" + first.text + "\" is not a script of the game");
    st.kind = CodeStatement::Kind::CallScript;
    st.name = first.text;
    // An empty argument list is allowed: "s()" takes this branch and adds no values.
    if (s.Peek().text == ")") {
      s.Next();
    } else {
      for (;;) {
        st.values.push_back(ParseValue(s, m));
        const Token t = s.Next();
        if (t.kind == Token::Kind::Symbol && t.text == ")") break;
        if (t.kind != Token::Kind::Symbol || t.text != ",") s.Fail("expected \",\" or \")\" in the call of " + first.text);
      }
    }
    // The count is checked only after the whole list is parsed, so a 17th argument is reported
    // here rather than where it appears.
    if (st.values.size() > 16) s.Fail("a script takes at most 16 arguments");
  } else {
    s.Fail("only assignments and script calls are allowed: \"" + text + "\"");
  }
  // Every branch must consume the whole statement: "a = 1 2" fails here on "2".
  const Token rest = s.Next();
  if (rest.kind != Token::Kind::End) s.Fail("unexpected \"" + rest.text + "\" after the statement");
  return st;
}

// A C++ double literal that reads back as the same number.
std::string Number(double v) {
  // "%.17g" gives enough digits for the double to read back exactly; a result without a point,
  // exponent or "n" gets ".0" so it stays a double literal: 3 prints as "3" and becomes "3.0",
  // while 0.1 prints as "0.10000000000000001" and is kept.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  std::string s = buffer;
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  // Only quotes and backslashes are escaped; every other character is copied unchanged.
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Builds the C++ expression for one value: numbers and texts become GameValue constants, a
// resource becomes its res:: index as a double, x or y reads the instance's built-in, and
// irandom_range calls the built-in at run time with both bounds built the same way. The builtin_
// names it uses are declared by RoomCodeSource's first pass.
std::string ValueSource(const CodeValue& v) {
  switch (v.kind) {
    case CodeValue::Kind::Number:
      return "GameValue(" + Number(v.number) + ")";
    case CodeValue::Kind::Text:
      return "GameValue(" + Quoted(v.text) + ")";
    case CodeValue::Kind::Resource:
      return "GameValue(double(res::" + v.text + "))";
    case CodeValue::Kind::RandomRange:
      return "CallBuiltin(self, other, builtin_irandom_range, {" + ValueSource(v.range[0]) + ", " + ValueSource(v.range[1]) + "})";
    case CodeValue::Kind::SelfPosition:
      return "GetBuiltin(self, builtin_" + v.text + ")";
  }
  // Reached only for a kind outside the switch.
  return {};
}

}  // namespace

bool IsSettableBuiltin(const std::string& name) {
  // Case-sensitive, whole-name match against the six kSettableBuiltins.
  return std::any_of(std::begin(kSettableBuiltins), std::end(kSettableBuiltins), [&](const char* b) { return name == b; });
}

// Splits the text into physical lines, then each line at semicolons outside texts, and parses
// every non-blank piece. Example: "a = 1; b = 2\nc = 3" gives statements 1, 2 and 3, the first two
// reported at where.line and the third at where.line + 1.
std::vector<CodeStatement> ParseCreationCode(const std::string& text, const Where& where, const Manifest& m) {
  std::vector<CodeStatement> out;
  int line = 0;
  size_t start = 0;
  // "<=" also visits the piece after a final newline, which is empty and skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++line;
    const std::string lineText = text.substr(start, end - start);
    const Where at{where.file, where.line + line - 1};
    size_t from = 0;
    // "<=" makes the text after the last ";" a piece too; "a = 1;" leaves an empty piece, which is
    // skipped.
    while (from <= lineText.size()) {
      // A ";" inside a text does not end the statement.
      size_t cut = from;
      bool quoted = false;
      while (cut < lineText.size() && (quoted || lineText[cut] != ';')) {
        // Each quote toggles quoted, so a ";" between a pair of quotes stays in the piece.
        if (lineText[cut] == '"') quoted = !quoted;
        ++cut;
      }
      const std::string piece = lineText.substr(from, cut - from);
      // Pieces of only spaces, tabs and carriage returns are skipped, which also drops the "\r" of
      // a CRLF line.
      if (piece.find_first_not_of(" \t\r") != std::string::npos)
        out.push_back(ParseStatement(piece, int(out.size()) + 1, at, m));
      from = cut + 1;
    }
    start = end + 1;
  }
  // Code made only of blanks and semicolons parses to nothing and is refused here.
  if (out.empty()) throw ManifestError(where, "empty creation code");
  return out;
}

// Parses every non-empty routine, room by room and instance by instance, and discards the result;
// the first ManifestError thrown propagates unchanged.
void CheckCreationCode(const Manifest& m) {
  for (const Room& r : m.rooms)
    for (const Instance& i : r.instances)
      if (!i.code.empty()) ParseCreationCode(i.code, i.codeWhere, m);
}

// Counts with the same !i.code.empty() test and room and instance order that CodeTable and
// BuildImage use, so the three agree on how many code ids instance creation code takes.
int CountInstanceCode(const Manifest& m) {
  int count = 0;
  for (const Room& r : m.rooms)
    for (const Instance& i : r.instances) count += !i.code.empty();
  return count;
}

// Works in two passes over CodeTable: the first parses every routine to find which built-ins the
// generated code will name and declares only those, the second parses again and writes one
// function per instance, whose handler name and kTrace_ constant come from the same table entry.
std::string RoomCodeSource(const Manifest& m) {
  std::ostringstream s;
  s << "// Generated by tools/gamedata from game/data/*.yaml: edit the manifest, not this file.\n"
    << "// The placed instances' creation code, one function per routine, run with the instance as self\n"
    << "// and other right after its Create event.\n"
    << "#include \"game/foundation/game_support.h\"\n\n";
  const std::vector<CodeEntry> table = CodeTable(m);
  bool random = false, builtins = false, create = false, selfX = false, selfY = false;
  for (const CodeEntry& e : table)
    if (e.instance)
      for (const CodeStatement& st : ParseCreationCode(e.instance->code, e.instance->codeWhere, m)) {
        // Top-level values suffice: a nested irandom_range only sits inside another one, which
        // sets random, and x or y appear only as instance_create positions.
        builtins |= st.kind == CodeStatement::Kind::SetBuiltin;
        create |= st.kind == CodeStatement::Kind::CreateInstance;
        for (const CodeValue& v : st.values) {
          random |= v.kind == CodeValue::Kind::RandomRange;
          selfX |= v.kind == CodeValue::Kind::SelfPosition && v.text == "x";
          selfY |= v.kind == CodeValue::Kind::SelfPosition && v.text == "y";
        }
      }
  s << "namespace {\n\n";
  if (random) s << "GAME_BUILTIN(irandom_range);\n";
  if (create) s << "GAME_BUILTIN(instance_create);\n";
  // One SetBuiltin of any name declares all six settable built-ins, not just the ones assigned.
  if (builtins)
    for (const char* b : kSettableBuiltins) s << "GAME_BUILTIN_VAR(" << b << ");\n";
  if (selfX) s << "GAME_BUILTIN_VAR(x);\n";
  if (selfY) s << "GAME_BUILTIN_VAR(y);\n";
  s << "\n}  // namespace\n";
  for (const CodeEntry& e : table) {
    // Entries for scripts, object events and room creation carry no instance; their handlers are
    // written elsewhere.
    if (!e.instance) continue;
    const Instance& i = *e.instance;
    s << "\n// " << i.codeWhere.Text() << ": instance " << i.id << " (" << i.object << ")\n"
      << "void " << e.handler << "(CInstance* self, [[maybe_unused]] CInstance* other) {\n"
      << "  StackTraceScope trace(kTrace_" << e.handler << ");\n";
    for (const CodeStatement& st : ParseCreationCode(i.code, i.codeWhere, m)) {
      // trace.Line receives the statement's number in the routine, so a trace points to the n-th
      // statement rather than a manifest line.
      s << "  trace.Line(" << st.line << ");\n";
      switch (st.kind) {
        case CodeStatement::Kind::SetVariable:
          // VariableIdentifier gives the same keyword-safe name that game_vars.h declares, e.g. a
          // variable "class" becomes var::class_.
          s << "  Slot(self, var::" << VariableIdentifier(st.name) << ") = " << ValueSource(st.values[0]) << ";\n";
          break;
        case CodeStatement::Kind::SetGlobal:
          s << "  Global(var::" << VariableIdentifier(st.name) << ") = " << ValueSource(st.values[0]) << ";\n";
          break;
        case CodeStatement::Kind::SetBuiltin:
          s << "  SetBuiltin(self, builtin_" << st.name << ", " << ValueSource(st.values[0]) << ");\n";
          break;
        case CodeStatement::Kind::CallScript: {
          // res:: gives the script's index; the values become the argument list in call order.
          s << "  CallScript(self, other, res::" << st.name << ", {";
          for (size_t a = 0; a < st.values.size(); ++a) s << (a ? ", " : "") << ValueSource(st.values[a]);
          s << "});\n";
          break;
        }
        case CodeStatement::Kind::CreateInstance:
          // The new instance's id is not kept: creation code only places it.
          s << "  CallBuiltin(self, other, builtin_instance_create, {" << ValueSource(st.values[0]) << ", "
            << ValueSource(st.values[1]) << ", GameValue(double(res::" << st.name << "))});\n";
          break;
      }
    }
    s << "}\n";
  }
  return s.str();
}

}  // namespace gamedata
