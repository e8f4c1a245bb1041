/*
 * Drives the main window through its own widgets and checks what the user would see: which
 * controls show, where they stand, which boxes come up and whether the stop flag is raised. Each
 * test builds its own form, and those that look at boxes make a RecordedBoxes before it. An answer
 * for the save dialog is set with setNextAnswer before Button4 is clicked. Results are read
 * straight after click(), without waiting, so the handlers must finish their work before it
 * returns.
 */
#include "FormFixture.h"

#include "app/TForm1.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvant;

namespace {

// Expected both for a blank address and for a first fetch that fails, so the text alone does not
// tell which of the two happened.
const QString kWrongAddress = QStringLiteral("Введите правильный адрес");

// A loopback port that nothing listens on: the first fetch fails at once.
const QString kUnreachable = QStringLiteral("http://127.0.0.1:9/board.ru/catalog/");

// Needs a form that has been shown: isVisible() is false for every child of a hidden window. The
// height of 85 includes the window frame.
bool inputState(const TForm1& form)
{
    return form.Label1->isVisible() && form.Edit1->isVisible() && form.Button1->isVisible()
        && !form.Button2->isVisible() && !form.ProgressBar1->isVisible() && !form.StringGrid2->isVisible()
        && !form.Button3->isVisible() && !form.Button4->isVisible() && form.frameGeometry().height() == 85;
}

} // namespace

class TestTForm1 : public QObject {
    Q_OBJECT
private slots:
    void startsInInputState()
    {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(inputState(form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Quorvant"));
        QCOMPARE(form.width(), 423);
        // Focus arrives through the event loop some time after the window is exposed, hence the
        // retrying comparison.
        QTRY_COMPARE(QApplication::focusWidget(), form.Edit1);
        QVERIFY(form.Label1->text().startsWith(QStringLiteral("Вставьте адрес страницы с сайта ")));
        QVERIFY(form.Label1->text().endsWith(QLatin1Char(':')));
        QVERIFY(!StopRequested);
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));

        struct Expected {
            QWidget* widget;
            const char* name;
            QRect geometry;
        };
        // Some places are shared: Button1 and Button2 have the same rectangle, and ProgressBar1
        // lies over Edit1. Visibility decides which one the user sees, so inputState matters as
        // much as these numbers.
        const Expected layout[] = {
            { form.Label1, "Label1", { 8, 8, 329, 13 } },
            { form.Edit1, "Edit1", { 8, 24, 329, 21 } },
            { form.Button1, "Button1", { 344, 24, 75, 20 } },
            { form.Button2, "Button2", { 344, 24, 75, 20 } },
            { form.ProgressBar1, "ProgressBar1", { 8, 24, 329, 17 } },
            { form.Button3, "Button3", { 12, 24, 85, 20 } },
            { form.Button4, "Button4", { 116, 24, 75, 20 } },
            { form.StringGrid2, "StringGrid2", { 8, 56, 409, 395 } },
        };
        for (const Expected& e : layout) {
            QCOMPARE(e.widget->objectName(), QLatin1String(e.name));
            QCOMPARE(e.widget->geometry(), e.geometry);
            QVERIFY2(!e.widget->accessibleName().isEmpty(), e.name);
        }
        QCOMPARE(form.Button1->accessibleName(), QStringLiteral("Извлечь"));
        QCOMPARE(form.Button3->text(), QStringLiteral("Удалить дубли"));
        QCOMPARE(form.Button4->text(), QStringLiteral("Сохранить"));
        QCOMPARE(form.Button2->text(), QStringLiteral("Остановить"));
        QCOMPARE(form.ProgressBar1->maximum(), 2000);
    }

