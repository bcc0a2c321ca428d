// The registrars of the built-ins: each area adds its own at start-up under one of the
// categories the runner walks ("Game", "Math", "Graphic", ...), and the runner calls them in
// its category order. The list is kept here, on the ground floor, so that an area below the
// runner's adds to it as any other does.
#pragma once

using BuiltinRegistrar = void (*)();
void Runner_AddBuiltinRegistrar(const char* category, BuiltinRegistrar registrar);
void Runner_ClearBuiltinRegistrars();
// Calls the registrars added under the category, in the order they were added.
void Runner_CallBuiltinRegistrars(const char* category);
