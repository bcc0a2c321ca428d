// The registrars of the built-ins: each area adds its own at start-up under one of the
// categories the runner walks ("Game", "Math", "Graphic", ...), and the runner calls them in
// its category order. The list is kept here, on the ground floor, so that an area below the
// runner's adds to it as any other does.
#pragma once

using BuiltinRegistrar = void (*)();
// Areas register from the ground up, but a category's rows keep an order of their own (the
// buffer rows before the vertex rows, say): a registrar's rank places it inside its category,
// lower ranks first, registrars of equal rank in the order they were added.
// The ranks inside "Shaders": the shader and vertex-format rows (0), the store rows, the push rows.
constexpr int kSteamRegistrarRank = 1;
constexpr int kPushRegistrarRank = 2;
void Runner_AddBuiltinRegistrar(const char* category, BuiltinRegistrar registrar, int rank = 0);
// Ranks inside "Graphic": rendering's rows up to its surfaces, the skeleton rows (resources),
// then rendering's last rows (vector-sprite anti-aliasing).
constexpr int kGraphicRankRender = 0, kGraphicRankSkeleton = 1, kGraphicRankRenderLast = 2;
void Runner_ClearBuiltinRegistrars();
// Calls the registrars added under the category, by rank.
void Runner_CallBuiltinRegistrars(const char* category);
