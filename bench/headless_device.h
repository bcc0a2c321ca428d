// The display state and graphics device the drawing benchmarks start from: the window, header,
// options and transforms back at their defaults, and a device on the offscreen window (a
// benchmark without one cannot run, so it ends with a message).
#pragma once

#include <cstdio>
#include <cstdlib>

#include "engine/render/graphics_device.h"
#include "engine/render/main_window.h"
#include "engine/render/transforms.h"
#include "engine/world/game_options.h"
#include "engine/world/header_chunk.h"

inline void Bench_ResetDisplayState() {
  Header_Reset();
  Options_Reset();
  MainWindow_Reset();
  Transforms_Reset();
}

inline void Bench_OpenDevice(int width, int height) {
  if (!GR_Window_Create(width, height) || !GR_D3D_Init(width, height, 0)) {
    std::fprintf(stderr, "no graphics device\n");
    std::exit(1);
  }
}
