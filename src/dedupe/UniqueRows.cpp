#include "dedupe/UniqueRows.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <ranges>
#include <string_view>
#include <vector>

namespace quorvant {

int fillUniqueRows(const GridStore& results, GridStore& unique)
{
    const auto hashRow = [&results](int row) {
        std::size_t h = 0;
        for (int c = 0; c < kTableColumns; ++c) {
            const std::size_t cellHash = std::hash<std::string_view> {}(results.cell(c, row));
            h ^= cellHash + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        }
        return h;
    };
    const auto columns = std::views::iota(0, kTableColumns);
    const auto sameRow = [&](int a, int b) {
        return std::ranges::all_of(columns, [&](int c) { return results.cell(c, a) == results.cell(c, b); });
    };
    const auto isEmptyRow = [&](int row) {
        return std::ranges::all_of(columns, [&](int c) { return results.cell(c, row).empty(); });
    };

    const int lastRow = results.rowCount() - 1; // read once, as the scan's bound
    // The rows seen, by hash, in one flat open-addressed table at most half full: no
    // allocation per row, and a probe reads neighbouring slots.
    struct Slot {
        std::size_t hash = 0;
        int row = -1;
    };
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, 2 * std::size_t(lastRow + 1)));
    const std::size_t mask = capacity - 1;
    std::vector<Slot> seen(capacity);

    for (int r = 1; r <= lastRow; ++r) {
        // An all-empty row always meets the trailing empty row of the unique table.
        if (isEmptyRow(r))
            continue;
        const std::size_t hash = hashRow(r);
        std::size_t at = hash & mask;
        bool repeated = false;
        for (; seen[at].row >= 0; at = (at + 1) & mask) {
            if (seen[at].hash == hash && sameRow(seen[at].row, r)) {
                repeated = true;
                break;
            }
        }
        if (repeated)
            continue;
        seen[at] = { hash, r };
        unique.appendRow();
        const int target = unique.currentRow();
        for (int c = 0; c < kTableColumns; ++c)
            unique.setCell(c, target, results.cell(c, r));
    }
    deleteRow(unique, unique.rowCount() - 1);
    return unique.rowCount() - 1;
}

} // namespace quorvant
