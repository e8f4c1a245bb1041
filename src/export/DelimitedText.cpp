#include "export/DelimitedText.h"

#include "export/FileWriter.h"

namespace quorvant {

std::string delimitedText(const GridStore& table, char separator)
{
    std::string text;
    const int rows = table.rowCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < table.colCount(); ++c) {
            text += separator;
            text += table.cell(c, r);
        }
        text += "\r\n";
    }
    return text;
}

void saveDelimited(const GridStore& table, char separator, const QString& fileName)
{
    writeFileAtomically(fileName, delimitedText(table, separator));
}

} // namespace quorvant
