// What comes of an answer to a stranger met in a mission: a fight won for a reward or lost to a
// killed, wounded, infected or robbed survivor; help with windows, wounds or turrets for a payment;
// raiders paid off, paid to fight beside the squad, or fought; a stranger joining the squad. Each
// outcome reports its last text through the mission interface's result window.
#include <algorithm>
#include <string>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/grid/grid_support.h"

namespace {

using grid::kNoone;
using grid::Own;

GAME_BUILTIN(random);
GAME_BUILTIN(irandom);
GAME_BUILTIN(irandom_range);
GAME_BUILTIN(choose);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(event_user);
GAME_BUILTIN(show_message);
GAME_BUILTIN(object_get_name);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(room_speed);
GAME_BUILTIN_VAR(alarm);

enum Resource { kBullets, kShells, kRockets, kAntibiotics, kWood, kComponents };

// Wound and Infect pass these as the fourth argument of bubble_create, which is the text of the
// speech bubble shown over the victim.
constexpr double kBleedingText = 56, kBittenText = 58;  // "I'm bleeding", "I got bitten!"
// Cry sends all six sounds to is_playing and picks one of them by naming entries 0 to 5 in choose,
// so a cry added here also has to be added to that call.
constexpr int kCries[] = {res::snd_npc_help_1, res::snd_npc_help_2, res::snd_npc_help_3,
                          res::snd_npc_dont_let_them_kill_me_1, res::snd_npc_dont_let_them_kill_me_2,
                          res::snd_npc_dont_let_them_kill_me_3};

// The demand of a payment: resources 0 to 5 and whether one resource pays it all.
struct Payment {
  // Amounts are in Resource order and go unchanged as the first six arguments of
  // enc_subtract_resources.
  double amounts[6];
  // Sent as 1 or 0, the seventh argument of enc_subtract_resources.
  bool onlyOne;
};
// Soldier and medic help cost the same, and engineer help differs only by asking 150 bullets
// instead of 100. Both raider prices and the joining price go out with different onlyOne flags.
constexpr Payment kHelpSoldier{{100, 40, 15, 50, 25, 50}, true};
constexpr Payment kHelpMedic{{100, 40, 15, 50, 25, 50}, true};
constexpr Payment kHelpEngineer{{150, 40, 15, 50, 25, 50}, true};
constexpr Payment kPayRaiders{{100, 20, 5, 50, 50, 50}, false};
constexpr Payment kHelpRaiders{{400, 100, 30, 200, 150, 200}, false};
constexpr Payment kJoining{{250, 50, 20, 80, 60, 90}, true};

// A won fight's find: a large, a medium or a small amount, each of its resource.
struct Reward {
  // Win uses large when its draw is above 0.9, medium when above 0.5, and small otherwise. Each
  // range gives the inclusive bounds for irandom_range.
  Resource large, medium, small;
  double largeRange[2], mediumRange[2], smallRange[2];
};

// The text an outcome reports at its end: none when it stays empty.
struct Report {
  // given tells "never said" apart from an empty text, so Finish shows a message only after some
  // Say.
  bool given = false;
  std::string text;
  void Say(const std::string& t) {
    given = true;
    text = t;
  }
};

// random(1) returns a real in [0, 1). Every outcome compares it against a bound through Above.
double Draw(CInstance* self, CInstance* other) { return Number(CallBuiltin(self, other, builtin_random, {1})); }
// A draw passes its bound only by more than the comparison tolerance.
bool Above(double r, double bound) { return r - bound > 1e-10; }
// irandom_range includes both ends, so {20, 120} can yield 20 and can yield 120.
double Range(CInstance* self, CInstance* other, const double (&range)[2]) {
  return Number(CallBuiltin(self, other, builtin_irandom_range, {range[0], range[1]}));
}
double Stock(CInstance* self, CInstance* other, Resource r) {
  return Number(CallScript(self, other, res::interface_get_resource, {double(r)}));
}
// noone is checked first, so instance_exists is only asked about an actual instance value.
bool Exists(CInstance* self, CInstance* other, const GameValue& instance) {
  return CompareConstant(instance, kNoone) != 0 && Truth(CallBuiltin(self, other, builtin_instance_exists, {instance}));
}
double Count(CInstance* self, CInstance* other, int object) {
  return Number(CallBuiltin(self, other, builtin_instance_number, {object}));
}

// Returns the script's own result. pay_raiders treats 3 or more as paid, and every other caller
// ignores it, so help, raider aid and joining go ahead regardless of the result.
double Pay(CInstance* self, CInstance* other, const Payment& p) {
  const Payment& d = p;
  return Number(CallScript(self, other, res::enc_subtract_resources,
                           {d.amounts[0], d.amounts[1], d.amounts[2], d.amounts[3], d.amounts[4], d.amounts[5],
                            d.onlyOne ? 1 : 0}));
}

// Each script calls this last, so an early return before it leaves the player with no message at
// all.
void Finish(CInstance* self, CInstance* other, const Report& report) {
  if (report.given) CallScript(self, other, res::show_encounters_message, {report.text.c_str()});
}

// A squad member chosen at random, or noone.
GameValue Victim(CInstance* self, CInstance* other) {
  // With n survivors the pick runs 0 to n-1. For n = 3 it is 0, 1 or 2, which instance_find turns
  // into that survivor.
  const double n = Count(self, other, res::abs_survivor);
  const GameValue pick = CallBuiltin(self, other, builtin_irandom_range, {0, n - 1});
  return CallBuiltin(self, other, builtin_instance_find, {res::abs_survivor, pick});
}

// The victim cries out unless one of the cries already sounds.
void Cry(CInstance* self, CInstance* other) {
  // Any one of the six still playing suppresses a new cry, so a wound and an infection in quick
  // succession do not stack voices.
  const std::vector<GameValue> cries(std::begin(kCries), std::end(kCries));
  if (Truth(CallScript(self, other, res::is_playing, cries))) return;
  CallScript(self, other, res::play_sound,
             {CallBuiltin(self, other, builtin_choose, {kCries[0], kCries[1], kCries[2], kCries[3], kCries[4], kCries[5]})});
}

// Runs body as the victim.
template <typename Body>
void AsVictim(CInstance* self, CInstance* other, const GameValue& victim, Body body) {
  // body receives the self and other pointers inside WithLoop's scope of the victim. Wound and
  // Infect name them v and o and treat v as the victim.
  WithLoop(self, other, Target(victim), [&] { body(self, other); });
}

// The victim starts bleeding (unless its suit keeps it from it); false when it is immune.
bool Wound(CInstance* self, CInstance* other, const GameValue& victim) {
  // Stays false when the victim is immune to bleeding, and also when the scope runs no body.
  bool wounded = false;
  AsVictim(self, other, victim, [&](CInstance* v, CInstance* o) {
    if (Truth(CallScript(v, o, res::imun_to_bleed))) return;
    wounded = true;
    Slot(v, var::is_bleeding) = 1;
    CallScript(v, o, res::bubble_create, {GetBuiltin(v, builtin_id), 0, -20, kBleedingText, 2});
    Cry(v, o);
    // An alarm of -1 is not running, so the bleeding timer is started only once and a second wound
    // does not restart it. With room_speed 30, alarm 2 is set to 60 steps, and alarm 4 fires on
    // the next step.
    if (Alarm(v, 2) == -1) {
      SetAlarm(v, 2, 2 * Number(GetBuiltin(v, builtin_room_speed)));
      SetAlarm(v, 4, 1);
    }
  });
  return wounded;
}

void WoundReport(CInstance* self, CInstance* other, const GameValue& victim, Report* report) {
  // The text says a survivor was wounded only when Wound reports that bleeding actually began.
  report->Say(Wound(self, other, victim) ? "The encounter escaped. And he wounded one survivor" : "The encounter escaped");
}

// The victim is infected (unless its suit keeps it from it), with the caller's text.
void Infect(CInstance* self, CInstance* other, const GameValue& victim, const char* text, Report* report) {
  bool infected = false;
  AsVictim(self, other, victim, [&](CInstance* v, CInstance* o) {
    if (Truth(CallScript(v, o, res::imun_to_infection))) return;
    infected = true;
    Slot(v, var::is_infection) = 1;
    CallScript(v, o, res::bubble_create, {GetBuiltin(v, builtin_id), 0, -20, kBittenText, 2});
    Cry(v, o);
    if (Alarm(v, 1) == -1) {
      // Element 5 of the victim's attribute array lengthens the infection timer. With resistance 2
      // and room_speed 30, alarm 1 gets (10 + 15) × 30 = 750 steps; alarm 5 fires next step.
      const double resistance = Number(Element(Own(v, var::attribute), 5));
      SetAlarm(v, 1, (5 * resistance + 15) * Number(GetBuiltin(v, builtin_room_speed)));
      SetAlarm(v, 5, 1);
    }
  });
  // The caller's text is used only when the infection took hold; an immune victim gives the plain
  // escape text.
  report->Say(infected ? text : "The encounter escaped");
}

// The stranger makes off with the first of components, shells and bullets the squad holds more
// than 10 of; fallback is the text when it found nothing worth taking.
void Theft(CInstance* self, CInstance* other, const char* fallback, Report* report) {
  // The array order is the priority, and each range bounds how much of that resource can be taken.
  const struct {
    Resource resource;
    double range[2];
  } loot[] = {{kComponents, {20, 120}}, {kShells, {20, 80}}, {kBullets, {90, 250}}};
  for (const auto& l : loot) {
    const double have = Stock(self, other, l.resource);
    // Compare > 0 means exactly 10 is left alone. The loss is min(stock, draw): 30 components
    // against a draw of 75 takes all 30.
    if (!(Compare(have, 10) > 0)) continue;
    CallScript(self, other, res::interface_subtract_resource, {double(l.resource), std::min(have, Range(self, other, l.range))});
    report->Say("The encounter stolen some resources and escaped");
    return;
  }
  // Reached only when all three stocks are 10 or less.
  report->Say(fallback);
}

void Win(CInstance* self, CInstance* other, const Reward& reward, Report* report) {
  // The report is set before the draw because every branch below gives some reward.
  report->Say("Survivors killed the encounter and found some resources");
  const double q = Draw(self, other);
  if (Above(q, 0.9))
    CallScript(self, other, res::interface_add_resource, {double(reward.large), Range(self, other, reward.largeRange)});
  else if (Above(q, 0.5))
    CallScript(self, other, res::interface_add_resource, {double(reward.medium), Range(self, other, reward.mediumRange)});
  else
    CallScript(self, other, res::interface_add_resource, {double(reward.small), Range(self, other, reward.smallRange)});
}

// Only zeroes the victim's hp; unlike Wound or Infect it plays no cry and shows no bubble.
void Kill(const GameValue& victim) { SetSlotOf(Target(victim), var::hp, 0); }

// Two raiders come out at free stranger places: a shotgun, then a rifle; on the squad's side when
// friendly.
void Raiders(CInstance* self, CInstance* other, bool friendly) {
  // Each kind is written into the global new_encounter_type just before its instance_create. A
  // kind with no free place is skipped, so zero, one or two raiders can appear.
  for (const double kind : {3, 2}) {
    const GameValue place = CallScript(self, other, res::enc_find_empty_place, {res::obj_enc_spawn_position});
    if (!Exists(self, other, place)) continue;
    Global(var::new_encounter_type) = kind;
    const GameValue raider = CallBuiltin(self, other, builtin_instance_create,
                                         {BuiltinOf(Target(place), builtin_x), BuiltinOf(Target(place), builtin_y),
                                          res::obj_soldier_encounter});
    // Set after creation. enc_action_help_medic heals soldier encounters whose is_friendly is
    // above 0.5.
    if (friendly) SetSlotOf(Target(raider), var::is_friendly, 1);
  }
}

// A floating marker of kind over an instance, jittered sideways.
void Marker(CInstance* self, CInstance* other, int32_t at, double kind, double value) {
  // irandom(40) gives 0 to 40, and subtracting 20 places the marker between 20 left and 20 right
  // of the instance, 30 above it.
  const double jitter = Number(CallBuiltin(self, other, builtin_irandom, {40}));
  CallScript(self, other, res::new_fly,
             {Number(BuiltinOf(at, builtin_x)) + jitter - 20, Number(BuiltinOf(at, builtin_y)) - 30, kind, value});
}

// Every instance of object in instance order.
template <typename Body>
void Each(CInstance* self, CInstance* other, int object, Body body) {
  // All ids are collected before body runs, so instances created or removed by body cannot shift
  // the instance_find indices mid-walk.
  const double n = Count(self, other, object);
  std::vector<int32_t> all;
  for (double i = 0; i < n; ++i) all.push_back(Target(CallBuiltin(self, other, builtin_instance_find, {object, i})));
  for (int32_t i : all) body(i);
}

// The soldier's find varies by resource (5–15 rockets, 30–60 shells or 50–150 bullets), while
// medic and engineer finds vary only in amount.
constexpr Reward kSoldierReward{kRockets, kShells, kBullets, {5, 15}, {30, 60}, {50, 150}};
constexpr Reward kMedicReward{kAntibiotics, kAntibiotics, kAntibiotics, {25, 55}, {15, 30}, {1, 10}};
constexpr Reward kEngineerReward{kComponents, kComponents, kComponents, {25, 55}, {15, 30}, {1, 10}};

}  // namespace

