// Ini files through the save area, and the ini built-ins over one open document.
#include "engine/platform/ini_file.h"

#include <cstring>
#include <string>

#include "engine/core/c_number.h"
#include "engine/core/console.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value.h"
#include "engine/platform/save_area.h"

namespace {

// The report given when a built-in finds no open document.
constexpr const char* kNoDocumentToRead = "Trying to read from undefined INI file";
constexpr const char* kNoDocumentToChange = "Trying to change undefined INI file";

// Module state: the built-ins' document.
std::unique_ptr<IniFile> g_scriptIni;

// ToText runs before the reset so that a changed document gets written. The text it returns is
// thrown away.
void CloseScriptIni() {
  if (g_scriptIni) g_scriptIni->ToText();
  g_scriptIni.reset();
}

// Gives null after the report. The callers then return and leave their result as it was.
IniFile* DocumentOr(const char* report) {
  if (!g_scriptIni) ReportError(report, false);
  return g_scriptIni.get();
}

// The value's display text is built, copied and the builder freed. A builder that holds no text
// gives the empty text.
std::string DisplayText(const Value* value) {
  TextBuilder text;
  text.AppendValue(value);
  std::string out = text.text ? text.text : "";
  text.Free();
  return out;
}

// A non-string argument is passed as null, which Ini_OpenFromString opens as an empty text.
void F_IniOpenFromString(Value&, CInstance*, CInstance*, int, Value* args) {
  Ini_OpenFromString(args[0].Is(ValueKind::String) ? Value_GetStringText(&args[0]) : nullptr);
}

void F_IniOpen(Value&, CInstance*, CInstance*, int, Value* args) { Ini_Open(GetArgString(args, 0)); }

// Answers with the document's text and drops the document. Without a document the answer is a null
// string.
void F_IniClose(Value& result, CInstance*, CInstance*, int, Value*) {
  if (!g_scriptIni) {
    Value_SetString(&result, nullptr);
    return;
  }
  const std::string text = g_scriptIni->ToText();
  g_scriptIni.reset();
  Value_SetString(&result, text.c_str());
}

// A missing key answers with the display text of the third argument. Example: a default of 5 comes
// back as its text form, not as a number.
void F_IniReadString(Value& result, CInstance*, CInstance*, int, Value* args) {
  IniFile* ini = DocumentOr(kNoDocumentToRead);
  if (!ini) return;
  const std::string* value = ini->Find(GetArgString(args, 0), GetArgString(args, 1));
  Value_SetString(&result, value ? value->c_str() : DisplayText(&args[2]).c_str());
}

void F_IniReadReal(Value& result, CInstance*, CInstance*, int, Value* args) {
  result.SetReal(Ini_ReadReal(GetArgString(args, 0), GetArgString(args, 1), GetArgReal(args, 2)));
}

void F_IniWriteString(Value&, CInstance*, CInstance*, int, Value* args) {
  if (IniFile* ini = DocumentOr(kNoDocumentToRead))
    ini->WriteString(GetArgString(args, 0), GetArgString(args, 1), GetArgString(args, 2));
}

void F_IniWriteReal(Value&, CInstance*, CInstance*, int, Value* args) {
  Ini_WriteReal(GetArgString(args, 0), GetArgString(args, 1), GetArgReal(args, 2));
}

// Answers 1 when the key is present and 0 when it is not. Without a document the result is left
// unset.
void F_IniKeyExists(Value& result, CInstance*, CInstance*, int, Value* args) {
  if (IniFile* ini = DocumentOr(kNoDocumentToRead))
    result.SetReal(ini->GetKey(GetArgString(args, 0), GetArgString(args, 1)) ? 1 : 0);
}

void F_IniSectionExists(Value& result, CInstance*, CInstance*, int, Value* args) {
  if (IniFile* ini = DocumentOr(kNoDocumentToRead)) result.SetReal(ini->FindSection(GetArgString(args, 0)) ? 1 : 0);
}

void F_IniKeyDelete(Value&, CInstance*, CInstance*, int, Value* args) {
  if (IniFile* ini = DocumentOr(kNoDocumentToChange)) ini->DeleteKey(GetArgString(args, 0), GetArgString(args, 1));
}

void F_IniSectionDelete(Value&, CInstance*, CInstance*, int, Value* args) {
  if (IniFile* ini = DocumentOr(kNoDocumentToChange)) ini->DeleteSection(GetArgString(args, 0));
}

// The third field of each entry is the built-in's argument count.
constexpr NamedBuiltin kBuiltins[] = {
    {"ini_open_from_string", F_IniOpenFromString, 1},
    {"ini_open", F_IniOpen, 1},
    {"ini_close", F_IniClose, 0},
    {"ini_read_string", F_IniReadString, 3},
    {"ini_read_real", F_IniReadReal, 3},
    {"ini_write_string", F_IniWriteString, 3},
    {"ini_write_real", F_IniWriteReal, 3},
    {"ini_key_exists", F_IniKeyExists, 2},
    {"ini_section_exists", F_IniSectionExists, 1},
    {"ini_key_delete", F_IniKeyDelete, 2},
    {"ini_section_delete", F_IniSectionDelete, 1},
};

}  // namespace

// A null name gives an empty document with no path. A copy in the save area is read in preference
// to the program's own file. When neither read returns a block but something exists at the name,
// the document is marked unreadable.
std::unique_ptr<IniFile> IniFile_Open(const char* name, bool log) {
  auto ini = std::make_unique<IniFile>();
  if (!name) return ini;
  ini->SetPath(name);
  int32_t size = 0;
  void* block = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &size) : LoadSave_ReadBundleFile(name, &size);
  if (block) {
    const std::string text(static_cast<const char*>(block), size_t(size));
    // The block is freed once its bytes have been copied into the text.
    MemoryManager::Free(block);
    if (log) RunnerConsole.Output("%s file contents: %s\n", name, text.c_str());
    ini->Parse(text);
  } else if (LoadSave_AnythingAt(name)) {
    ini->SetUnreadable();
  }
  return ini;
}

bool IniFile_WriteToSaveArea(const std::string& path, const std::string& text) {
  if (LoadSave_WriteFile(path.c_str(), text.data(), int32_t(text.size()))) return true;
  RunnerConsole.Output("Error writing ini file %s\n", path.c_str());
  return false;
}

IniFile* ScriptIni() { return g_scriptIni.get(); }

// The previous document is closed first, which writes it if it changed.
void Ini_Open(const char* name) {
  CloseScriptIni();
  g_scriptIni = IniFile_Open(name, false);
}

void Ini_OpenFromString(const char* text) {
  CloseScriptIni();
  g_scriptIni = std::make_unique<IniFile>();
  g_scriptIni->OpenFromString(text ? text : "");
}

double Ini_ReadReal(const char* section, const char* key, double fallback) {
  IniFile* ini = DocumentOr(kNoDocumentToRead);
  if (!ini) return fallback;
  const std::string* value = ini->Find(section, key);
  // The value is parsed with no end pointer, so trailing characters are ignored.
  return value ? CNumber_Parse(value->c_str(), nullptr) : fallback;
}

void Ini_WriteReal(const char* section, const char* key, double number) {
  // Example: 2.5 is stored as "2.500000".
  if (IniFile* ini = DocumentOr(kNoDocumentToRead)) ini->WriteString(section, key, CNumber_Format("%f", number).c_str());
}

std::span<const NamedBuiltin> Ini_Builtins() { return kBuiltins; }

// Unlike CloseScriptIni, this skips ToText, so a changed document is not written.
void Ini_Reset() { g_scriptIni.reset(); }
