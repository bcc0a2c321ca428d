// The cards between two rooms of the campaign: a picture, a chapter caption, a place or verdict
// and a short story, fading in from black; a click anywhere fades the card out and continues. In
// r_transition the card leads on to the room asked for; in r_ending the cards are the three
// verdicts (escape, cure, truth) by the objectives reached, then the game-over room. The demo card
// is the same card without its noise timer, ending sequence or junkyard caption.
#include <cmath>
#include <string>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(irandom);
GAME_BUILTIN(audio_is_playing);
GAME_BUILTIN(room_goto);
GAME_BUILTIN(event_user);
GAME_BUILTIN(median);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_sprite_stretched);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(draw_text_ext);
GAME_BUILTIN(draw_rectangle_colour);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(alarm);

constexpr double kTolerance = 1e-10;
constexpr double kWhite = 16777215, kDarkRed = 128, kSilver = 12632256, kBlack = 0;
constexpr double kFadeStep = 0.05;
constexpr int kNoiseFrames = 4;  // irandom's bound: frames 0 to 4
constexpr int kKinds = 17, kDemoKinds = 16;

// One card: its chapter (nullptr: "DAY " and the days left), its name and its story.
struct Caption {
  const char *chapter, *name, *story;
};
const Caption kCaptions[kKinds] = {
    {"CHAPTER 01", "TUTORIAL",
     "Nobody knows what happened. The city is in chaos. The streets belong to the rotters now, and the few who are "
     "still alive must find each other before the night falls."},
    {"CHAPTER 02", "THE HIDEOUT",
     "The survivors managed to find an open door in a quiet street and slipped inside before the rotters could follow. "
     "This building not only provided shelter but also a workshop, so they decided to establish a base."},
    {nullptr, "HOSPITAL",
     "The hospital can provide antibiotic supply for the whole team, if anyone gets out alive. Its halls were the "
     "first to fill with the infected."},
    {nullptr, "POLICE STATION",
     "The Police Station can be a good place to find some firepower. The officers did not leave willingly, and some "
     "of them are still inside."},
    {nullptr, "REPAIR SHOP",
     "Repair shop can provide some good supply of materials. Spare parts, tools and scrap metal are worth the noise "
     "it takes to collect them."},
    {nullptr, "CHEMICAL PLANT", "Genova Chemical Plant is a dangerous place to be without a hazard suit"},
    {nullptr, "SHELTER",
     "The survivors managed to find an open door and got off the street just in time. Luck was on their side, this "
     "building not only provided shelter but also a workshop."},
    {nullptr, "TEC LAB", "The Tec Lab is the only place in the city with advance equipment for R&D"},
    {nullptr, "OBJECTIVE", "Will we be lucky?"},
    {"BRAINSSSSSSSS", "YOU DIED", "Your survivor team is now a member's of the undead. Beware..."},
    {"THE NUKE", "ESCAPE",
     "You managed to fix the car and escape the city before the bombs drop. The question is now whether the world "
     "outside is any safer than the city you left behind."},
    {"THE NUKE", "YOU DID NOT ESCAPED", "The nuclear device was detonated above the city, you were caught in the blast."},
    {"THE CURE", "CURE WAS FOUND",
     "Infection spread over the irradiated area, but the cure you found stopped it at the edge of the city. Those "
     "who were bitten can be saved."},
    {"THE CURE", "NO CURE WAS FOUND",
     "The nuclear device vaporized the rotters but the virus lived on. Without a cure it spread beyond the city, "
     "one bite at a time."},
    {"THE TRUTH", "THE TRUTH WAS EXPOSED",
     "With the evidence provided the authorities were able to identify the cause of the infection and to bring "
     "those responsible to justice."},
    {"THE TRUTH", "THE TRUTH IS A MYSTERY",
     "Nobody knows what caused the infection. The evidence burned with the city, and the question will never be "
     "answered."},
    {nullptr, "JUNKYARD", "Here is were cars come to die..."}};

// The demo's escape story runs on after a comma where the full card starts a new sentence.
std::string DemoStory(int kind) {
  std::string story = kCaptions[kind].story;
  const std::string full = "drop. The question", demo = "drop, the question";
  if (kind == 10) story.replace(story.find(full), full.size(), demo);
  return story;
}

// The verdict sounds, kinds 9 to 15.
constexpr int kVerdictSounds[] = {res::snd_ending_died,    res::snd_ending_escape,      res::snd_ending_no_escape,
                                  res::snd_ending_vaccine, res::snd_ending_no_vaccine, res::snd_ending_truth,
                                  res::snd_ending_no_truth};
