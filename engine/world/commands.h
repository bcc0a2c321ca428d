// The run commands behind the instance, collision, motion and room built-ins: which events run
// at once, what is only marked or requested for later, which instances a search considers and
// in which order, and the failures' messages.
#pragma once

#include <cstdint>

class CInstance;

// The text followed by the number in decimal, in one buffer valid until the next call.
const char* Command_Message(const char* text, int32_t number);

// Instance lifecycle. Create and Destroy run their events at once; an object change is applied
// at the end of the event batch.
CInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y);
void Command_InstanceDestroy(CInstance* instance);
void Command_InstanceChange(CInstance* instance, int32_t objectIndex, bool performEvents);
void Command_SetSprite(CInstance* instance, int32_t sprite);

// Searches over a target (-3 every active instance front to back, 100000 and above an instance
// id, else an object and its descendants); marked and deactivated instances are skipped and
// the first in the target's order wins.
int32_t Command_InstanceNumber(int32_t target);
CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe);
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe);
CInstance* Command_InstancePosition(float x, float y, int32_t target);
bool Command_PositionOccupied(float x, float y, int32_t target);
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
// The first candidate the instance would meet at (x, y); the instance stays where it was.
CInstance* Command_InstancePlace(CInstance* instance, float x, float y, int32_t target);
bool Command_PlaceMeeting(CInstance* instance, float x, float y, int32_t target);
// Whether the instance at (x, y) would meet no instance (PlaceEmpty) or no solid one (PlaceFree).
bool Command_PlaceEmpty(CInstance* instance, float x, float y);
bool Command_PlaceFree(CInstance* instance, float x, float y);
void Command_PositionDestroy(float x, float y);
void Command_PositionChange(float x, float y, int32_t objectIndex, bool performEvents);

// Moving
void Command_MoveSnap(CInstance* instance, float hsnap, float vsnap);
void Command_MoveWrap(CInstance* instance, bool horizontal, bool vertical);
void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed);
void Command_MoveContact(CInstance* instance, float direction, float maximum, bool all);
bool Command_MoveOutside(CInstance* instance, float direction, float maximum, bool all);
void Command_MoveBounce(CInstance* instance, bool advanced, bool all);

// Rooms and the game: requests the main loop takes up after the frame.
void Command_RoomGoto(int32_t room);
void Command_RoomGotoPrevious();
void Command_RoomGotoNext();
void Command_RoomRestart();
void Command_GameEnd();
void Command_GameRestart();

// Saves the window's pixels as a PNG file.
void Command_SaveScreen(const char* name);
// Writes every entry of the archive below the folder; the number of entries, 0 when the archive
// does not open. Entries named absolutely or with a ".." part are skipped.
int32_t Command_ZipUnzip(const char* archive, const char* folder);
