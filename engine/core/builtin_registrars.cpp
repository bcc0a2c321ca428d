// The registrars of the built-ins, by category.
#include "engine/core/builtin_registrars.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct RegistrarEntry {
  std::string category;
  BuiltinRegistrar registrar;
  int rank;
};
std::vector<RegistrarEntry>& Registrars() {
  static std::vector<RegistrarEntry> registrars;
  return registrars;
}

}  // namespace

void Runner_AddBuiltinRegistrar(const char* category, BuiltinRegistrar registrar, int rank) {
  // Services are registered again by every RunnerMain; a registrar is still called once.
  for (const RegistrarEntry& entry : Registrars())
    if (entry.category == category && entry.registrar == registrar) return;
  Registrars().push_back(RegistrarEntry{category, registrar, rank});
}

void Runner_ClearBuiltinRegistrars() { Registrars().clear(); }

void Runner_CallBuiltinRegistrars(const char* category) {
  std::vector<const RegistrarEntry*> ranked;
  for (const RegistrarEntry& entry : Registrars())
    if (entry.category == category) ranked.push_back(&entry);
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const RegistrarEntry* a, const RegistrarEntry* b) { return a->rank < b->rank; });
  // Copied first: a registrar may add others.
  std::vector<BuiltinRegistrar> calls;
  for (const RegistrarEntry* entry : ranked) calls.push_back(entry->registrar);
  for (BuiltinRegistrar call : calls) call();
}
