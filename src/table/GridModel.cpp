#include "table/GridModel.h"

#include "common/Cp1251.h"

#include <utility>

namespace quorvant {
namespace {

QString shownText(std::string_view cell)
{
    // Laying out a text costs its whole length, however little of it fits: a cell shows its
    // beginning, and an ellipsis when more follows.
    if (cell.size() <= GridModel::kShownChars)
        return cp1251::toQString(cell);
    return cp1251::toQString(cell.substr(0, GridModel::kShownChars)) + QChar(0x2026);
}

QVariant toolTipText(std::string_view cell)
{
    if (cell.empty())
        return {};
    // Escaped, markup in a cell shows as it stands; as rich text the tip wraps its lines.
    QString text = cp1251::toQString(cell.substr(0, GridModel::kToolTipChars));
    if (cell.size() > GridModel::kToolTipChars)
        text += QChar(0x2026);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); // one break, as the site meant it
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped()
        + QStringLiteral("</p>");
}

} // namespace

void GridModel::replaceStore(GridStore&& cells)
{
    layoutAboutToChange();
    store_ = std::move(cells);
    store_.setListener(this);
    layoutChanged();
}

void GridModel::holdAppendedRows(bool hold)
{
    if (!hold)
        showHeldRows();
    holding_ = hold;
}

void GridModel::showHeldRows()
{
    if (heldRows_ == 0)
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + heldRows_ - 1);
    heldRows_ = 0;
    endInsertRows();
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole))
        return {};
    const std::string& cell = store_.cell(index.column(), storeRow(index.row()));
    if (role == Qt::ToolTipRole)
        return toolTipText(cell);
    // The editor gets the whole text, as do the files, which read the store itself.
    return role == Qt::EditRole ? cp1251::toQString(cell) : shownText(cell);
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // What the user types is kept as the table keeps everything: Windows-1251.
    store_.setCell(index.column(), storeRow(index.row()), cp1251::fromQString(value.toString()));
    return true;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + headerRows();
    if (!hasHeaderRow())
        return {};
    return shownText(store_.cell(section, 0));
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const bool fixedCell = storeRow(index.row()) < store_.fixedRows() || index.column() < store_.fixedCols();
    if (editable_ && !fixedCell)
        f |= Qt::ItemIsEditable;
    return f;
}

void GridModel::rowsAboutToBeInserted(int first, int last)
{
    // The store inserts only at its end, after any rows already held.
    if (holding_) {
        heldRows_ += last - first + 1;
        insertHeld_ = true;
        return;
    }
    beginInsertRows({}, modelRow(first), modelRow(last));
}

void GridModel::rowsInserted()
{
    if (insertHeld_) {
        insertHeld_ = false;
        return;
    }
    endInsertRows();
}

void GridModel::rowsAboutToBeRemoved(int first, int last)
{
    showHeldRows(); // the store still holds them: the view learns of them, then of the removal
    beginRemoveRows({}, modelRow(first), modelRow(last));
}

void GridModel::layoutAboutToChange()
{
    beginResetModel();
    heldRows_ = 0; // the reset shows every row of the store
}

void GridModel::layoutChanged()
{
    endResetModel();
    const bool shown = hasHeaderRow();
    if (shown != headerShown_) {
        headerShown_ = shown;
        emit headerRowChanged(shown);
    }
}

void GridModel::cellChanged(int col, int row)
{
    if (row < headerRows()) {
        emit headerDataChanged(Qt::Horizontal, col, col);
        return;
    }
    if (modelRow(row) >= rowCount())
        return; // a held row: the view reads it when it is shown
    const QModelIndex at = index(modelRow(row), col);
    emit dataChanged(at, at, { Qt::DisplayRole, Qt::EditRole });
}

} // namespace quorvant