GAME_SCRIPT(enc_action_attack_soldier) {
  trace.Line(1);
  Report report;
  // Half the time the squad wins. Otherwise a random survivor is killed, or, with no survivor, the
  // stranger just escapes.
  if (Above(Draw(self, other), 0.5)) {
    Win(self, other, kSoldierReward, &report);
  } else {
    trace.Line(2);
    const GameValue victim = Victim(self, other);
    if (Exists(self, other, victim)) {
      Kill(victim);
      report.Say("The encounter killed one of survivors and escaped");
    } else {
      report.Say("The encounter escaped");
    }
  }
  Finish(self, other, report);
  return result;
}

GAME_SCRIPT(enc_action_attack_medic) {
  trace.Line(1);
  Report report;
  // After a loss, with no survivor, the script returns without any message. Otherwise 5% of draws
  // kill, 35% infect (above 0.6) and 60% wound.
  if (Above(Draw(self, other), 0.5)) {
    Win(self, other, kMedicReward, &report);
  } else {
    trace.Line(2);
    const GameValue victim = Victim(self, other);
    if (!Exists(self, other, victim)) return result;
    const double q = Draw(self, other);
    if (Above(q, 0.95)) {
      report.Say("The encounter killed one survivor");
      Kill(victim);
    } else if (Above(q, 0.6)) {
      Infect(self, other, victim, "The encounter escaped. And he infected one survivor", &report);
    } else {
      WoundReport(self, other, victim, &report);
    }
  }
  Finish(self, other, report);
  return result;
}

