#include "dedupe/UniqueRows.h"

#include <functional>
#include <string_view>
#include <unordered_set>

namespace quorvant {

int fillUniqueRows(const GridStore& results, GridStore& unique)
{
    // Keys are row numbers of `results`; hashing and comparing read the five cells there.
    const auto hashRow = [&results](int row) {
        std::size_t h = 0;
        for (int c = 0; c < kTableColumns; ++c) {
            const std::size_t cellHash = std::hash<std::string_view>{}(results.cell(c, row));
            h ^= cellHash + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        }
        return h;
    };
    const auto sameRow = [&results](int a, int b) {
        for (int c = 0; c < kTableColumns; ++c) {
            if (results.cell(c, a) != results.cell(c, b))
                return false;
        }
        return true;
    };
    const auto isEmptyRow = [&results](int row) {
        for (int c = 0; c < kTableColumns; ++c) {
            if (!results.cell(c, row).empty())
                return false;
        }
        return true;
    };

    const int lastRow = results.rowCount() - 1; // read once, as the scan's bound
    std::unordered_set<int, decltype(hashRow), decltype(sameRow)> seen(
        static_cast<std::size_t>(lastRow) + 1, hashRow, sameRow);
    for (int r = 1; r <= lastRow; ++r) {
        // An all-empty row always meets the trailing empty row of the unique table.
        if (isEmptyRow(r) || !seen.insert(r).second)
            continue;
        unique.appendRow();
        const int target = unique.currentRow();
        for (int c = 0; c < kTableColumns; ++c)
            unique.setCell(c, target, results.cell(c, r));
    }
    DeleteRow(unique, unique.rowCount() - 1);
    return unique.rowCount() - 1;
}

} // namespace quorvant
