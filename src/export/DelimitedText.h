#pragma once

#include "table/GridStore.h"

#include <QString>

namespace quorvant {

// Writes `table` to `fileName` as delimited text, replacing any file of that name: one line
// for each row, header first; a line is, for each column, the separator followed by the
// cell's text (so it starts with the separator and has none after the last cell); CR LF after
// every line, the last included. Cells are copied byte for byte: no quoting, no escaping, no
// byte-order mark. The text goes out row by row through a small buffer, so a save needs no
// second copy of the rows. Failures throw Error naming the file and the system's reason (see
// ScratchFile).
void saveDelimited(const GridStore& table, char separator, const QString& fileName);

} // namespace quorvant