GAME_SCRIPT(enc_action_attack_engineer) {
  trace.Line(1);
  Report report;
  if (Above(Draw(self, other), 0.5)) {
    Win(self, other, kEngineerReward, &report);
  } else {
    trace.Line(2);
    const GameValue victim = Victim(self, other);
    if (!Exists(self, other, victim)) return result;
    // After a loss, 15% of draws kill. Otherwise the victim is wounded, and on half of those a
    // Theft's Say replaces the wound text, since Say overwrites.
    if (Above(Draw(self, other), 0.85)) {
      Kill(victim);
      report.Say("The encounter killed one of survivors and escaped");
    } else {
      WoundReport(self, other, victim, &report);
      if (Above(Draw(self, other), 0.5)) Theft(self, other, "The encounter escaped", &report);
    }
  }
  Finish(self, other, report);
  return result;
}

GAME_SCRIPT(enc_action_ignore) {
  trace.Line(1);
  Report report;
  const GameValue victim = Victim(self, other);
  if (!Exists(self, other, victim)) return result;
  // Above 0.95 (5%) infects, 0.85 to 0.95 (10%) attempts a theft, and the remaining 85% just
  // leave.
  const double q = Draw(self, other);
  if (Above(q, 0.95))
    Infect(self, other, victim, "The encounter was infected and he was bitten one survivor", &report);
  else if (Above(q, 0.85))
    Theft(self, other, "The encounter was out", &report);
  else
    report.Say("The encounter was out");
  Finish(self, other, report);
  return result;
}

