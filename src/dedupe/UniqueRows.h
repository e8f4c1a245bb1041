#pragma once

#include "table/TableLayout.h"

namespace quorvant {

// Fills `unique` (given the empty table layout) with the distinct data rows of `results` in the
// order they first occur, then removes its trailing empty row; returns their count. Rows are
// equal when all five cells are, byte for byte; five empty cells never enter. Linear: hashed.
int fillUniqueRows(const GridStore& results, GridStore& unique);

} // namespace quorvant
