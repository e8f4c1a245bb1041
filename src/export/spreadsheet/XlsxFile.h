#pragma once

#include "export/spreadsheet/WorkbookModel.h"

#include <QString>

namespace quorvant::spreadsheet {

// Writes `book` as an Office Open XML workbook to `fileName`, whatever its extension. The
// file is built beside it under a scratch name and put in place in one step, so a failure
// leaves an existing file of that name as it was; failures throw Error with the path and the
// reason.
void saveXlsx(const Workbook& book, const QString& fileName);

} // namespace quorvant::spreadsheet