constexpr int kFirstVerdict = 9;

double Here(CInstance* self, const VariableReference& v) { return Number(GetBuiltin(self, v)); }

void SetAlarm(CInstance* self, double steps) {
  Value v = Value::MakeReal(steps);
  Variable_SetValue(self, builtin_alarm.id, 0, &v);
}

bool InTransitionRoom(CInstance* self) { return Here(self, builtin_room) == res::r_transition; }

// The kind as a whole number, -1 for anything the cards have no entry for.
int Kind(CInstance* self, int kinds) {
  const GameValue type = GameValue::CopyOf(*Slot(self, var::type));
  const double t = std::trunc(Number(type));
  return HoldsNumber(type) && t >= 0 && t < kinds ? int(t) : -1;
}

// The captions of the card's kind; a kind without an entry shows none.
void FillCaptions(CInstance* self, int kinds) {
  const int kind = Kind(self, kinds);
  if (kind < 0) {
    Slot(self, var::text_chapter) = "";
    Slot(self, var::text_name) = "";
    Slot(self, var::text_descr) = "";
    return;
  }
  const Caption& c = kCaptions[kind];
  Slot(self, var::text_chapter) = c.chapter ? GameValue(c.chapter) : GameValue(("DAY " + String(*Global(var::day))).c_str());
  Slot(self, var::text_name) = c.name;
  const std::string story = kinds == kDemoKinds ? DemoStory(kind) : std::string(c.story);
  Slot(self, var::text_descr) = ("\"" + story + "\"").c_str();
}

// The card, its noise overlay, its texts, then the black cover and the fade; at full black after a
// click the card continues.
void DrawCard(CInstance* self, CInstance* other, const GameValue& noiseFrame) {
  const double x = Here(self, builtin_x), y = Here(self, builtin_y);
  // A kind that is no number (a card entered without one) shows the first picture.
  const double t = Number(*Slot(self, var::type));
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  CallBuiltin(self, other, builtin_draw_sprite, {res::spr_transition_image, t, x, y - 117});
  if (t >= 2 - kTolerance && t <= 15 + kTolerance && std::fabs(t - 10) > kTolerance && std::fabs(t - 11) > kTolerance) {
    CallBuiltin(self, other, builtin_draw_set_alpha, {0.1});
    CallBuiltin(self, other, builtin_draw_sprite_stretched, {res::spr_old_effect, noiseFrame, x - 121, y - 169, 204, 145});
    CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  }
  CallBuiltin(self, other, builtin_draw_set_halign, {0});
  CallBuiltin(self, other, builtin_draw_set_valign, {0});
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_avenger_26});
  CallBuiltin(self, other, builtin_draw_set_colour, {kDarkRed});
  CallBuiltin(self, other, builtin_draw_text, {x - 287, y + 15, GameValue::CopyOf(*Slot(self, var::text_chapter))});
  CallBuiltin(self, other, builtin_draw_set_colour, {kWhite});
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_avenger_20});
  CallBuiltin(self, other, builtin_draw_text, {x - 287, y + 51, GameValue::CopyOf(*Slot(self, var::text_name))});
  CallBuiltin(self, other, builtin_draw_set_colour, {kSilver});
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_italic});
  CallBuiltin(self, other, builtin_draw_text_ext, {x - 287, y + 88, GameValue::CopyOf(*Slot(self, var::text_descr)), -1, 567});
  // The cover.
  CallBuiltin(self, other, builtin_draw_set_alpha, {GameValue::CopyOf(*Slot(self, var::alpha))});
  CallBuiltin(self, other, builtin_draw_rectangle_colour,
              {0, 0, Here(self, builtin_room_width), Here(self, builtin_room_height), kBlack, kBlack, kBlack, kBlack, 0});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  Slot(self, var::alpha) = CallBuiltin(self, other, builtin_median,
                                       {0, 1, Number(*Slot(self, var::alpha)) + Number(*Slot(self, var::alpha_step))});
  if (Number(*Slot(self, var::alpha_step)) > kTolerance && std::fabs(Number(*Slot(self, var::alpha)) - 1) <= kTolerance)
    CallBuiltin(self, other, builtin_event_user, {0});
}

// Objective id at 100 or more.
bool Reached(CInstance* self, CInstance* other, int task) {
  return Number(CallScript(self, other, res::task, {task})) - 100 >= -kTolerance;
}

}  // namespace