GAME_SCRIPT(enc_action_help_soldier) {
  trace.Line(1);
  // Every window is barricaded and set to 100 hit points, whatever its state, before the payment
  // is taken.
  Each(self, other, res::obj_window, [&](int32_t w) {
    SetSlotOf(w, var::is_barricaded, 1);
    SetSlotOf(w, var::hit_points, 100);
  });
  trace.Line(2);
  Report report;
  report.Say("The encounter barricaded all windows");
  Pay(self, other, kHelpSoldier);
  Finish(self, other, report);
  return result;
}

GAME_SCRIPT(enc_action_help_medic) {
  trace.Line(1);
  // Adds 200 hp capped at max_hit_points: hp 50 with max 150 becomes 150. The marker still shows
  // 200.
  const auto heal = [&](int32_t s) {
    SetSlotOf(s, var::hp, std::min(Number(SlotOf(s, var::max_hit_points)), Number(SlotOf(s, var::hp)) + 200));
    Marker(self, other, s, 0, 200);
  };
  Each(self, other, res::abs_survivor, heal);
  Each(self, other, res::obj_soldier_encounter, [&](int32_t s) {
    if (Number(SlotOf(s, var::is_friendly)) > 0.5) heal(s);
  });
  trace.Line(2);
  // Clearing bleeding and infection also sets alarms 2 and 1 to -1, which stops the timers Wound
  // and Infect started. pop_med_showed is reset for every condition cleared.
  Each(self, other, res::abs_survivor, [&](int32_t s) {
    if (Truth(SlotOf(s, var::is_poisoned))) {
      SetSlotOf(s, var::pop_med_showed, 0);
      SetSlotOf(s, var::is_poisoned, 0);
      Marker(self, other, s, 11, 0);
    }
    if (Truth(SlotOf(s, var::is_bleeding))) {
      SetSlotOf(s, var::pop_med_showed, 0);
      SetSlotOf(s, var::is_bleeding, 0);
      SetBuiltinOf(s, builtin_alarm, -1, 2);
      Marker(self, other, s, 13, 0);
    }
    if (Truth(SlotOf(s, var::is_infection))) {
      SetSlotOf(s, var::pop_med_showed, 0);
      SetSlotOf(s, var::is_infection, 0);
      SetBuiltinOf(s, builtin_alarm, -1, 1);
      Marker(self, other, s, 12, 0);
    }
  });
  trace.Line(3);
  Pay(self, other, kHelpMedic);
  Report report;
  report.Say("The encounter was healing all survivors");
  Finish(self, other, report);
  return result;
}

