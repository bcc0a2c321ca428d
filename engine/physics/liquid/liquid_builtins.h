// The liquid-particle rows of "Physics" (every name that begins with physics_particle_).
#pragma once

void RegisterPhysicsParticleFunctions();
