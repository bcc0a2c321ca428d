// The 3-D built-ins: 3-D mode and render state, the immediate 3-D primitive and shapes,
// projections, the world transform and its stack, matrices and the frustum, lights, models and
// the drawing utilities: 95 names registered under "3D".
#pragma once

struct FrustumPlane {
  float a, b, c, d;
};
// The planes of the last frustum_build (all 0 before the first).
const FrustumPlane* D3D_FrustumPlanes();
void D3D_Reset();

void RegisterD3DFunctions();
