#pragma once

// The table that the saving tests hand over: a finished unique table built from rows of cells.

#include "table/GridStore.h"
#include "table/TableLayout.h"

#include <QMetaType>

#include <array>
#include <string>
#include <vector>

using Rows = std::vector<std::array<std::string, 5>>; // Windows-1251
Q_DECLARE_METATYPE(Rows)

// The header row and `rows` below it, no trailing empty row.
inline quorvant::GridStore tableOf(const Rows& rows)
{
    quorvant::GridStore grid;
    quorvant::resetTable(grid);
    grid.setRowCount(1 + static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < quorvant::kTableColumns; ++c)
            grid.setCell(c, static_cast<int>(r) + 1, rows[r][static_cast<std::size_t>(c)]);
    }
    return grid;
}