GAME_EVENT(obj_transition_screen, Create_0) {
  trace.Line(1);
  Slot(self, var::type) = GameValue::CopyOf(*Global(var::transition));
  trace.Line(2);
  // No card: straight on, before anything is drawn.
  if (Number(*Slot(self, var::type)) < -kTolerance) {
    CallBuiltin(self, other, builtin_event_user, {0});
    return;
  }
  trace.Line(3);
  Slot(self, var::alpha) = 1;
  Slot(self, var::alpha_step) = -kFadeStep;
  SetBuiltin(self, builtin_x, Div(Here(self, builtin_room_width), 2.0));
  SetBuiltin(self, builtin_y, Div(Here(self, builtin_room_height), 2.0));
  CallBuiltin(self, other, builtin_event_user, {1});
  trace.Line(4);
  CallScript(self, other, res::stop_audio_endings);
  if (InTransitionRoom(self)) {
    CallScript(self, other, res::stop_audio_all, {"au11"});
  } else if (!Truth(CallBuiltin(self, other, builtin_audio_is_playing, {res::snd_ending}))) {
    CallScript(self, other, res::play_sound, {res::snd_ending, 1});
  }
  trace.Line(5);
  const double kind = std::trunc(Number(*Slot(self, var::type)));
  if (kind >= kFirstVerdict && kind < kFirstVerdict + int(std::size(kVerdictSounds)))
    CallScript(self, other, res::play_sound, {kVerdictSounds[int(kind) - kFirstVerdict]});
  trace.Line(6);
  Slot(self, var::img) = 0;
  SetAlarm(self, 4);
}

// A new noise frame, never the one before; ten a second in both rooms.
GAME_EVENT(obj_transition_screen, Alarm_0) {
  trace.Line(1);
  const double old = Number(*Slot(self, var::img));
  double frame = old;
  while (frame == old) frame = Number(CallBuiltin(self, other, builtin_irandom, {kNoiseFrames}));
  Slot(self, var::img) = frame;
  trace.Line(2);
  SetAlarm(self, InTransitionRoom(self) ? 3 : 6);
}

GAME_EVENT(obj_transition_screen, Mouse_53) {
  trace.Line(1);
  Slot(self, var::alpha_step) = kFadeStep;
}

GAME_EVENT(obj_transition_screen, Other_11) {
  trace.Line(1);
  FillCaptions(self, kKinds);
}

// Continue: on to the room asked for, or the next step of the ending.
GAME_EVENT(obj_transition_screen, Other_10) {
  trace.Line(1);
  if (InTransitionRoom(self)) {
    CallBuiltin(self, other, builtin_room_goto, {GameValue::CopyOf(*Global(var::transition_room))});
    return;
  }
  trace.Line(2);
  CallScript(self, other, res::clear_all_files);
  Global(var::endings_counter) = Number(*Global(var::endings_counter)) + 1;
  const double step = std::trunc(Number(*Global(var::endings_counter)));
  trace.Line(3);
  if (step == 1) {
    CallScript(self, other, res::room_change_ending, {Reached(self, other, 1) ? 10 : 11});
  } else if (step == 2) {
    CallScript(self, other, res::room_change_ending, {Reached(self, other, 2) ? 12 : 13});
  } else if (step == 3) {
    CallScript(self, other, res::room_change_ending, {Reached(self, other, 4) ? 14 : 15});
  } else {
    trace.Line(4);
    CallScript(self, other, res::stop_audio_all, {"au12"});
    if (Reached(self, other, 1) && Reached(self, other, 2) && Reached(self, other, 4)) CallScript(self, other, res::ach_get, {8});
    CallScript(self, other, res::room_change, {res::rm_gameover, -1});
  }
}

GAME_EVENT(obj_transition_screen, Draw_0) {
  trace.Line(1);
  DrawCard(self, other, GameValue::CopyOf(*Slot(self, var::img)));
}

// The demo card is set up by whoever makes it; it only stops the sound.
GAME_EVENT(obj_transition_screen_demo, Create_0) {
  trace.Line(1);
  CallScript(self, other, res::stop_audio_all, {"au20"});
}

GAME_EVENT(obj_transition_screen_demo, Mouse_53) {
  trace.Line(1);
  Slot(self, var::alpha_step) = kFadeStep;
}

GAME_EVENT(obj_transition_screen_demo, Other_11) {
  trace.Line(1);
  FillCaptions(self, kDemoKinds);
}

GAME_EVENT(obj_transition_screen_demo, Other_10) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_room_goto, {GameValue::CopyOf(*Global(var::transition_room))});
}

// Without a timer the demo draws a new noise frame every time.
GAME_EVENT(obj_transition_screen_demo, Draw_0) {
  trace.Line(1);
  DrawCard(self, other, CallBuiltin(self, other, builtin_irandom, {kNoiseFrames}));
}
