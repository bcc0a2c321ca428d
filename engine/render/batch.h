// The vertex batch: immediate drawing of a frame collects here and reaches the device in as
// few draws as the primitive type, texture and vertex layout allow.
#pragma once

#include "engine/render/device/render_device.h"

// Writable room for `count` vertices of `stride` bytes (16, 24 or 36) in the current batch, which
// is flushed first when the type, texture or layout changes or a render state is pending.
void* GR_Batch_Reserve(PrimitiveType type, int texture, int stride, int count);
// Draws what the batch holds, then sends the render states changed since it opened.
void GR_Batch_Flush();
// Forgets any vertices held (device reset, shutdown).
void GR_Batch_Reset();
