#include "table/ResultsModel.h"

#include "common/Cp1251.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace quorvant {
namespace {

std::size_t bytesOf(const Row& row)
{
    return std::accumulate(row.begin(), row.end(), std::size_t(0),
        [](std::size_t sum, const std::string& cell) { return sum + cell.size(); });
}

// Laying out a text costs its whole length, however little of it fits: a cell shows its
// beginning, and an ellipsis when more follows.
QString beginning(std::string_view cell, std::size_t bound)
{
    QString text = cp1251::toQString(cell.substr(0, bound));
    return cell.size() > bound ? text + QChar(0x2026) : text;
}

} // namespace

const Row& headerRow()
{
    static const Row header { "\xC8\xEC\xFF", "E-mail1", "E-mail2", "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x31",
        "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x32" };
    return header;
}

ResultsModel::ResultsModel(QObject* parent)
    : QAbstractTableModel(parent)
{
    heldRowsDue_.setSingleShot(true);
    connect(&heldRowsDue_, &QTimer::timeout, this, &ResultsModel::showHeldRows);
}

void ResultsModel::reset()
{
    replaceRows({ headerRow(), Row {} });
    filling_ = true;
}

void ResultsModel::setRows(std::vector<Row> rows)
{
    rows.insert(rows.begin(), headerRow()); // aside: if memory runs out, the table stays as it was
    replaceRows(std::move(rows));
}

void ResultsModel::replaceRows(std::vector<Row> rows)
{
    const std::size_t bytes = std::accumulate(rows.begin(), rows.end(), std::size_t(0),
        [](std::size_t sum, const Row& row) { return sum + bytesOf(row); });
    beginResetModel();
    rows_.swap(rows);
    cellBytes_ = bytes;
    heldRows_ = 0;
    filling_ = false;
    endResetModel();
}

void ResultsModel::appendRow(
    std::string name, std::vector<std::string> emails, std::vector<std::string> phones)
{
    if (!filling_)
        reset(); // a table is filled from its reset on
    Row filled = rows_.back(); // what was typed into the trailing row stays where nothing comes
    filled[0] = std::move(name);
    std::move(
        emails.begin(), emails.begin() + std::min<std::ptrdiff_t>(std::ssize(emails), 2), filled.begin() + 1);
    std::move(
        phones.begin(), phones.begin() + std::min<std::ptrdiff_t>(std::ssize(phones), 2), filled.begin() + 3);
    if (rows_.size() == rows_.capacity())
        rows_.reserve(rows_.size() * 2);
    // Nothing below can fail: the row goes in whole.
    cellBytes_ += bytesOf(filled) - bytesOf(rows_.back());
    rows_.back() = std::move(filled);
    if (heldRows_ == 0) { // the view knows the filled row; one still held is announced with the rest
        const int filledAt = rowCount() - 1;
        emit dataChanged(index(filledAt, 0), index(filledAt, kTableColumns - 1));
    }
    rows_.emplace_back();
    if (heldRows_++ == 0)
        heldRowsDue_.start(kHeldRowsMilliseconds);
}

void ResultsModel::endFilling()
{
    if (filling_)
        deleteRow(static_cast<int>(rows_.size()) - 1);
}

void ResultsModel::deleteRow(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= rows_.size() || rows_.size() == 1)
        return;
    showHeldRows();
    filling_ = filling_ && static_cast<std::size_t>(index) + 1 < rows_.size();
    const auto at = rows_.begin() + index;
    const std::size_t bytes = bytesOf(*at);
    // The header goes, or the one row left stops being one: what the view draws as header changes.
    const int modelRow = index - firstShown();
    const bool reset = modelRow < 0 || rows_.size() == 2;
    reset ? beginResetModel() : beginRemoveRows({}, modelRow, modelRow);
    rows_.erase(at);
    cellBytes_ -= bytes;
    reset ? endResetModel() : endRemoveRows();
}

void ResultsModel::showHeldRows()
{
    heldRowsDue_.stop();
    if (heldRows_ == 0)
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + heldRows_ - 1);
    heldRows_ = 0;
    endInsertRows();
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole))
        return {};
    const std::string& cell = rows_[rowOf(index)][std::size_t(index.column())];
    if (role != Qt::ToolTipRole) // the editor gets the whole text, as do the files (they read the rows)
        return role == Qt::EditRole ? cp1251::toQString(cell) : beginning(cell, kShownChars);
    if (cell.empty())
        return {};
    // Escaped, markup in a cell shows as it stands; as rich text the tip wraps its lines. One
    // break where the site has CR LF, as it meant it.
    const QString tip = beginning(cell, kToolTipChars).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + tip.toHtmlEscaped()
        + QStringLiteral("</p>");
}

bool ResultsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !editable_)
        return false;
    std::string& cell = rows_[rowOf(index)][std::size_t(index.column())];
    // What the user types is kept as the table keeps everything: Windows-1251.
    std::string typed = cp1251::fromQString(value.toString());
    cellBytes_ = cellBytes_ - cell.size() + typed.size();
    cell = std::move(typed);
    emit dataChanged(index, index, { Qt::DisplayRole, Qt::EditRole });
    return true;
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !headerShown() || section < 0
        || section >= kTableColumns)
        return {};
    return beginning(rows_.front()[static_cast<std::size_t>(section)], kShownChars);
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
        | (editable_ ? Qt::ItemIsEditable : Qt::NoItemFlags);
}

} // namespace quorvant
