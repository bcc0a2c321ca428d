// What each button of the two menu rooms does when pressed (its User event 0; the parent's click
// sound runs first unless the audio is stopped before it): the campaign entry, the survival mode,
// the three panels, quitting, and a new or continued campaign.
#include "game/foundation/persistence/save_slot.h"
#include "game/frontend/menu_slide.h"

namespace {

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(file_exists);
GAME_BUILTIN(game_end);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(room_goto);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);

constexpr int kNormal = 2;

void ClickSound(CInstance* self, CInstance* other) { CallBuiltin(self, other, builtin_event_inherited); }

void StopAudio(CInstance* self, CInstance* other, const char* tag) { CallScript(self, other, res::stop_audio_all, {tag}); }

// Leaving the menus for a campaign: normal difficulty preset and the menu's particles gone.
void PrepareCampaign(CInstance* self, CInstance* other) {
  Global(var::difficulty) = kNormal;
  CallScript(self, other, res::destroy_objects, {res::obj_particles});
}

// Click sound, the column away, the panel at the room's centre.
void OpenPanel(CInstance* self, CInstance* other, int panel) {
  ClickSound(self, other);
  MenuButtons_SendAway(self, other);
  CallBuiltin(self, other, builtin_instance_create,
              {Div(Number(GetBuiltin(self, builtin_room_width)), 2), Div(Number(GetBuiltin(self, builtin_room_height)), 2), panel});
}

}  // namespace

// The campaign menu when the save slot holds a squad, else straight to the difficulty choice.
GAME_EVENT(obj_btn_menu_campaign, Other_10) {
  trace.Line(1);
  ClickSound(self, other);
  trace.Line(2);
  if (Truth(CallBuiltin(self, other, builtin_file_exists, {"UD-survivors.ini"}))) {
    CallBuiltin(self, other, builtin_room_goto, {res::r_menu_new_game});
    return;
  }
  trace.Line(3);
  StopAudio(self, other, "au1");
  PrepareCampaign(self, other);
  CallBuiltin(self, other, builtin_room_goto, {res::r_campaign_difficult});
}

GAME_EVENT(obj_btn_menu_play, Other_10) {
  trace.Line(1);
  StopAudio(self, other, "au4");
  trace.Line(2);
  ClickSound(self, other);
  trace.Line(3);
  CallBuiltin(self, other, builtin_room_goto, {res::room_intro2});
}

GAME_EVENT(obj_btn_menu_options, Other_10) {
  trace.Line(1);
  OpenPanel(self, other, res::obj_options_details);
}

GAME_EVENT(obj_btn_menu_achievements, Other_10) {
  trace.Line(1);
  OpenPanel(self, other, res::obj_menu_achievements);
}

GAME_EVENT(obj_btn_credits, Other_10) {
  trace.Line(1);
  OpenPanel(self, other, res::obj_menu_credits);
}

GAME_EVENT(obj_btn_menu_quit, Other_10) {
  trace.Line(1);
  ClickSound(self, other);
  trace.Line(2);
  CallBuiltin(self, other, builtin_game_end);
}

GAME_EVENT(obj_btn_menu_new_game, Other_10) {
  trace.Line(1);
  StopAudio(self, other, "au3");
  trace.Line(2);
  ClickSound(self, other);
  trace.Line(3);
  PrepareCampaign(self, other);
  trace.Line(4);
  CallBuiltin(self, other, builtin_room_goto, {res::r_campaign_difficult});
}

// The encounter screen reads the campaign from the restored files. A restore that failed has put
// every file back as it was: entering would run a campaign nobody saved, so the menu stays and
// takes presses again.
GAME_EVENT(obj_btn_menu_continue, Other_10) {
  trace.Line(1);
  StopAudio(self, other, "au2");
  trace.Line(2);
  ClickSound(self, other);
  trace.Line(3);
  PrepareCampaign(self, other);
  trace.Line(4);
  const GameValue restored = CallScript(self, other, res::file_restore, SaveSlot_CampaignFiles());
  trace.Line(5);
  if (CompareConstant(restored, 0) != 0) {
    CallBuiltin(self, other, builtin_room_goto, {res::r_encounters});
    return;
  }
  trace.Line(6);
  CallBuiltin(self, other, builtin_show_debug_message, {"[continue] the save slot could not be restored"});
  WithLoop(self, other, res::obj_menu_button, [&] {
    Slot(self, var::disabled) = 0;
    Slot(self, var::pressed) = 0;
  });
}
