#pragma once

#include "table/TableLayout.h"

namespace quorvant {

// Fills `unique` (already given the empty table layout) with the distinct data rows of
// `results` in the order of their first occurrence, then removes its trailing empty row.
// Rows are equal when all five cells are equal byte for byte; a row of five empty cells
// never enters. Returns the number of distinct rows. Linear in the rows: the rows are hashed.
int fillUniqueRows(const GridStore& results, GridStore& unique);

} // namespace quorvant
