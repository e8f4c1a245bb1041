/*
 * Streams rows into a ScratchFile as lines of text; the separator precedes every cell, so a and b
 * with ';' give ";a;b".
 */
#include "export/DelimitedText.h"

#include "export/ScratchFile.h"

#include <string_view>

namespace quorvant {

void saveDelimited(std::span<const Row> table, char separator, const QString& fileName)
{
    ScratchFile file(fileName);
    const std::string_view separatorText(&separator, 1);
    for (const Row& row : table) {
        for (const std::string& cell : row) {
            file.write(separatorText);
            file.write(cell);
        }
        file.write("\r\n");
    }
    // Sends out what is still buffered, which the destructor would drop.
    file.commit();
}

} // namespace quorvant
