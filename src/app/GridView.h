#pragma once

#include "table/GridModel.h"
#include "table/GridStore.h"

#include <QTableView>

namespace quorvant {

// A string grid on screen: a GridStore shown by a GridModel, no object per cell: 100,000 rows stay light.
class GridView final : public QTableView {
    Q_OBJECT
public:
    static constexpr int kDefaultRowHeight = 24;

    explicit GridView(QWidget* parent = nullptr);

    GridStore& cells() { return store_; }
    const GridStore& cells() const { return store_; }
    GridModel& model() { return model_; }
    // Takes over a whole grid at once (one reset of the view instead of one per row).
    void setCells(GridStore&& cells) { model_.replaceStore(std::move(cells)); }

    // In-place editing of normal cells, and sizing columns by dragging header lines.
    void setEditing(bool on);
    bool editing() const { return model_.isEditable(); }
    void setColSizing(bool on);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    GridStore store_;
    GridModel model_;
};

} // namespace quorvant
