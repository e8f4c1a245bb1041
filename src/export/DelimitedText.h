#pragma once

#include "table/GridStore.h"

#include <QString>

#include <string>

namespace quorvant {

// The delimited text of a table, byte for byte: one line for each row, header first; a line
// is, for each column, the separator followed by the cell's text (so it starts with the
// separator and has none after the last cell); CR LF after every line, the last included.
// Cells are copied unchanged: no quoting, no escaping, no byte-order mark.
std::string delimitedText(const GridStore& table, char separator);

// Builds the text of `table` and writes it to `fileName` in one piece, replacing any file of
// that name (see writeFileAtomically for failures).
void saveDelimited(const GridStore& table, char separator, const QString& fileName);

} // namespace quorvant
