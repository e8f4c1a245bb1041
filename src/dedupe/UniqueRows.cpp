/*
 * Filters a table down to the first occurrence of each non-empty row, using a hash set to
 * recognise repeats.
 */
#include "dedupe/UniqueRows.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_set>

namespace quorvant {

std::vector<Row> distinctRows(std::span<const Row> rows)
{
    const auto hash = [](const Row* row) {
        std::size_t h = 0;
        // Mixing in the running value makes the hash depend on cell order, not just on which cells
        // occur.
        for (const std::string& cell : *row)
            h ^= std::hash<std::string_view> {}(cell) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    };
    const auto equal = [](const Row* a, const Row* b) { return *a == *b; };
    // The set holds pointers into `rows`, so looking for repeats copies no row; hash and equality
    // therefore work on what is pointed to.
    std::unordered_set<const Row*, decltype(hash), decltype(equal)> seen(rows.size(), hash, equal);
    std::vector<Row> distinct;
    for (const Row& row : rows) {
        const bool empty
            = std::all_of(row.begin(), row.end(), [](const std::string& cell) { return cell.empty(); });
        if (!empty && seen.insert(&row).second)
            distinct.push_back(row);
    }
    return distinct;
}

} // namespace quorvant