// The helping engineer builds one turret at a free turret place; with one of his still standing, or
// no place free, he repairs the damaged turrets instead, and asks nothing when there is none.
GAME_SCRIPT(enc_action_help_engineer) {
  trace.Line(1);
  // extra_exists and repair_turrets are kept on the calling instance and rebuilt from zero on each
  // call.
  Slot(self, var::extra_exists) = 0;
  Each(self, other, res::obj_turret, [&](int32_t t) {
    if (Number(SlotOf(t, var::is_extra_turret)) > 0.5) Slot(self, var::extra_exists) = 1;
  });
  trace.Line(2);
  const GameValue place = CallScript(self, other, res::enc_find_empty_place, {res::obj_enc_turret_spawn_pos});
  Report report;
  // Repair is chosen when an extra turret already stands or enc_find_empty_place gave no existing
  // place.
  if (CompareConstant(Own(self, var::extra_exists), 1) == 0 || !Exists(self, other, place)) {
    trace.Line(3);
    Slot(self, var::repair_turrets) = 0;
    Each(self, other, res::obj_turret, [&](int32_t t) {
      // Turrets at full hp are skipped. Payment follows only if at least one was repaired.
      if (Compare(SlotOf(t, var::hp), SlotOf(t, var::max_hit_points)) == 0) return;
      SetSlotOf(t, var::hp, SlotOf(t, var::max_hit_points));
      Slot(self, var::repair_turrets) = 1;
    });
    if (Truth(Own(self, var::repair_turrets))) {
      report.Say("The encounter checked and repaired all turrets");
      Pay(self, other, kHelpEngineer);
    } else {
      report.Say("The encounter can't build one more turret now");
    }
  } else {
    trace.Line(4);
    report.Say("The encounter built a turret");
    const GameValue turret = CallBuiltin(self, other, builtin_instance_create,
                                         {BuiltinOf(Target(place), builtin_x), BuiltinOf(Target(place), builtin_y), res::obj_turret});
    SetSlotOf(Target(turret), var::is_extra_turret, 1);
    // User events 2 and then 0 run on the new turret, in that order.
    WithLoop(self, other, Target(turret), [&] {
      CallBuiltin(self, other, builtin_event_user, {2});
      CallBuiltin(self, other, builtin_event_user, {0});
    });
    Pay(self, other, kHelpEngineer);
  }
  Finish(self, other, report);
  return result;
}

