#!/usr/bin/env bash
# scripts/check-floors on copies of the engine: the tree as it stands passes, and each include
# planted below fails the check (or passes it) as the floors say, the failures naming the
# planted line.
#   check_floors_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
check="$source_dir/scripts/check-floors"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/base"
cp -r "$source_dir/README.md" "$source_dir/engine" "$work/base/"

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

out=$("$check" "$work/base" 2>&1)
[[ $? == 0 ]] || fail "the tree as it stands: $out"

# file | line planted after the file's first include | expected exit code
cases=(
  'engine/data/ds_map.cpp|#include "engine/audio/audio_engine.h"|1'
  'engine/core/value.cpp|#include "engine/world/instance.h"|1'
  'engine/core/seams/render_services.h|#include "engine/render/textures.h"|1'
  'engine/world/room.cpp|  #  include "engine/particles/particle_system.h"|1'
  'engine/render/batch.cpp|#include "engine/unknown/thing.h"|1'
  'engine/host/joystick.cpp|#include "../world/room.h"|1'
  'engine/audio/audio_engine.cpp|#include "engine/render/colour.h"|0'
  'engine/particles/effects.cpp|#include "engine/core/seams/audio_services.h"|0'
  'engine/world/room.cpp|#include "engine/world/instance.h"|0'
  'engine/particles/effects.cpp|#include "engine/physics/physics_world.h"|1'
  'engine/physics/contacts.cpp|#include "engine/platform/dialogs.h"|1'
  'engine/physics/physics_world.cpp|#include "engine/particles/particle_system.h"|0'
  'engine/platform/dialogs.cpp|#include "engine/physics/physics_world.h"|0'
  'engine/audio/audio_engine.cpp|#include "engine/debugger/debugger.h"|1'
  'engine/debugger/debugger.cpp|#include "engine/audio/audio_engine.h"|0'
)
n=0
for entry in "${cases[@]}"; do
  IFS='|' read -r file planted expected <<<"$entry"
  n=$((n + 1))
  copy="$work/case$n"
  cp -al "$work/base" "$copy"
  first=$(grep -n -m1 '^#include' "$copy/$file" | cut -d: -f1)
  sed -i "${first}a\\
$planted" "$copy/$file"
  line=$((first + 1))
  out=$("$check" "$copy" 2>&1)
  code=$?
  if [[ $code != "$expected" ]]; then
    fail "$file with '$planted': exit $code, expected $expected; output: $out"
  elif [[ $expected == 1 ]] && ! grep -qF "$file:$line: $planted" <<<"$out"; then
    fail "$file with '$planted': the line is not named; output: $out"
  elif [[ $expected == 1 && $(grep -c . <<<"$out") != 1 ]]; then
    fail "$file with '$planted': more than the planted line reported; output: $out"
  fi
done

# A new folder of sources that is on no floor.
n=$((n + 1))
cp -al "$work/base" "$work/case$n"
mkdir -p "$work/case$n/engine/scripting"
echo '#include "engine/core/value.h"' >"$work/case$n/engine/scripting/vm.cpp"
out=$("$check" "$work/case$n" 2>&1)
[[ $? == 1 && $out == *"engine/scripting/: an area that is on no floor"* ]] || fail "an area on no floor: $out"

# Without the order line nothing can be checked: that is an error, not a pass.
n=$((n + 1))
cp -al "$work/base" "$work/case$n"
sed -i '/^ *core → /d' "$work/case$n/README.md"
out=$("$check" "$work/case$n" 2>&1)
[[ $? == 2 && $out == *"no floor order"* ]] || fail "a README without the order: $out"

echo "$((n + 1 - failures)) passed, $failures failed"
((failures == 0))
