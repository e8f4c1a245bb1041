#pragma once

#include "table/Row.h"

#include <QString>

#include <span>

namespace quorvant {

// Writes `table` (every row, the header first) to `fileName` as delimited text through a ScratchFile, row by
// row: for each column the separator, then the cell's bytes as they are (no quoting, no byte-order mark); CR
// LF after every line, the last included. Failures throw Error naming the file and why.
void saveDelimited(std::span<const Row> table, char separator, const QString& fileName);

} // namespace quorvant
