// Ini files of the game: documents read through the save area and written back into it when
// changed, the one document the ini built-ins work on, and those built-ins.
#pragma once

#include <memory>
#include <span>

#include "engine/core/ini_document.h"
#include "engine/platform/builtin_list.h"

// A document for the name: read from the save area when the file is there, else from the
// program's side; empty when missing. With log set a file that was found is logged whole.
std::unique_ptr<IniFile> IniFile_Open(const char* name, bool log);
// Writes a text to a document's path (write translation, folders made); the writer that the
// documents use once the platform layer is up.
bool IniFile_WriteToSaveArea(const std::string& path, const std::string& text);

// The document of the built-ins, or null.
IniFile* ScriptIni();
// Closes the current document (written when changed) and opens the named file or the text.
void Ini_Open(const char* name);
void Ini_OpenFromString(const char* text);
// The value as a number (C locale; a text that is no number gives 0), or the fallback; without
// a document the report "Trying to read from undefined INI file" and the fallback.
double Ini_ReadReal(const char* section, const char* key, double fallback);
// Writes the number with six decimals.
void Ini_WriteReal(const char* section, const char* key, double number);

// The ini built-ins in their registration order.
std::span<const NamedBuiltin> Ini_Builtins();
// Test hook: the open document dropped unwritten.
void Ini_Reset();
