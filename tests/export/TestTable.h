#pragma once

// The table that the saving tests hand over: the header row and rows of cells below it.

#include "table/ResultsModel.h"

#include <QMetaType>

#include <array>
#include <string>
#include <vector>

using Rows = std::vector<quorvant::Row>; // Windows-1251
Q_DECLARE_METATYPE(Rows)

// The header row and `rows` below it, no trailing empty row.
inline Rows tableOf(const Rows& rows)
{
    Rows table { quorvant::headerRow() };
    table.insert(table.end(), rows.begin(), rows.end());
    return table;
}
