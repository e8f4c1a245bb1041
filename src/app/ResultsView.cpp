#include "app/ResultsView.h"

#include "app/Dialogs.h"
#include "table/ResultsModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTimer>

#include <limits>

namespace quorvant {

namespace {

// A cell's editor holds its whole text: the line editor would cut it at 32,767 characters. One
// longer than an editor follows keystroke by keystroke is refused, in words, and kept as it is.
class WholeTextDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(
        QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.data(Qt::EditRole).toString().size() > ResultsView::kEditableChars) {
            QTimer::singleShot(0, parent, [parent] {
                dialogs::show(parent->window(), dialogs::Shown::Kind::Information,
                    QStringLiteral("Ячейка длиннее %L1 знаков, в таблице её не изменить. Её текст целиком "
                                   "копирует Ctrl+C и сохраняют все типы файлов.")
                        .arg(ResultsView::kEditableChars));
            });
            return nullptr;
        }
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(std::numeric_limits<int>::max());
        return editor;
    }
};

} // namespace

ResultsView::ResultsView(ResultsModel& model, QWidget* parent)
    : QTableView(parent)
    , results_(model)
{
    setModel(&model);
    setItemDelegate(new WholeTextDelegate(this));
    setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed); // where the model lets cells be edited
    setSelectionMode(QAbstractItemView::ExtendedSelection); // range selection, cell by cell
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Arrows move between cells; Tab and Shift+Tab go on to the next and previous control.
    setTabKeyNavigation(false);

    // Rows are all the same height and cannot be dragged: without a fixed column there is
    // nowhere to drag them from. Fixed sizes also keep appending cheap for the header view.
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(kRowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView* columns = horizontalHeader();
    columns->setFixedHeight(kRowHeight);
    columns->setHighlightSections(false);
    columns->setSectionsClickable(false);
    columns->setMinimumSectionSize(1);
    columns->setDefaultSectionSize(kColumnWidth);
    columns->setSectionResizeMode(model.editable() ? QHeaderView::Interactive : QHeaderView::Fixed);

    // A table with its header starts with columns 80 pixels wide; once the header stands alone
    // in an ordinary row, the columns stay as they were.
    const auto followHeader = [this, columns] {
        columns->setVisible(results_.headerShown());
        if (results_.headerShown())
            for (int c = 0; c < columns->count(); ++c)
                columns->resizeSection(c, kColumnWidth);
    };
    connect(&model, &QAbstractItemModel::modelReset, this, followHeader);
    followHeader();
}

void ResultsView::keyPressEvent(QKeyEvent* event)
{
    // The view would copy what a cell shows, which is only the beginning of a long text.
    if (event == QKeySequence::Copy && currentIndex().isValid()) {
        QGuiApplication::clipboard()->setText(currentIndex().data(Qt::EditRole).toString());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ResultsView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Tab in a cell's editor keeps the text and leaves the table, as Tab does outside it.
    const bool tab
        = hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem;
    QTableView::closeEditor(editor, tab ? QAbstractItemDelegate::NoHint : hint);
    if (tab)
        focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
}

} // namespace quorvant
