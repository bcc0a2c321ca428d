// The start-up splash: the built-in picture or the game's "splash.png", fitted into the window.
#pragma once

#include <cstddef>
#include <cstdint>

// Clears the frame to black and draws the image (PNG bytes, or the built-in picture when png is
// null) between the given fractions of the window; bottomV is the image's bottom texture
// coordinate. The texture is made on first use and kept until GR_Splash_Free.
void GR_DrawSplash(const uint8_t* png, size_t size, float left, float top, float right, float bottom, float bottomV);
void GR_Splash_Free();
