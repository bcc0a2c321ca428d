// The cell tests the field's own loops make many times over, as the scripts of the same names
// make them.
#pragma once

#include "game/foundation/game_support.h"

// grid_check_cell: (gx, gy) lies inside the grids and holds 0 in both a and b.
bool CellGrid_CheckCell(CInstance* self, CInstance* other, const GameValue& a, const GameValue& b, const GameValue& gx,
                        const GameValue& gy);
// grid_conv_pos_to_cell_pos: the grid cell [column, row] that contains the pixel (x, y).
GameValue CellGrid_CellOf(const GameValue& x, const GameValue& y);
