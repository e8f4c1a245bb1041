#pragma once

#include <QTableView>

namespace quorvant {

class ResultsModel;

// A results table on screen: the rows of a ResultsModel, no object per cell, so that 100,000
// rows stay light. The model's header row, while it has one, is the view's header.
class ResultsView final : public QTableView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 24;
    static constexpr int kColumnWidth = 80;
    static constexpr int kEditableChars = 131072; // a keystroke in a longer cell would hold the window

    // The rows of an editable model are edited in place, and its columns sized by dragging header lines.
    explicit ResultsView(ResultsModel& model, QWidget* parent = nullptr);

    ResultsModel& results() { return results_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    ResultsModel& results_;
};

} // namespace quorvant
