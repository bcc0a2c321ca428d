// What the tutorial map's story and the base's tutorial share: their message slot and step flags,
// the alarms held while an upgrade overlay is open, and the first zombie wave.
#pragma once

class CInstance;

// Four shells for the squad; the object draws nothing; step 0 not begun, no message yet and none
// of the 30 step flags set.
void TutorialStory_Reset(CInstance* self, CInstance* other);
// While the full-screen post effect runs (an upgrade overlay is open), alarms 0 and 1 stand still.
void TutorialStory_HoldAlarms(CInstance* self, CInstance* other);
// Four zombies at the map's spawn points, the spawn controllers' regular waves begun, and the
// end of this wave watched for.
void TutorialStory_ZombieWave(CInstance* self, CInstance* other);