    void extractChecksTheAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("messages");
        // An empty list means that the click must bring up no box at all.
        QTest::newRow("empty") << QString() << QStringList { kWrongAddress };
        QTest::newRow("blanks only") << QStringLiteral("  \t ") << QStringList { kWrongAddress };
        QTest::newRow("suffix without slash")
            << QStringLiteral("http://127.0.0.1:9/board.ru") << QStringList {};
        QTest::newRow("suffix in other case")
            << QStringLiteral("http://127.0.0.1:9/board.RU/") << QStringList {};
        QTest::newRow("no suffix") << QStringLiteral("http://127.0.0.1:9/board/") << QStringList {};
        // Passes both checks; the first fetch fails and the run reports it.
        QTest::newRow("blanks around a good address")
            << QStringLiteral("  ") + kUnreachable + QStringLiteral(" ") << QStringList { kWrongAddress };
        QTest::newRow("unreachable") << kUnreachable << QStringList { kWrongAddress };
        QTest::newRow("https") << QStringLiteral("https://127.0.0.1:9/board.ru/")
                               << QStringList { kWrongAddress };
    }
    void extractChecksTheAddress()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, messages);
        RecordedBoxes boxes;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Edit1->setText(address);
        form.Button1->click();
        QCOMPARE(boxes.texts(), messages);
        // Runs zero times for the rows that expect no box. A rejected address is a Message, unlike
        // the failed save below, which is an Error.
        for (const auto& box : boxes.shown) {
            QCOMPARE(box.kind, dialogs::Shown::Kind::Message);
            QCOMPARE(box.caption, QStringLiteral("Quorvant"));
        }
        QVERIFY(inputState(form)); // whatever happened, the user may try again
        QCOMPARE(form.Label1->text().left(6), QStringLiteral("Вставь"));
        // The field keeps exactly what was entered: the row with blanks around the address still
        // has them afterwards.
        QCOMPARE(form.Edit1->text(), address);
    }

    void enterStartsExtractOtherKeysEdit()
    {
        RecordedBoxes boxes;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::keyClick(form.Edit1, Qt::Key_Space);
        QTest::keyClick(form.Edit1, Qt::Key_A);
        QVERIFY(boxes.shown.empty());
        QCOMPARE(form.Edit1->text(), QStringLiteral(" a"));
        // Blanks bring up a box, as the "blanks only" row shows, so a new box proves that the key
        // started the extraction.
        form.Edit1->setText(QStringLiteral("   "));
        QTest::keyClick(form.Edit1, Qt::Key_Return);
        QCOMPARE(boxes.texts(), QStringList { kWrongAddress });
        QTest::keyClick(form.Edit1, Qt::Key_Enter); // the keypad's Enter sends a carriage return too
        QCOMPARE(boxes.shown.size(), std::size_t(2));
    }

    void stopSetsTheFlag()
    {
        TForm1 form;
        QVERIFY(!StopRequested);
        // click() works on a button that is not visible as long as it is enabled, so the form need
        // not be shown or running.
        form.Button2->click();
        QVERIFY(StopRequested);
        // The flag is shared by all forms, so building this one lowers it while the first still
        // exists.
        TForm1 another; // a new window starts with the flag down
        QVERIFY(!StopRequested);
    }

    void escapedErrorIsReportedAndWindowGoesOn()
    {
        RecordedBoxes boxes;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTemporaryDir dir;
        // The temporary folder exists but the subfolders are never created, so the file cannot be
        // opened for writing.
        const QString missing = dir.filePath(QStringLiteral("no/such/folder/out.csv"));
        form.SaveDialog1.setNextAnswer(TSaveDialog::Answer { missing, 1 });
        form.Button4->click();
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].kind, dialogs::Shown::Kind::Error);
        QCOMPARE(boxes.shown[0].caption, QStringLiteral("Quorvant"));
        QVERIFY2(boxes.shown[0].text.contains(QStringLiteral("out.csv")), qPrintable(boxes.shown[0].text));
        QVERIFY(boxes.shown[0].text.endsWith(QLatin1Char('.')));
        QVERIFY(inputState(form));
    }

    void saveDialogCancelDoesNothing()
    {
        RecordedBoxes boxes;
        TForm1 form;
        // No value stands for a cancelled dialog.
        form.SaveDialog1.setNextAnswer(std::nullopt);
        form.Button4->click();
        QVERIFY(boxes.shown.empty());
    }

    void saveDialogReopensWithLastChoice()
    {
        TForm1 form;
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("contacts.txt"));
        // The filter number counts from 1: of the three filters compared below, 2 is the text
        // file.
        form.SaveDialog1.setNextAnswer(TSaveDialog::Answer { name, 2 });
        form.Button4->click();
        // The file is created even though no run has filled the table.
        QVERIFY(QFile::exists(name));
        QFileDialog& dialog = form.SaveDialog1.prepared();
        QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("Текстовый файл (*.txt)"));
        // value(0) gives an empty string when nothing is selected, so the comparison fails instead
        // of reading past the end of the list.
        QCOMPARE(QFileInfo(dialog.selectedFiles().value(0)).fileName(), QStringLiteral("contacts.txt"));
        QVERIFY(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(dialog.nameFilters(),
            QStringList({ QStringLiteral("CSV-файл (*.csv)"), QStringLiteral("Текстовый файл (*.txt)"),
                QStringLiteral("Excel-файл (*.xls)") }));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestTForm1)
#include "test_tform1.moc"
