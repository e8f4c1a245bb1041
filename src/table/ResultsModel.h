#pragma once

#include "table/Row.h"

#include <QAbstractTableModel>
#include <QTimer>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace quorvant {

// The rows of a results table, owned here and shown by any QTableView. The first row is the
// header; while more rows follow, it is drawn as the view's header and the rest are the
// model's rows. A table being filled keeps one empty row at its end, which the user may type
// into: the next row appended takes over what was typed there.
class ResultsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultsModel(QObject* parent = nullptr);

    // A cell draws at most kShownChars characters and shows up to kToolTipChars on hovering, so
    // that a cell of megabytes stays cheap; its editor gets the whole text.
    static constexpr std::size_t kShownChars = 256;
    static constexpr std::size_t kToolTipChars = 1000;

    std::span<const Row> rows() const { return rows_; } // the header first: what the saves write
    void reset(); // the header and an empty row after it
    void setRows(std::vector<Row> rows); // the header, then `rows`, and no empty row after them
    void clear() { replaceRows({}); } // no rows at all, their memory given back

    // Fills the trailing empty row (of a table reset for filling) with a name, the first two e-mails and the
    // first two phones, moved in, and puts a new empty row after it. A cell given nothing keeps what was
    // typed into it. All or nothing: if memory runs out, the table stays as it was.
    void appendRow(std::string name, std::vector<std::string> emails, std::vector<std::string> phones);
    void endFilling(); // removes the trailing empty row, if the table has one: the table is complete
    // Removes row `index` of rows() (0: the header); outside them, or the last row left: nothing.
    void deleteRow(int index);

    bool headerShown() const { return rows_.size() > 1; }
    std::size_t cellBytes() const { return cellBytes_; } // the bytes the cells hold

    // In-place editing of the model's rows (a header drawn as the view's header never is).
    void setEditable(bool editable) { editable_ = editable; }
    bool editable() const { return editable_; }

    // A table view lays out all its rows at each announcement, so rows appended are announced
    // together, kHeldRowsMilliseconds after the first of them, or at once by showHeldRows and by
    // any other change of the rows.
    static constexpr int kHeldRowsMilliseconds = 40;
    void showHeldRows();

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size()) - firstShown() - heldRows_;
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : kTableColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    int firstShown() const { return headerShown() ? 1 : 0; } // the first of rows() that is a model row
    std::size_t rowOf(const QModelIndex& index) const
    {
        return std::size_t(index.row()) + std::size_t(firstShown());
    }
    void replaceRows(std::vector<Row> rows);

    std::vector<Row> rows_;
    std::size_t cellBytes_ = 0;
    bool editable_ = false;
    bool filling_ = false; // the last row is the trailing empty row
    int heldRows_ = 0; // appended rows the view has not been told about, at the end
    QTimer heldRowsDue_;
};

} // namespace quorvant
