// One squad record of "survivors.ini" read into an instance, for the loaders of the maps and of
// the encounter screen: skills, lock tables, numbers, bonuses and avatar sprites from the secure
// store the caller opened, then the statistics of the weapon in hand.
#pragma once

#include <string>

#include "game/foundation/game_support.h"

// How many antidote, kit and mod locks a record reads: as many as the instance's tables hold
// already (a survivor its class has made), or the whole tables (a record that has none yet).
enum class LockLengths { kInstance, kFull };

// The slot in hand and the primary item as the record held them.
struct SurvivorHand {
  GameValue current, primary;
};

// Whether an object index is one of the three survivor classes.
bool SurvivorRecord_IsClass(const GameValue& object);
// Whether a tag is one the class has: 0 or 1 for medics and engineers, 0 to 3 for soldiers.
bool SurvivorRecord_TagFits(const GameValue& object, const GameValue& tag);
// A number entry of the open store, or the fallback when it is missing or holds anything but a
// number (a record edited by hand must not turn a count or a flag into a text).
GameValue SurvivorRecord_ReadNumber(CInstance* self, CInstance* other, const GameValue& section, const std::string& key,
                                    double fallback);
// Fills instance s from the section (a maximum of health that is not positive reads 100).
SurvivorHand SurvivorRecord_Read(CInstance* self, CInstance* other, const GameValue& section, int32_t s, LockLengths lengths);
// The statistics of the weapon in hand into s's weapon_info.
void SurvivorRecord_SetWeaponInfo(CInstance* self, CInstance* other, int32_t s, const SurvivorHand& hand);
