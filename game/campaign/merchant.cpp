// The merchant met in a mission: three trades of a squad resource the squad holds for another, at
// fixed exchange rates scaled by a factor per offer (a generous, a poor and a fair one), and the
// trade the player picks carried out.
#include <cmath>
#include <string>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(ds_list_create);
GAME_BUILTIN(ds_list_add);
GAME_BUILTIN(ds_list_shuffle);
GAME_BUILTIN(ds_list_size);
GAME_BUILTIN(ds_list_find_value);
GAME_BUILTIN(ds_list_destroy);
GAME_BUILTIN(irandom);
GAME_BUILTIN(irandom_range);
GAME_BUILTIN(random_range);
GAME_BUILTIN(show_debug_message);

constexpr int kResources = 6, kOffers = 3, kFields = 4;

// Received units per given unit; -n: one received unit per n given. [given][received]
constexpr double kRates[kResources][kResources] = {
    {1, -5, -10, -2, -2, -5}, {5, 1, -2, 2, 2, 1}, {10, 2, 1, 5, 5, 2},
    {2, -2, -5, 1, 1, -3},    {2, -2, -5, 1, 1, -3}, {5, 1, -2, 3, 3, 1},
};
// The factor range of offers 0 (generous), 1 (poor) and 2 (fair).
constexpr double kFactors[kOffers][2] = {{1.2, 1.6}, {0.2, 0.6}, {0.9, 1.1}};

void SetRow(GameValue& offers, int row, const double (&fields)[kFields]) {
  for (int f = 0; f < kFields; ++f) VariableRef(&*offers).SetElement(row * kArrayRowStride + f, fields[f]);
}

}  // namespace

// () -> three rows {given resource, received resource, given amount, received amount}; a row not
// drawn (the squad holds nothing) is all -1. The squad's stock is only read.
GAME_SCRIPT(enc_get_merchant_offer) {
  trace.Line(1);
  GameValue offers;
  for (int row = 0; row < kOffers; ++row) SetRow(offers, row, {-1, -1, -1, -1});
  double held[kResources];
  for (int r = 0; r < kResources; ++r) held[r] = Number(CallScript(self, other, res::interface_get_resource, {r}));
  trace.Line(2);
  const GameValue list = CallBuiltin(self, other, builtin_ds_list_create);
  for (int r = 0; r < kResources; ++r)
    if (Compare(held[r], 0) > 0) CallBuiltin(self, other, builtin_ds_list_add, {list, r});
  CallBuiltin(self, other, builtin_ds_list_shuffle, {list});
  trace.Line(3);
  double received[kOffers] = {-1, -1, -1};
  for (int n = 0; n < kOffers; ++n) {
    if (n > 0) CallBuiltin(self, other, builtin_ds_list_shuffle, {list});
    if (CompareConstant(CallBuiltin(self, other, builtin_ds_list_size, {list}), 0) <= 0) continue;
    const int given = int(Number(CallBuiltin(self, other, builtin_ds_list_find_value, {list, 0})));
    // Each offer brings a resource of its own, never the one given.
    double gets = 0;
    bool taken = true;
    while (taken) {
      gets = Number(CallBuiltin(self, other, builtin_irandom, {5}));
      taken = gets == given;
      for (int k = 0; k < n; ++k) taken = taken || gets == received[k];
    }
    received[n] = gets;
    const double amount = std::fmin(held[given], Number(CallBuiltin(self, other, builtin_irandom_range, {40, 120})));
    const double rate = kRates[given][int(gets)];
    const double k = Number(CallBuiltin(self, other, builtin_random_range, {kFactors[n][0], kFactors[n][1]}));
    const double back = rate > 0 ? std::ceil(amount * rate * k) : std::ceil(k * amount / std::fabs(rate));
    SetRow(offers, n, {double(given), gets, amount, back});
  }
  trace.Line(4);
  CallBuiltin(self, other, builtin_ds_list_destroy, {list});
  result.Assign(&*offers);
  return result;
}

// (row): the merchant's offer of that row is traded. The squad gives what the offer asks only while
// it still holds it; otherwise the deal is off and says so on the console.
GAME_SCRIPT(enc_action_make_deal) {
  trace.Line(1);
  const GameValue row = Argument(argc, args, 0);
  const GameValue offers = GameValue::CopyOf(*Global(var::merchant_offer));
  if (!(CompareConstant(row, 0) >= 0 && CompareConstant(row, kOffers - 1) <= 0)) return result;
  const int r = int(std::lround(Number(row)));
  const GameValue given = Element(offers, r, 0), gets = Element(offers, r, 1);
  const GameValue amount = Element(offers, r, 2), back = Element(offers, r, 3);
  if (!HoldsNumber(given) || !HoldsNumber(gets) || !HoldsNumber(amount) || !HoldsNumber(back) ||
      CompareConstant(given, 0) < 0 || CompareConstant(gets, 0) < 0)
    return result;
  trace.Line(2);
  const GameValue held = CallScript(self, other, res::interface_get_resource, {given});
  if (Compare(held, amount) < 0) {
    CallBuiltin(self, other, builtin_show_debug_message,
                {("No deal: the squad no longer holds " + String(amount) + " " +
                  String(CallScript(self, other, res::interface_get_resource_name, {given})))
                     .c_str()});
    return result;
  }
  trace.Line(3);
  CallScript(self, other, res::interface_subtract_resource, {given, amount});
  CallScript(self, other, res::interface_add_resource, {gets, back});
  return result;
}
