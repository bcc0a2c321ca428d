// The desktop's own file chooser for the open and save dialogs: zenity, else kdialog, whichever is
// installed, started with an argument vector (never a shell), so names and filters reach it as
// they stand.
#pragma once

#include <string>
#include <vector>

#include "engine/platform/dialogs.h"

enum class FileChooserProgram { Zenity, KDialog };

// The argument vector that asks the program for the dialog (argv[0] is the program's path).
std::vector<std::string> FileChooser_Arguments(FileChooserProgram program, const std::string& path,
                                               const DialogQuery& query);

// Shows the dialog with the first chooser found on PATH and waits for it: true with the answer
// (OK and the chosen path, or a cancel) when one ran; false when none is installed or it could
// not be started.
bool FileChooser_Run(const DialogQuery& query, DialogAnswer* answer);

// Where a file dialog starts: the folder and the file name joined, either of them alone, or
// empty when neither is given.
std::string FileChooser_StartPath(const DialogQuery& query);
