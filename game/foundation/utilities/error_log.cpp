// Diagnostics: lines appended to "errors.log" in the save area, each stamped with the local time,
// and one-line result reports on the debug console ("[SUCCESS]", "[FAILED]", "[WARNING]").
#include <cmath>

#include "engine/core/value_operators.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(file_text_open_append);
GAME_BUILTIN(file_text_write_string);
GAME_BUILTIN(file_text_writeln);
GAME_BUILTIN(file_text_close);
GAME_BUILTIN(date_current_datetime);
GAME_BUILTIN(date_time_string);
GAME_BUILTIN(date_datetime_string);
GAME_BUILTIN(show_debug_message);

// a + b as the script's + makes it: texts join; a number added to a text is the runtime's error.
GameValue Join(const GameValue& a, const GameValue& b) {
  GameValue joined;
  Value_Add(&*joined, &*a, &*b);
  return joined;
}

// "[" + stamp + "]" + rest, the stamp from the current moment through a date built-in.
void StampedLine(CInstance* self, CInstance* other, const FunctionReference& format, const GameValue& rest) {
  const GameValue now = CallBuiltin(self, other, builtin_date_current_datetime);
  const GameValue stamp = CallBuiltin(self, other, format, {now});
  CallScript(self, other, res::error_write_log, {Join(Join("[", stamp), rest)});
}

}  // namespace

// Opened for every line and closed at once; the engine stores the line break as "\r\n".
GAME_SCRIPT(error_write_log) {
  const GameValue text = Argument(argc, args, 0);
  trace.Line(1);
  const GameValue file = CallBuiltin(self, other, builtin_file_text_open_append, {"errors.log"});
  trace.Line(2);
  CallBuiltin(self, other, builtin_file_text_write_string, {file, text});
  CallBuiltin(self, other, builtin_file_text_writeln, {file});
  CallBuiltin(self, other, builtin_file_text_close, {file});
  return result;
}

GAME_SCRIPT(error) {
  trace.Line(1);
  StampedLine(self, other, builtin_date_time_string, Join("] ", Argument(argc, args, 0)));
  return result;
}

GAME_SCRIPT(error_initialize) {
  trace.Line(1);
  StampedLine(self, other, builtin_date_datetime_string, "] Game started");
  return result;
}

// The tag by the code truncated toward zero; the code itself is given back unchanged.
GAME_SCRIPT(log_result) {
  const GameValue code = Argument(argc, args, 0);
  const GameValue details = Argument(argc, args, 2);
  trace.Line(1);
  const double whole = std::trunc(Value_ToReal(&*code));
  const char* tag = whole == 1 ? "[SUCCESS]" : whole == 0 ? "[FAILED]" : "[WARNING]";
  trace.Line(2);
  GameValue line = Join(Join(tag, " "), Argument(argc, args, 1));
  trace.Line(3);
  if (Compare(details, GameValue("")) != 0) line = Join(Join(line, " > "), details);
  trace.Line(4);
  CallBuiltin(self, other, builtin_show_debug_message, {line});
  result.Assign(&*code);
  return result;
}
