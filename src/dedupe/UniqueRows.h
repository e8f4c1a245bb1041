#pragma once

#include "table/Row.h"

#include <span>
#include <vector>

namespace quorvant {

// The distinct rows among `rows` in the order they first occur. Rows are equal when all five
// cells are, byte for byte; a row of five empty cells never enters. Linear: hashed.
std::vector<Row> distinctRows(std::span<const Row> rows);

} // namespace quorvant
