// The zombie kinds: the balance table of the nine kinds (an ini text parsed at run time) and the
// reading of a zombie's kind into its statistics and sprites.
#include <cmath>
#include <string>

#include "game/zombies/zombie_support.h"

namespace {

using zombies::Own;

GAME_BUILTIN(ini_open_from_string);
GAME_BUILTIN(ini_read_real);
GAME_BUILTIN(ini_read_string);
GAME_BUILTIN(ini_key_exists);
GAME_BUILTIN(ini_close);
GAME_BUILTIN_VAR(sprite_index);

// Every line ends in CR LF, the last one too.
constexpr char kZombiesIni[] =
    "[all_zombies]\r\nbleeding_chance=0.2\r\npoison_chance=0\r\ninfection_chance=0.2\r\n"
    "[z1]\r\nspeed=0.25\r\nhp=200\r\nattack=12\r\n"
    "[z2]\r\nspeed=0.25\r\nhp=200\r\nattack=11\r\n"
    "[z3]\r\nspeed=0.25\r\nhp=200\r\nattack=12\r\n"
    "[z4]\r\nspeed=0.25\r\nhp=200\r\nattack=11\r\n"
    "[z5]\r\nname=FAT GUY\r\nspeed=0.15\r\nhp=1450\r\nattack=15\r\narmor=0\r\nentry_door=true\r\nhp_add=3\r\n"
    "[z6]\r\nname=FAST ONE\r\nspeed=0.75\r\nhp=30\r\nattack=2\r\nentry_door=false\r\npoison_chance=0.2\r\n"
    "[z7]\r\nname=CRAWLER\r\nspeed=0.15\r\nhp=100\r\nattack=8\r\n"
    "[z8]\r\nname=ARMOR\r\nspeed=0.25\r\nhp=200\r\nattack=11\r\nentry_door=true\r\narmor=200\r\n"
    "[z9]\r\nname=MUTATION BOSS\r\nspeed=0.30\r\nhp=50000\r\nattack=25\r\narmor=0\r\nentry_door=true\r\nhp_add=3\r\n"
    "poison_chance=0.2\r\n";

// Stand, walk, attack and special sprite of kinds 1 to 9 (kind 7 looks like the fast one).
struct KindSprites {
  int stand, walk, attack, special;
};
// Indexed by kind − 1; rows 6 and 7 are the same.
constexpr KindSprites kSprites[] = {
    {res::spr_zomb_stand1, res::spr_zomb_walk1, res::spr_zomb_attack1, -1},
    {res::spr_zomb_stand2, res::spr_zomb_walk2, res::spr_zomb_attack2, -1},
    {res::spr_zomb_stand3, res::spr_zomb_walk3, res::spr_zomb_attack3, -1},
    {res::spr_zomb_stand4, res::spr_zomb_walk4, res::spr_zomb_attack4, -1},
    {res::spr_zomb_fat_stand, res::spr_zomb_fat_walk, res::spr_zomb_fat_attack, -1},
    {res::spr_zomb_fast_stand, res::spr_zomb_fast_walk, res::spr_zomb_fast_attack, -1},
    {res::spr_zomb_fast_stand, res::spr_zomb_fast_walk, res::spr_zomb_fast_attack, -1},
    {res::spr_zombie_armor_stand, res::spr_zombie_armor_walk, res::spr_zombie_armor_attack, res::spr_zombie_armor_burst},
    {res::spr_zomb_mutation_stand, res::spr_zomb_mutation_walk, res::spr_zomb_mutation_attack, -1},
};

// Key names and the slots they fill, matched by position.
constexpr const char* kChances[] = {"bleeding_chance", "poison_chance", "infection_chance"};
constexpr int kChanceSlots[] = {var::bleeding_chance, var::poison_chance, var::infection_chance};

}  // namespace

// () -> the kinds' balance table as ini text.
GAME_SCRIPT(ini_zombies) {
  trace.Line(1);
  // The script's result is the whole ini text.
  result.Assign(&*GameValue(kZombiesIni));
  return result;
}

// Reads the calling zombie's kind (class) into its statistics and sprites.
GAME_SCRIPT(init_zombie) {
  trace.Line(1);
  // The ini is parsed anew from the script's text on every call and stays open until the close at
  // the end; all the reads below go to it.
  CallBuiltin(self, other, builtin_ini_open_from_string, {CallScript(self, other, res::ini_zombies)});
  trace.Line(2);
  // The section is "z" followed by the class, so class 3 reads [z3].
  const GameValue section = ("z" + String(Own(self, var::class_))).c_str();
  const auto real = [&](const GameValue& s, const char* key, double fallback) {
    return CallBuiltin(self, other, builtin_ini_read_real, {s, key, fallback});
  };
  trace.Line(3);
  // Each fallback applies only when the section lacks the key. Kind 1 has no armor or hp_add, so
  // both become 0.
  Slot(self, var::velocity) = real(section, "speed", 15);
  Slot(self, var::hp) = real(section, "hp", 50);
  // Full health is recorded here; the step refills toward it from armor.
  Slot(self, var::hp_) = Own(self, var::hp);
  Slot(self, var::armor) = real(section, "armor", 0);
  Slot(self, var::hp_add) = real(section, "hp_add", 0);
  trace.Line(4);
  // Only the exact text "true" switches the entry to doors. Kind 6's "false", or no key at all,
  // keeps the entry point set before this script ran.
  if (String(CallBuiltin(self, other, builtin_ini_read_string, {section, "entry_door", "false"})) == "true")
    Slot(self, var::entry_point) = res::obj_door;
  Slot(self, var::attack_dmg) = real(section, "attack", 100);
  trace.Line(5);
  // First the [all_zombies] chances are copied, then any the kind's section names replace them.
  // Kind 6 gets poison_chance 0.2 in place of 0; kind 1 keeps bleeding 0.2, poison 0, infection
  // 0.2.
  for (int i = 0; i < 3; ++i) Slot(self, kChanceSlots[i]) = real("all_zombies", kChances[i], 0);
  for (int i = 0; i < 3; ++i)
    if (Truth(CallBuiltin(self, other, builtin_ini_key_exists, {section, kChances[i]})))
      Slot(self, kChanceSlots[i]) = real(section, kChances[i], 0);
  trace.Line(6);
  Slot(self, var::spr_special) = -1;
  // A kind outside 1 to 9 leaves the walk, attack and stand sprites as they were and sprite_index
  // unchanged.
  const double kind = std::trunc(Number(Own(self, var::class_)));
  const bool found = kind >= 1 && kind <= 9;
  if (found) {
    const KindSprites& s = kSprites[int(kind) - 1];
    Slot(self, var::spr_walk) = s.walk;
    Slot(self, var::spr_att) = s.attack;
    Slot(self, var::spr_stand) = s.stand;
    // In the table only kind 8 has a special sprite; every other kind keeps -1.
    if (s.special >= 0) Slot(self, var::spr_special) = s.special;
  }
  trace.Line(7);
  CallBuiltin(self, other, builtin_ini_close);
  // Done after the close; a zombie starts on its stand sprite.
  if (found) SetBuiltin(self, builtin_sprite_index, Own(self, var::spr_stand));
  return result;
}
