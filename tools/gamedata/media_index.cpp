/*
 * Builds C++ source text from a Manifest's sounds, paths, shaders and fonts for a generated index
 * header and a start-up check. MediaIndexDeclarations gives one constant per named slot and a slot
 * count for each kind. MediaCheckTables gives, for each kind, a table of names and constants that
 * refers to each constant as res::<name>. The loops from MediaCheckStatements walk those tables
 * and compare the engine's name at each index with the expected one.
 */
#include "tools/gamedata/media_index.h"

#include <sstream>

#include "tools/gamedata/manifest.h"

namespace gamedata {

namespace {

template <typename T>
void Declarations(std::ostringstream& s, const std::vector<T>& table, const char* countName) {
  // Unnamed slots get no constant but still count in the size below, so slots {a, "", b} give two
  // constants and a count of 3.
  for (const T& t : table)
    if (!t.name.empty()) s << "inline constexpr int " << t.name << " = " << t.index << ";\n";
  s << "inline constexpr int " << countName << " = " << table.size() << ";\n\n";
}

template <typename T>
void Table(std::ostringstream& s, const char* tableName, const std::vector<T>& table) {
  s << "const Expected " << tableName << "[] = {\n";
  for (const T& t : table)
    if (!t.name.empty()) s << "    {\"" << t.name << "\", res::" << t.name << "},\n";
  // This null-name sentinel ends each generated loop in MediaCheckStatements.
  s << "    {nullptr, 0}};\n";
}

}  // namespace

std::string MediaIndexDeclarations(const Manifest& m) {
  std::ostringstream s;
  Declarations(s, m.sounds, "kSoundSlots");
  Declarations(s, m.paths, "kPathSlots");
  Declarations(s, m.shaders, "kShaderSlots");
  Declarations(s, m.fonts, "kFontSlots");
  return s.str();
}

std::string MediaCheckIncludes() {
  return "#include \"engine/audio/audio_engine.h\"\n#include \"engine/render/shaders.h\"\n"
         "#include \"engine/resources/font.h\"\n#include \"engine/resources/path.h\"\n";
}

std::string MediaCheckTables(const Manifest& m) {
  std::ostringstream s;
  Table(s, "kSounds", m.sounds);
  Table(s, "kPaths", m.paths);
  Table(s, "kShaders", m.shaders);
  Table(s, "kFonts", m.fonts);
  // When Shader_Get finds no shader, ShaderName passes a null to Same rather than dereferencing
  // it.
  s << "const char* ShaderName(int index) {\n  const Shader* shader = Shader_Get(index);\n"
    << "  return shader ? shader->name : nullptr;\n}\n";
  return s.str();
}

std::string MediaCheckStatements() {
  // Each generated line uses the comma operator to fill *why and return false at the first
  // mismatch.
  return "  for (const Expected* e = kSounds; e->name; ++e)\n"
         "    if (!Same(Audio_GetAssetName(e->index), e->name)) return *why = std::string(\"sound \") + e->name + \" is not at \" + std::to_string(e->index), false;\n"
         "  for (const Expected* e = kPaths; e->name; ++e)\n"
         "    if (!Same(Path_Name(e->index), e->name)) return *why = std::string(\"path \") + e->name + \" is not at \" + std::to_string(e->index), false;\n"
         "  for (const Expected* e = kShaders; e->name; ++e)\n"
         "    if (!Same(ShaderName(e->index), e->name)) return *why = std::string(\"shader \") + e->name + \" is not at \" + std::to_string(e->index), false;\n"
         "  for (const Expected* e = kFonts; e->name; ++e)\n"
         "    if (!Same(Font_Name(e->index), e->name)) return *why = std::string(\"font \") + e->name + \" is not at \" + std::to_string(e->index), false;\n";
}

}  // namespace gamedata
