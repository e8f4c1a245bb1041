#include "export/DelimitedText.h"

#include "export/FileWriter.h"

#include <array>
#include <cstring>
#include <string_view>

namespace quorvant {
namespace {

// Collects small pieces and hands them to the file a buffer at a time; a piece as big as the
// buffer goes straight through, so the memory a save takes does not grow with the cells.
class BufferedFile {
public:
    explicit BufferedFile(ScratchFile& file)
        : file_(file)
    {
    }

    void append(std::string_view bytes)
    {
        if (bytes.size() > buffer_.size() - used_) {
            flush();
            if (bytes.size() >= buffer_.size())
                return file_.write(bytes);
        }
        std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }

    void flush()
    {
        file_.write({ buffer_.data(), used_ });
        used_ = 0;
    }

private:
    ScratchFile& file_;
    std::array<char, 64 * 1024> buffer_;
    std::size_t used_ = 0;
};

} // namespace

void saveDelimited(const GridStore& table, char separator, const QString& fileName)
{
    ScratchFile file(fileName);
    BufferedFile out(file);
    const std::string_view separatorText(&separator, 1);
    const int rows = table.rowCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < table.colCount(); ++c) {
            out.append(separatorText);
            out.append(table.cell(c, r));
        }
        out.append("\r\n");
    }
    out.flush();
    file.commit();
}

} // namespace quorvant
