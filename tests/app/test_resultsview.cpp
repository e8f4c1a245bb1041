#include "app/ResultsView.h"

#include "app/Dialogs.h"
#include "table/ResultsModel.h"

#include "TestClasses.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

using namespace quorvant;

namespace {

// Notes what the view hands over for drawing, cell by cell.
class DrawnTexts final : public QStyledItemDelegate {
public:
    mutable int cells = 0;
    mutable qsizetype longest = 0;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        ++cells;
        longest = std::max(longest, option->text.size());
    }
};

} // namespace

class TestResultsView : public QObject {
    Q_OBJECT
private slots:
    // The header row is the view's header while rows follow it; alone, it is an ordinary row.
    // Columns are 80 pixels wide in a new table.
    void headerAndWidthsFollowTheModel()
    {
        ResultsModel model;
        model.setEditable(true);
        ResultsView view(model);
        model.reset();
        QVERIFY(!view.horizontalHeader()->isHidden());
        for (int c = 0; c < kTableColumns; ++c)
            QCOMPARE(view.columnWidth(c), 80);
        view.horizontalHeader()->resizeSection(2, 120);
        model.appendRow("a", {}, {});
        QCOMPARE(view.columnWidth(2), 120); // rows coming in keep what the user set
        model.reset();
        QCOMPARE(view.columnWidth(2), 80);
        model.endFilling();
        QVERIFY(view.horizontalHeader()->isHidden());
        QCOMPARE(view.model()->index(0, 1).data().toString(), QStringLiteral("E-mail1"));
    }

    // The window says which model is edited; its view follows: no editor and no column sizing
    // in the unique table's.
    void editingAndSizingFollowTheModel()
    {
        ResultsModel uniqueRows;
        ResultsView plain(uniqueRows);
        uniqueRows.setRows({ Row { "a" } });
        QVERIFY(!(uniqueRows.flags(uniqueRows.index(0, 0)) & Qt::ItemIsEditable));
        plain.setCurrentIndex(uniqueRows.index(0, 0));
        QTest::keyClick(&plain, Qt::Key_F2);
        QTest::keyClick(&plain, Qt::Key_X);
        QVERIFY(!plain.findChild<QLineEdit*>());
        QCOMPARE(plain.horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);

        ResultsModel rows;
        rows.setEditable(true);
        ResultsView results(rows);
        rows.reset();
        QVERIFY(rows.flags(rows.index(0, 0)) & Qt::ItemIsEditable);
        QCOMPARE(results.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    }

    // A cell's editor holds its whole text, however long: confirmed unchanged, it stays whole,
    // and so does text typed onto its end.
    void longCellsAreEditedWhole()
    {
        ResultsModel model;
        model.setEditable(true);
        ResultsView view(model);
        const std::string cell = longText(64 << 10);
        model.setRows({ Row { cell, cell } });
        view.resize(409, 395);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (const int column : { 0, 1 }) {
            view.setCurrentIndex(model.index(0, column));
            QTest::keyClick(&view, Qt::Key_F2);
            QLineEdit* editor = view.findChild<QLineEdit*>();
            QVERIFY(editor);
            if (column == 1) {
                QTest::keyClick(editor, Qt::Key_End);
                QTest::keyClicks(editor, QStringLiteral("!"));
            }
            QTest::keyClick(editor, Qt::Key_Return);
            QTRY_VERIFY(!view.findChild<QLineEdit*>() || !view.findChild<QLineEdit*>()->isVisible());
        }
        QCOMPARE(model.rows()[1][0], cell);
        QCOMPARE(model.rows()[1][1], cell + "!");

        // Longer than an editor follows keystroke by keystroke: refused in words, kept whole.
        const std::string huge = longText(std::size_t(ResultsView::kEditableChars) + 1);
        model.setRows({ Row { huge } });
        QStringList told;
        dialogs::setSink([&told](const dialogs::Shown& shown) { told << shown.text; });
        view.setCurrentIndex(model.index(0, 0));
        QTest::keyClick(&view, Qt::Key_F2);
        QTest::keyClick(&view, Qt::Key_X);
        QTRY_COMPARE(told.size(), 2);
        dialogs::setSink({});
        QVERIFY2(told[0].startsWith(QStringLiteral("Ячейка длиннее 131")),
            qPrintable(told[0])); // 131 072, as the locale groups it
        QVERIFY(!view.findChild<QLineEdit*>() || !view.findChild<QLineEdit*>()->isVisible());
        QCOMPARE(model.rows()[1][0], huge);
    }

    // The view draws a bounded beginning of a huge cell; a copy takes the whole text.
    void hugeCellsAreDrawnFromABoundedBeginningAndCopiedWhole()
    {
        ResultsModel model;
        ResultsView view(model);
        const std::size_t shown = ResultsModel::kShownChars;
        const std::string huge = longText(2 << 20);
        const std::string texts[] = { longText(shown), longText(shown + 1), huge, "a@b.ru" };
        std::vector<Row> rows;
        for (const std::string& text : texts)
            rows.push_back({ text, text, text, text, text });
        model.setRows(std::move(rows));

        DrawnTexts drawn;
        view.setItemDelegate(&drawn);
        view.resize(409, 395);
        view.viewport()->grab();
        QCOMPARE(drawn.cells, 4 * 5); // every row fits the view
        QCOMPARE(drawn.longest, qsizetype(shown + 1));

        view.setCurrentIndex(model.index(2, 3));
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text().size(), qsizetype(huge.size()));
        view.setItemDelegate(nullptr);
    }

    void hoverShowsTheCellsTip()
    {
        ResultsModel model;
        ResultsView view(model);
        model.setRows({ Row { "\xD0\xEE\xEC\xE0\xF8\xEA\xE0 \xCE\xCE\xCE" } });
        view.resize(409, 395);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QRect first = view.visualRect(model.index(0, 0));
        QHelpEvent hover(QEvent::ToolTip, first.center(), view.viewport()->mapToGlobal(first.center()));
        QCoreApplication::sendEvent(view.viewport(), &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        QTextDocument doc;
        doc.setHtml(QToolTip::text());
        QCOMPARE(doc.toPlainText(), QStringLiteral("Ромашка ООО"));
        QToolTip::hideText();
    }
};

QUORVANT_TEST_MAIN(TestResultsView)
#include "test_resultsview.moc"
