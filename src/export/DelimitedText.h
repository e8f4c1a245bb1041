#pragma once

#include "export/ScratchFile.h"
#include "table/Row.h"

#include <span>

namespace quorvant {

// Writes `table` (the header first) to `fileName` through a ScratchFile: each cell after the separator,
// its bytes as they are (no quoting, no byte-order mark), CR LF after every line. Throws Error.
inline void saveDelimited(std::span<const Row> table, char separator, const QString& fileName)
{
    ScratchFile file(fileName);
    for (const Row& row : table) {
        for (const std::string& cell : row) {
            file.write({ &separator, 1 });
            file.write(cell);
        }
        file.write("\r\n");
    }
    file.commit();
}

} // namespace quorvant
