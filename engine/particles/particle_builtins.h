// The particle built-ins: part_type_*, part_system_*, part_particles_*, part_emitter_* and
// effect_*. They read every argument as a real without looking at its kind: integers rounded to
// the nearest (halves to even), booleans true from 0.5.
#pragma once

// Adds the particle and effect built-ins to the built-in table, names and aliases in order.
void RegisterParticleFunctions();
