// The "File" family of built-ins: file handles, ini files and JSON, registered in their fixed
// order after the file tables are cleared.
#pragma once

void RegisterFileFunctions();
