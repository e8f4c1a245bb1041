#include "export/spreadsheet/WorkbookModel.h"

#include <functional>

namespace quorvant::spreadsheet {
namespace {

void combine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

std::size_t CellFormatHash::operator()(const CellFormat& f) const
{
    std::size_t seed = std::hash<std::string>()(f.fontName);
    combine(seed, std::hash<std::string>()(f.numberFormat));
    combine(seed, static_cast<std::size_t>(f.fontSize));
    combine(seed, static_cast<std::size_t>(f.bold));
    combine(seed, static_cast<std::size_t>(f.fontColor));
    combine(seed, static_cast<std::size_t>(f.fillColorIndex));
    combine(seed, static_cast<std::size_t>(f.border));
    combine(seed, static_cast<std::size_t>(f.alignment));
    return seed;
}

FormatTable::FormatTable()
{
    intern(CellFormat {});
}

std::uint32_t FormatTable::intern(const CellFormat& format)
{
    const auto [it, added] = ids_.try_emplace(format, static_cast<std::uint32_t>(formats_.size()));
    if (added)
        formats_.push_back(format);
    return it->second;
}

SheetRow& Sheet::row(int row)
{
    const auto index = static_cast<std::size_t>(row - 1);
    if (index >= rows.size())
        rows.resize(index + 1);
    return rows[index];
}

Cell& Sheet::cell(int row, int col)
{
    auto& cells = this->row(row).cells;
    const auto index = static_cast<std::size_t>(col - 1);
    if (index >= cells.size())
        cells.resize(index + 1);
    return cells[index];
}

std::optional<double> wholeNumber(std::string_view text)
{
    if (text.empty() || text.size() > 15)
        return std::nullopt;
    if (text.size() > 1 && text.front() == '0')
        return std::nullopt;
    double value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace quorvant::spreadsheet
