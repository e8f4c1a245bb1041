#include "app/GridView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>

namespace quorvant {

GridView::GridView(QWidget* parent)
    : QTableView(parent)
    , model_(store_)
{
    setModel(&model_);
    setSelectionMode(QAbstractItemView::ExtendedSelection); // range selection, cell by cell
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Arrows move between cells; Tab and Shift+Tab go on to the next and previous control.
    setTabKeyNavigation(false);

    // Rows are all the same height and cannot be dragged: without a fixed column there is
    // nowhere to drag them from. Fixed sizes also keep appending cheap for the header view.
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(kDefaultRowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView* columns = horizontalHeader();
    columns->setFixedHeight(kDefaultRowHeight);
    columns->setHighlightSections(false);
    columns->setSectionsClickable(false);
    columns->setMinimumSectionSize(1);
    setColSizing(false);

    connect(
        &model_, &GridModel::widthChanged, this, [this](int col, int width) { setColumnWidth(col, width); });
    const auto applyColumnWidths = [this] {
        for (int c = 0; c < store_.colCount(); ++c)
            setColumnWidth(c, store_.colWidth(c));
    };
    connect(&model_, &GridModel::modelReset, this, applyColumnWidths);
    connect(&model_, &GridModel::headerRowChanged, columns, &QHeaderView::setVisible);
    connect(columns, &QHeaderView::sectionResized, this, [this](int col, int, int width) {
        if (store_.colWidth(col) != width)
            store_.setColWidth(col, width);
    });
    columns->setVisible(model_.hasHeaderRow());
    applyColumnWidths();
}

void GridView::setEditing(bool on)
{
    model_.setEditable(on);
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                | QAbstractItemView::AnyKeyPressed
                       : QAbstractItemView::NoEditTriggers);
}

void GridView::setColSizing(bool on)
{
    horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void GridView::keyPressEvent(QKeyEvent* event)
{
    // The view would copy what a cell shows, which is only the beginning of a long text.
    if (event == QKeySequence::Copy && currentIndex().isValid()) {
        QGuiApplication::clipboard()->setText(currentIndex().data(Qt::EditRole).toString());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void GridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Tab in a cell's editor keeps the text and leaves the grid, as Tab does outside it.
    if (hint != QAbstractItemDelegate::EditNextItem && hint != QAbstractItemDelegate::EditPreviousItem) {
        QTableView::closeEditor(editor, hint);
        return;
    }
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
}

} // namespace quorvant
