#include "dedupe/UniqueRows.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <string_view>

namespace quorvant {
namespace {

std::size_t hashOf(const Row& row)
{
    std::size_t h = 0;
    for (const std::string& cell : row)
        h ^= std::hash<std::string_view> {}(cell) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

} // namespace

std::vector<Row> distinctRows(std::span<const Row> rows)
{
    // The rows kept, by hash, in one flat open-addressed table at most half full: no
    // allocation per row, and a probe reads neighbouring slots.
    struct Slot {
        std::size_t hash = 0;
        const Row* row = nullptr;
    };
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, 2 * (rows.size() + 1)));
    const std::size_t mask = capacity - 1;
    std::vector<Slot> seen(capacity);
    std::vector<Row> distinct;

    for (const Row& row : rows) {
        if (std::all_of(row.begin(), row.end(), [](const std::string& cell) { return cell.empty(); }))
            continue;
        const std::size_t hash = hashOf(row);
        std::size_t at = hash & mask;
        while (seen[at].row && !(seen[at].hash == hash && *seen[at].row == row))
            at = (at + 1) & mask;
        if (seen[at].row)
            continue; // met before
        seen[at] = { hash, &row };
        distinct.push_back(row);
    }
    return distinct;
}

} // namespace quorvant
