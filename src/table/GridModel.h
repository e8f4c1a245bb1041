#pragma once

#include "table/GridStore.h"

#include <QAbstractTableModel>

#include <string_view>

namespace quorvant {

// Shows a GridStore to a QTableView without copying it: the first fixed row, if any, is drawn
// as the horizontal header, the rest are the model's rows, converted only when asked.
class GridModel final : public QAbstractTableModel, private GridListener {
    Q_OBJECT
public:
    explicit GridModel(GridStore& store, QObject* parent = nullptr)
        : QAbstractTableModel(parent)
        , store_(store)
        , headerShown_(store.fixedRows() > 0)
    {
        store_.setListener(this);
    }
    ~GridModel() override { store_.setListener(nullptr); }

    void replaceStore(GridStore&& cells);

    // While held, rows appended at the end are not announced: a table view lays out all its
    // rows at each announcement. showHeldRows announces them in one step, and so do the end of
    // the hold and any other change of the grid.
    void holdAppendedRows(bool hold);
    void showHeldRows();

    // A cell draws at most kShownChars characters and shows up to kToolTipChars on hovering, so
    // that a cell of megabytes stays cheap; its editor gets the whole text.
    static constexpr std::size_t kShownChars = 256;
    static constexpr std::size_t kToolTipChars = 1000;

    void setEditable(bool editable) { editable_ = editable; }
    bool isEditable() const { return editable_; }

    // Store row of a model row, and back (-1 for the header row).
    int storeRow(int modelRow) const { return modelRow + headerRows(); }
    int modelRow(int storeRow) const { return storeRow - headerRows(); }
    bool hasHeaderRow() const { return store_.fixedRows() > 0; }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : store_.rowCount() - headerRows() - heldRows_;
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : store_.colCount();
    }
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void widthChanged(int col, int width);
    void headerRowChanged(bool shown);

private:
    int headerRows() const { return store_.fixedRows() > 0 ? 1 : 0; }

    void rowsAboutToBeInserted(int first, int last) override;
    void rowsInserted() override;
    void rowsAboutToBeRemoved(int first, int last) override;
    void rowsRemoved() override { endRemoveRows(); }
    void layoutAboutToChange() override;
    void layoutChanged() override;
    void cellChanged(int col, int row) override;
    void columnWidthChanged(int col) override { emit widthChanged(col, store_.colWidth(col)); }

    GridStore& store_;
    bool holding_ = false;
    int heldRows_ = 0; // appended rows the view has not been told about, at the end
    bool insertHeld_ = false; // the insertion under way is one of them
    bool editable_ = false;
    bool headerShown_ = false;
};

} // namespace quorvant
