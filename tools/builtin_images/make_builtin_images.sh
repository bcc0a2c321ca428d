#!/usr/bin/env bash
# Regenerates engine/render/builtin_images_data.cpp (needs FreeType, libpng and the DejaVu fonts).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O2 -o "$tmp/make" "$root/tools/builtin_images/make_builtin_images.cpp" \
  $(pkg-config --cflags --libs freetype2 libpng)
fonts=/usr/share/fonts/truetype/dejavu
"$tmp/make" "$fonts/DejaVuSansMono.ttf" "$fonts/DejaVuSans-Bold.ttf" "$fonts/DejaVuSans.ttf" "$root/engine/render/builtin_images_data.cpp"