GAME_SCRIPT(enc_action_pay_raiders) {
  trace.Line(1);
  Report report;
  // A Pay result of 3 or more counts as paid; anything less turns the raiders on a random
  // survivor.
  if (CompareConstant(GameValue(Pay(self, other, kPayRaiders)), 3) >= 0) {
    report.Say("Success. Raiders left you");
  } else {
    trace.Line(2);
    const GameValue victim = Victim(self, other);
    // With no survivor, or a victim immune to bleeding, the script ends without a message.
    if (!Exists(self, other, victim) || !Wound(self, other, victim)) return result;
    report.Say("You didn't have enough required resources to pay. Raiders wounded one survivor");
  }
  Finish(self, other, report);
  return result;
}

GAME_SCRIPT(enc_action_help_raiders) {
  trace.Line(1);
  // Payment comes first and its result is not checked, so the friendly raiders spawn either way.
  Pay(self, other, kHelpRaiders);
  trace.Line(2);
  Raiders(self, other, true);
  return result;
}

GAME_SCRIPT(enc_action_attack_raiders) {
  trace.Line(1);
  Raiders(self, other, false);
  return result;
}

// (class: 0 soldier, 1 medic, 2 engineer): the man joins when the squad has room for him.
GAME_SCRIPT(enc_action_join) {
  trace.Line(1);
  const GameValue kind = Argument(argc, args, 0);
  Report report;
  const struct {
    int object;
    double limit;
    const char* full;
  } classes[] = {{res::obj_soldier, 4, "You can't have more than 4 soldiers"},
                 {res::obj_medic, 2, "You can't have more than 2 medics"},
                 {res::obj_engineer, 2, "You can't have more than 2 engineers"}};
  // The total cap of 6 survivors is checked before any class cap.
  if (CompareConstant(GameValue(Count(self, other, res::abs_survivor)), 6) >= 0) {
    report.Say("You can't have more than 6 survivors");
  } else {
    trace.Line(2);
    // A kind other than 0, 1 or 2 matches no entry, so no report is said and Finish shows nothing.
    for (int c = 0; c < 3; ++c) {
      if (CompareConstant(kind, c) != 0) continue;
      if (CompareConstant(GameValue(Count(self, other, classes[c].object)), classes[c].limit) >= 0)
        report.Say(classes[c].full);
      else if (!Truth(CallScript(self, other, res::enc_create_survivor, {classes[c].object})))
        report.Say("Too dangerous here, he fled");
    }
  }
  Finish(self, other, report);
  return result;
}

