// The draw-call log as readable lines, for tests that compare what an instance drew, call by call,
// with what the layout says: each call as its function and arguments, texts with the text state
// they were drawn in, and the draw alpha where it matters.
#pragma once

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "tests/game/draw_log.h"

namespace game_test {

// A number or a text argument.
struct Arg : std::variant<double, std::string> {
  Arg(double v) : variant(v) {}
  Arg(int v) : variant(double(v)) {}
  Arg(const std::string& v) : variant(v) {}
  Arg(const char* v) : variant(std::string(v)) {}
};

inline std::string NumberText(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.10g", v);
  return buffer;
}

// "function(arg, ...)" with texts quoted, then the suffix.
inline std::string Describe(const std::string& function, const std::vector<Arg>& args, const std::string& suffix = "") {
  std::string out = function + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    out += std::holds_alternative<double>(args[i]) ? NumberText(std::get<double>(args[i]))
                                                   : '"' + std::get<std::string>(args[i]) + '"';
  }
  return out + ")" + suffix;
}
// The text state a text is drawn in, as Drawn writes it.
inline std::string TextState(int font, int halign, int valign, double colour) {
  return " font " + std::to_string(font) + " align " + std::to_string(halign) + " " + std::to_string(valign) + " colour " +
         NumberText(colour);
}
inline std::string AlphaState(double alpha) { return " alpha " + NumberText(alpha); }

// The calls of one instance, in order; texts with their state, and every call with the draw
// alpha when asked.
inline std::vector<std::string> Drawn(const DrawLog& log, const CInstance* by, bool alpha = false) {
  std::vector<std::string> drawn;
  for (const DrawCall& c : log.Of(by)) {
    std::vector<Arg> args;
    for (size_t i = 0; i < c.args.size(); ++i) {
      if (c.args[i]->Is(ValueKind::String))
        args.push_back(c.Text(i));
      else
        args.push_back(c.Number(i));
    }
    std::string state;
    if (c.function.rfind("draw_text", 0) == 0) state = TextState(c.font, c.halign, c.valign, c.colour);
    if (alpha) state += AlphaState(c.alpha);
    drawn.push_back(Describe(c.function, args, state));
  }
  return drawn;
}

}  // namespace game_test
