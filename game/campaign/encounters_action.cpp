// The answer given to a stranger, carried out five steps after the choice, when the world runs
// again: the outcome of its dialog kind and answer. Talking raiders round works half the time.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(random);

constexpr double kDelay = 5;
constexpr int kNone = -1;

// The outcome script of answers A to E by dialog kind (-1: nothing; the raiders' C is the talk).
constexpr int kOutcomes[5][5] = {
    {res::enc_action_join, res::enc_action_attack_soldier, res::enc_action_help_soldier, res::enc_action_ignore, kNone},
    {res::enc_action_join, res::enc_action_attack_medic, res::enc_action_help_medic, res::enc_action_ignore, kNone},
    {res::enc_action_join, res::enc_action_attack_engineer, res::enc_action_help_engineer, res::enc_action_ignore, kNone},
    {res::enc_action_pay_raiders, res::enc_action_help_raiders, kNone, res::enc_action_attack_raiders, kNone},
    {res::enc_action_make_deal, res::enc_action_make_deal, res::enc_action_make_deal, res::enc_action_attack_engineer,
     res::enc_action_ignore},
};

void Negotiate(CInstance* self, CInstance* other) {
  if (Number(CallBuiltin(self, other, builtin_random, {1})) < 0.5) {
    CallScript(self, other, res::show_encounters_message, {"Success. Raiders was out"});
    return;
  }
  CallScript(self, other, res::show_encounters_message, {"Failure. Raiders attack you"});
  CallScript(self, other, res::enc_action_attack_raiders);
}

}  // namespace

GAME_EVENT(obj_encounters_action, Create_0) {
  trace.Line(1);
  SetAlarm(self, 0, kDelay);
}

GAME_EVENT(obj_encounters_action, Alarm_0) {
  trace.Line(1);
  const GameValue kind = GameValue::CopyOf(*Slot(self, var::parent_type));
  const GameValue answer = GameValue::CopyOf(*Slot(self, var::type));
  for (int k = 0; k < 5; ++k)
    for (int a = 0; a < 5; ++a) {
      if (CompareConstant(kind, k) != 0 || CompareConstant(answer, a) != 0) continue;
      trace.Line(2);
      if (k == 3 && a == 2) {
        Negotiate(self, other);
      } else if (kOutcomes[k][a] == res::enc_action_join) {
        CallScript(self, other, res::enc_action_join, {k});  // the class is the kind
      } else if (kOutcomes[k][a] == res::enc_action_make_deal) {
        CallScript(self, other, res::enc_action_make_deal, {a});
      } else if (kOutcomes[k][a] != kNone) {
        CallScript(self, other, kOutcomes[k][a]);
      }
    }
  trace.Line(3);
  CallBuiltin(self, other, builtin_instance_destroy);
}
