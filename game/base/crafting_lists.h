// What the crafting screen's item lists share: each list finds the row under the pointer in its end
// step and reports that item's price to the crafting controller, draws its rows (with the mod
// panels, which name the hovered mod) in its draw-end pass, and on a left press in that pass raises
// its user event 0, which buys the hovered mod, else buys or equips the hovered item.
#pragma once

#include <initializer_list>

#include "game/foundation/game_support.h"

namespace crafting {

constexpr double kNone = -1;
constexpr double kWhite = 16777215, kRed = 255, kBlack = 0, kYellow = 65535;
constexpr double kLockedAlpha = 0.5;
constexpr double kCentre = 1, kLeft = 0, kMiddle = 1;
// The squad resources the lists pay with.
constexpr double kAntibiotics = 3, kWood = 4, kComponents = 5, kNoSecond = -1;
// The experience award for an item bought.
constexpr double kPurchaseAward = 3;

// One hit rectangle: left, top, right, bottom, offsets from the list's position.
struct Area {
  double left, top, right, bottom;
};

// The survivor the overlay works on, and whether an instance answers to a value.
GameValue Survivor(CInstance* self, CInstance* other);
bool Exists(CInstance* self, CInstance* other, const GameValue& what);
// The list's position.
double X(CInstance* self);
double Y(CInstance* self);

// The mod under the pointer (-1 for none) and whether there is one.
double HoveredMod();
bool ModHovered();

// A lock script's answer: above 0.5 is locked (a survivor that is gone answers -1, unlocked).
bool Locked(const GameValue& answer);

// The list's rectangles as its `area_deltas`: rows 0, 1, ... in order, or one row by its index;
// row `row`'s rectangle back, and the number of rows.
void SetAreas(CInstance* self, std::initializer_list<Area> rows);
void SetArea(CInstance* self, int row, const Area& area);
Area AreaOf(CInstance* self, int row);
int AreaRows(CInstance* self);
// Whether the pointer lies in row `row`'s rectangle (bounds included), placed at the list.
bool PointerIn(CInstance* self, CInstance* other, int row);
// The crafting controller is told the components price of the hovered item, when there is one.
void ReportPrice(CInstance* self, CInstance* other, const GameValue& price);

// The squad's stock of a resource (0 without an interface controller).
double Stock(CInstance* self, CInstance* other, double resource);
void Pay(CInstance* self, CInstance* other, double resource, double amount);
void PlayTagged(CInstance* self, CInstance* other, int sound, const char* tag);
void PlaySelect(CInstance* self, CInstance* other);

// The mod purchase of the armor, medic and engineer lists: the hovered mod of this list's kind,
// its item unlocked and the mod still locked, bought with components. True when bought.
bool BuyModOfItem(CInstance* self, CInstance* other, const GameValue& survivor, double kind, const char* tag);
// A locked item bought: the components and the amount of the second resource paid, the survivor's
// experience award given and the item unlocked by its lock script with the arguments given (second
// kNoSecond: components only). Nothing without enough of both. True when bought.
bool BuyItem(CInstance* self, CInstance* other, const GameValue& survivor, double components, double second,
             double secondAmount, const char* tag, int lockScript, std::initializer_list<GameValue> unlock);
// The mod's price in components.
double ModPrice(CInstance* self, CInstance* other, double mod);

// An item's icon: lit frame for bought items (and hovered locked ones, unless a mod is hovered on
// a row that carries mods), faded while locked, red while hovered and bought.
struct Icon {
  double frame, colour, alpha;
};
Icon IconOf(double item, bool locked, bool highlighted, bool modsOnRow, bool redNeedsNoMod);
void DrawIcon(CInstance* self, CInstance* other, int sprite, const Icon& icon, double x, double y);

// The press that raises the list's user event 0, within its draw-end pass.
void RaiseOnPress(CInstance* self, CInstance* other);
// Debug outlines of the rows (skipping those the filter refuses) while `debug` is on.
bool Debugging();
template <class Shown>
void OutlineRows(CInstance* self, CInstance* other, Shown shown);
void Outline(CInstance* self, CInstance* other, int row);
void BeginOutlines(CInstance* self, CInstance* other);

template <class Shown>
void OutlineRows(CInstance* self, CInstance* other, Shown shown) {
  if (!Debugging()) return;
  BeginOutlines(self, other);
  for (int row = 0; row < AreaRows(self); ++row)
    if (shown(row)) Outline(self, other, row);
}

// Text drawing in the lists' fonts.
void SetText(CInstance* self, CInstance* other, int font, double colour, double halign, double valign);
void Text(CInstance* self, CInstance* other, double x, double y, const GameValue& text);

}  // namespace crafting
