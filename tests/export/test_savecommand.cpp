// The Save command of the window: the table it saves before and after Remove duplicates,
// the bytes of each text type, and what it tells the user after a workbook save.
#include "FormFixture.h"
#include "TestClasses.h"
#include "TestFiles.h"
#include "TestTable.h"
#include "WorkbookReader.h"

#include "app/Dialogs.h"
#include "app/MainWindow.h"
#include "app/ResultsView.h"
#include "app/WorkbookViewer.h"
#include "export/WorkbookExport.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <string>
#include <vector>

using namespace quorvant;

namespace {

// A run's results, one of them twice: Remove duplicates leaves two rows.
const Rows kResults {
    { "\xCA\xE0\xF4\xE5", "a@b.ru", "", "79161234567", "" }, // "Кафе"
    { "B; \"quoted\"", "", "c@d.ru", "", "0456" },
    { "\xCA\xE0\xF4\xE5", "a@b.ru", "", "79161234567", "" },
};
const Rows kDistinct { kResults[0], kResults[1] };

// The window in the Results state after a run, its cells then changed to `rows`.
void showResults(MainWindow& form, const Rows& rows)
{
    QCOMPARE(runToResults(form, 1), QString());
    form.findChild<ResultsView*>("resultsTable")->results().setRows(rows);
}

// The Save command, the dialog answering `fileName` and file type `type`.
void save(MainWindow& form, const QString& fileName, int type)
{
    form.saveDialog().setNextAnswer(SaveDialog::Answer { fileName, type });
    form.findChild<QPushButton*>("saveButton")->click();
}

} // namespace

class TestSaveCommand : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        shown_.clear();
        dialogs::setSink([this](const dialogs::Shown& shown) { shown_.push_back(shown); });
        setWorkbookViewer([](const QString&) { return true; });
    }
    void cleanup()
    {
        dialogs::setSink({});
        setWorkbookViewer({});
    }

    void savesTheTableShownAsText_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("deduplicated");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("type 1, results") << 1 << false << delimitedFile(kResults, ';');
        QTest::newRow("type 2, results") << 2 << false << delimitedFile(kResults, ' ');
        QTest::newRow("type 1, distinct rows") << 1 << true << delimitedFile(kDistinct, ';');
        QTest::newRow("type 2, distinct rows") << 2 << true << delimitedFile(kDistinct, ' ');
    }
    void savesTheTableShownAsText()
    {
        QFETCH(int, type);
        QFETCH(bool, deduplicated);
        QFETCH(QByteArray, expected);
        MainWindow form;
        showResults(form, kResults);
        if (deduplicated)
            form.findChild<QPushButton*>("dedupeButton")->click();
        QTemporaryDir dir;
        const QString fileName = dir.filePath("contacts.csv"); // its extension does not decide

        save(form, fileName, type);

        QCOMPARE(readFile(fileName), expected);
        QVERIFY(shown_.empty());
    }

    // Save changes nothing on the screen: the run's report stays, in the Results state.
    void saveLeavesTheWindowAsItWas()
    {
        MainWindow form;
        showResults(form, kResults);
        const auto grabbed = [&form] { return form.grab().toImage(); };
        const auto* report = form.findChild<QLabel*>("reportLabel");
        const QString reported = report->text();
        QVERIFY(report->isVisibleTo(&form) && !reported.isEmpty());
        const QImage before = grabbed();
        QTemporaryDir dir;
        for (int type = 1; type <= 3; ++type)
            save(form, dir.filePath(QStringLiteral("contacts.%1").arg(type)), type);
        QVERIFY(shown_.empty());
        QCOMPARE(report->text(), reported);
        QVERIFY(grabbed() == before);
    }

    void savesResultsAsWorkbookBeforeRemoveDuplicates()
    {
        MainWindow form;
        showResults(form, kResults);
        QTemporaryDir dir;
        const QString fileName = dir.filePath("contacts.xls");

        save(form, fileName, 3);

        QVERIFY(shown_.empty());
        QString failure;
        const QJsonObject book = readWorkbook(fileName, &failure);
        QVERIFY2(!book.isEmpty(), qPrintable(failure));
        QCOMPARE(book["maxRow"].toInt(), 2 + 3); // the header and every row, the repeated one too
        const QJsonObject cells = book["cells"].toObject();
        const auto value = [&](const char* cell) { return cells[cell]["value"].toVariant().toString(); };
        QCOMPARE(value("B2"), "Имя");
        QCOMPARE(value("F2"), "Телефон2");
        for (const char* cell : { "B3", "B5" })
            QCOMPARE(value(cell), "Кафе");
        QCOMPARE(value("E5"), "79161234567");
        QCOMPARE(value("B4"), "B; \"quoted\"");
        QCOMPARE(value("F4"), "0456");
    }

    // When no program shows the saved workbook, or cells were cut, an information box says
    // where the workbook is and how many cells were cut; a text file keeps every byte.
    void tellsWhatTheWorkbookSaveDid_data()
    {
        QTest::addColumn<bool>("programThere");
        QTest::addColumn<QByteArray>("phone"); // put into a row's first phone; empty: none
        QTest::addColumn<QString>("told"); // a part of the box's text; empty: no box
        QTest::newRow("shown by a program") << true << QByteArray() << QString();
        QTest::newRow("no program to show it") << false << QByteArray() << "не найдена";
        QTest::newRow("a cell cut") << true << QByteArray(40000, '7') << "длиннее 32 767 знаков: 1.";
        QTest::newRow("a NUL in a phone") << true
                                          << QByteArray("1\0"
                                                        "2",
                                                 3)
                                          << "управляющими символами: 1.";
    }
    void tellsWhatTheWorkbookSaveDid()
    {
        QFETCH(bool, programThere);
        QFETCH(QByteArray, phone);
        QFETCH(QString, told);
        setWorkbookViewer([programThere](const QString&) { return programThere; });
        Rows rows = kDistinct;
        if (!phone.isEmpty())
            rows[1][3] = phone.toStdString();
        MainWindow form;
        showResults(form, rows);
        QTemporaryDir dir;
        const QString book = dir.filePath("contacts.xls");

        save(form, book, 3);

        if (told.isEmpty()) {
            QVERIFY(shown_.empty());
        } else {
            QCOMPARE(shown_.size(), std::size_t(1));
            QCOMPARE(shown_[0].kind, dialogs::Shown::Kind::Information);
            QVERIFY2(
                shown_[0].text.contains(book) && shown_[0].text.contains(told), qPrintable(shown_[0].text));
        }
        const QString text = dir.filePath("contacts.csv");
        save(form, text, 1);
        QCOMPARE(readFile(text), delimitedFile(rows, ';'));
        QCOMPARE(shown_.size(), std::size_t(told.isEmpty() ? 0 : 1));
    }

private:
    std::vector<dialogs::Shown> shown_;
};

QUORVANT_TEST_MAIN(TestSaveCommand)
#include "test_savecommand.moc"
