#include "export/DelimitedText.h"

#include "export/ScratchFile.h"

#include <string_view>

namespace quorvant {

void saveDelimited(const GridStore& table, char separator, const QString& fileName)
{
    ScratchFile file(fileName);
    const std::string_view separatorText(&separator, 1);
    const int rows = table.rowCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < table.colCount(); ++c) {
            file.write(separatorText);
            file.write(table.cell(c, r));
        }
        file.write("\r\n");
    }
    file.commit();
}

} // namespace quorvant
