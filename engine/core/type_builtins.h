// The built-ins that ask a value for its kind, and those that measure, read and write arrays by
// function call instead of by index syntax.
#pragma once

// Registers is_bool ... is_matrix and array_length_1d ... array_set_2D_post, in table order.
void TypeBuiltins_Register();
