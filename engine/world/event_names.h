// Event, key and mouse names in words, for the error report and other messages. The texts live
// in static buffers that the next call overwrites: main thread only, one text at a time.
#pragma once

const char* Event_Describe(int type, int sub);
const char* KeyName(int key);
const char* MouseEventName(int sub);
const char* OtherEventName(int sub);
const char* AsyncEventName(int sub);
