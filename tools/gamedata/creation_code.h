// Instance creation code: the short routines a room gives its placed instances, kept in the
// manifest as text and turned into C++ functions (room_code.cpp). The language is deliberately
// tiny: statements separated by ";" or new lines, each one of
//   name = value            a game variable of the instance, or one of its settable built-ins
//   global.name = value     a global game variable
//   script(value, ...)      a call of one of the game's scripts
//   instance_create(at, at, object)
//                           a new instance of an object, at numbers or at the instance's own x, y
// where a value is a number, a "text", a resource name or irandom_range(value, value).
// Anything else is refused with the file and line of the statement.
#pragma once

#include <string>
#include <vector>

#include "tools/gamedata/manifest.h"

namespace gamedata {

struct CodeValue {
  enum class Kind { Number, Text, Resource, RandomRange, SelfPosition };
  Kind kind = Kind::Number;
  double number = 0;
  std::string text;              // the text, the resource's name, or "x" / "y" of the instance
  std::vector<CodeValue> range;  // irandom_range's two bounds
};

struct CodeStatement {
  enum class Kind { SetVariable, SetBuiltin, SetGlobal, CallScript, CreateInstance };
  Kind kind = Kind::SetVariable;
  std::string name;  // the variable, the script, or the object an instance is made of
  std::vector<CodeValue> values;  // the assigned value, the call's arguments, or the new instance's x and y
  int line = 1;                   // within the routine, from 1
};

// The built-in instance variables that creation code may set.
bool IsSettableBuiltin(const std::string& name);

// Parses one routine against the manifest's names; where is the line the text starts on.
std::vector<CodeStatement> ParseCreationCode(const std::string& text, const Where& where, const Manifest& m);

// Refuses the first routine of the manifest that does not parse.
void CheckCreationCode(const Manifest& m);

// The number of placed instances that carry creation code.
int CountInstanceCode(const Manifest& m);

// room_code.cpp: one function per instance creation code, named like its code table entry.
std::string RoomCodeSource(const Manifest& m);

}  // namespace gamedata
