// The shader built-ins: choosing and resetting the shader, uniform and sampler lookups, uniform
// values, compile and support queries, and the texture stage and texel-size built-ins.
#pragma once

// Adds the fifteen built-ins to the function table.
void RegisterShaderFunctions();