// (class object) -> true when a new member of the class came in at a free place, with the lowest
// free tag of the class, and the squad paid the joining price.
GAME_SCRIPT(enc_create_survivor) {
  trace.Line(1);
  const GameValue object = Argument(argc, args, 0);
  GameValue place = kNoone;
  // Markers are tried in this order, and the first one with an existing free place wins.
  for (int marker : {res::obj_enc_spawn_position, res::obj_survivor_extra_spawn_pos, res::obj_soldier_spawn,
                     res::obj_enc_turret_spawn_pos}) {
    place = CallScript(self, other, res::enc_find_empty_place, {marker});
    if (Exists(self, other, place)) break;
  }
  // The result is 0 unless a member is created and paid for below.
  result.SetReal(0);
  if (!Exists(self, other, place)) return result;
  trace.Line(2);
  // Four flags mark which tags 0 to 3 the class already uses; the lowest unmarked one is taken.
  // With tags 0 and 2 in use, the new member gets 1.
  for (int i = 0; i < 4; ++i) Slot(self, var::tmp_tags).SetElement(i, 0);
  Each(self, other, Target(object), [&](int32_t s) {
    const GameValue tag = SlotOf(s, var::tag_number);
    for (int i = 0; i < 4; ++i)
      if (CompareConstant(tag, i) == 0) Slot(self, var::tmp_tags).SetElement(i, 1);
  });
  double tag = -1;
  for (int i = 0; i < 4 && tag < 0; ++i)
    if (!Truth(Element(Own(self, var::tmp_tags), i))) tag = i;
  trace.Line(3);
  // All four tags are already in use.
  if (tag < 0) {
    CallBuiltin(self, other, builtin_show_message,
                {("[Error] Incorrect tag for object: " + String(CallBuiltin(self, other, builtin_object_get_name, {object}))).c_str()});
    return result;
  }
  trace.Line(4);
  const struct {
    int object;
    double limit;
    const char* error;
    int setUp;
  } classes[] = {{res::obj_soldier, 4, "[Error] Incorrect tag for soldier: ", res::squad_init_soldier},
                 {res::obj_medic, 2, "[Error] Incorrect tag for medic: ", res::squad_init_medic},
                 {res::obj_engineer, 2, "[Error] Incorrect tag for engineer: ", res::squad_init_engineer}};
  for (const auto& c : classes) {
    if (CompareConstant(object, c.object) != 0) continue;
    // The tag must stay below the class limit: two medics holding tags 0 and 1 leave tag 2, which
    // is rejected.
    if (tag >= c.limit) {
      CallBuiltin(self, other, builtin_show_message, {(c.error + String(GameValue(tag))).c_str()});
      return result;
    }
    trace.Line(5);
    const GameValue member = CallBuiltin(self, other, builtin_instance_create,
                                         {BuiltinOf(Target(place), builtin_x), BuiltinOf(Target(place), builtin_y), c.object});
    // The class setup script receives the new instance and its tag.
    CallScript(self, other, c.setUp, {member, tag});
    trace.Line(6);
    Pay(self, other, kJoining);
    result.SetReal(1);
    return result;
  }
  // An object outside the three classes creates nothing and returns 0.
  return result;
}
