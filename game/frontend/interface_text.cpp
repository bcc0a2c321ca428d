// Button captions in the interface language held in the global lng ("en" or "ru").
#include <cstring>

#include "game/foundation/game_support.h"

namespace {

struct Caption {
  const char* key;
  const char* english;
  const char* russian;
};

// UTF-8 texts; "play" captions the back button.
constexpr Caption kCaptions[] = {
    {"play", "back", "назад"},
    {"menu", "menu", "меню"},
    {"quit", "quit", "выход"},
    {"start", "start", "играть"},
    {"avail", "availible", "доступны"},
    {"fire", "fire", "выгнать"},
    {"hire", "hire", "нанять"},
    {"armor", "armor", "броня"},
    {"item", "item", "оборудование"},
    {"helmet", "helmet", "шлем"},
    {"main", "main", "основной"},
    {"secondary", "second", "дополнительный"},
    {"cl_mil", "military", "военный"},
    {"cl_med", "medic", "медик"},
    {"cl_eng", "engineer", "инженер"},
};

bool TextIs(const Value& value, const char* text) {
  const char* held = Value_GetStringText(&value);
  return held && std::strcmp(held, text) == 0;
}

}  // namespace

// A key that is not in the table comes back unchanged; a known key in a language other than the
// two gives no result.
GAME_SCRIPT(ft) {
  const GameValue key = Argument(argc, args, 0);
  trace.Line(1);
  for (const Caption& caption : kCaptions) {
    if (!TextIs(*key, caption.key)) continue;
    trace.Line(2);
    const Value& language = *Global(var::lng);
    if (TextIs(language, "en")) {
      Value_SetString(&result, caption.english);
    } else if (TextIs(language, "ru")) {
      Value_SetString(&result, caption.russian);
    }
    return result;
  }
  trace.Line(3);
  result.Assign(&*key);
  return result;
}
