// The physics built-ins of the world, fixtures, bodies and overlaps: every one works on the
// current room's world. Arguments are read as their real payload whatever their kind: ids and
// integers rounded to the nearest (halves to even), booleans true above 0.5, pixels scaled to
// metres. Failures are reported as non-fatal errors and the built-in returns.
#pragma once

// Adds the physics built-ins to the built-in table, in their registration order.
void RegisterPhysicsFunctions();
