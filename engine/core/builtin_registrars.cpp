// The registrars of the built-ins, by category.
#include "engine/core/builtin_registrars.h"

#include <string>
#include <vector>

namespace {

struct RegistrarEntry {
  std::string category;
  BuiltinRegistrar registrar;
};
std::vector<RegistrarEntry>& Registrars() {
  static std::vector<RegistrarEntry> registrars;
  return registrars;
}

}  // namespace

void Runner_AddBuiltinRegistrar(const char* category, BuiltinRegistrar registrar) {
  // Services are registered again by every RunnerMain; a registrar is still called once.
  for (const RegistrarEntry& entry : Registrars())
    if (entry.category == category && entry.registrar == registrar) return;
  Registrars().push_back(RegistrarEntry{category, registrar});
}

void Runner_ClearBuiltinRegistrars() { Registrars().clear(); }

void Runner_CallBuiltinRegistrars(const char* category) {
  for (const RegistrarEntry& entry : Registrars())
    if (entry.category == category) entry.registrar();
}
