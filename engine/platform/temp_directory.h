// The run's temporary folder: made at start-up under $TMPDIR (else the C library's temporary
// folder) as "rw_ttt_<number>", readable only by the user, and removed with everything in it at
// shutdown.
#pragma once

#include <string>

// Makes the folder (start-up). The name is drawn at random and the folder created in one step;
// a name that exists already is never reused, another number is drawn instead.
void TempDirectory_Init();
// Creates the folder of that name (mode 0700); false when it exists or cannot be made.
bool TempDirectory_Make(const std::string& path);
// Removes the folder with its contents; links inside are removed, not followed (shutdown, and
// at the process's exit when no shutdown ran).
void TempDirectory_Delete();
// The folder with no final separator; empty before start-up or when none could be made.
const std::string& GetTempDirectory();
