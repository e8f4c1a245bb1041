// Showing a saved workbook in the desktop's spreadsheet program: whether one took it, and
// nothing on the terminal when none did.
#include "ChildProcess.h"
#include "TestFiles.h"

#include "app/WorkbookViewer.h"

#include "TestClasses.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace quorvant;

namespace {

// The desktop's tools as the test plays them: xdg-mime names the file's type and, when
// QUORVANT_TEST_PROGRAM is set, the program for it; xdg-open notes what it was asked to open.
void writeDesktopTools(const QString& folder)
{
    writeFile(folder + "/xdg-mime",
        "#!/bin/sh\n"
        "case \"$2\" in\n"
        "filetype) echo application/vnd.openxmlformats-officedocument.spreadsheetml.sheet ;;\n"
        "default) [ -z \"$QUORVANT_TEST_PROGRAM\" ] || echo \"$QUORVANT_TEST_PROGRAM\" ;;\n"
        "esac\n");
    writeFile(folder + "/xdg-open", "#!/bin/sh\necho \"$1\" >> \"$QUORVANT_TEST_OPENED\"\n");
    for (const char* tool : { "/xdg-mime", "/xdg-open" })
        QFile::setPermissions(folder + tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestWorkbookViewer : public QObject {
    Q_OBJECT

private slots:
    void opensInTheDesktopsProgramQuietly_data()
    {
        QTest::addColumn<bool>("desktopTools"); // xdg-mime and xdg-open on the PATH
        QTest::addColumn<QByteArray>("program"); // the one xdg-mime names for the type
        QTest::addColumn<bool>("opened");
        QTest::newRow("no launcher at all") << false << QByteArray() << false;
        QTest::newRow("the desktop names no program") << true << QByteArray() << false;
        QTest::newRow("the desktop names one") << true << QByteArray("calc.desktop") << true;
    }
    void opensInTheDesktopsProgramQuietly()
    {
        QFETCH(bool, desktopTools);
        QFETCH(QByteArray, program);
        QFETCH(bool, opened);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("bin"));
        if (desktopTools)
            writeDesktopTools(dir.filePath("bin"));
        const QString book = dir.filePath("book.xls");
        writeFile(book, "PK");
        const QString log = dir.filePath("opened");
        const QString terminal = dir.filePath("terminal");

        // In a child: Qt keeps the launcher it finds, and the child's standard error is a file.
        const QString answer = textFromChild([&] {
            qputenv("PATH", QFile::encodeName(dir.filePath("bin")));
            for (const char* name :
                { "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID" })
                qunsetenv(name);
            qputenv("QUORVANT_TEST_PROGRAM", program);
            qputenv("QUORVANT_TEST_OPENED", QFile::encodeName(log));
            const int output
                = ::open(QFile::encodeName(terminal).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (output < 0 || ::dup2(output, STDERR_FILENO) < 0)
                return QStringLiteral("no standard error");
            qInstallMessageHandler(nullptr); // Qt's own, which writes there, not the test's

            return QString::number(openInSpreadsheetProgram(book));
        });

        QCOMPARE(answer, QString::number(opened));
        QCOMPARE(readFile(terminal), QByteArray());
        if (opened)
            QTRY_COMPARE_WITH_TIMEOUT(readFile(log).trimmed(), QFile::encodeName(book), 30000);
        else
            QVERIFY(!QFile::exists(log));
    }

    // Until the program sets a viewer, a saved workbook is not shown and nothing is missed.
    void showsThroughTheViewerSet()
    {
        QVERIFY(showWorkbook("book.xls"));
        QStringList shown;
        setWorkbookViewer([&shown](const QString& fileName) {
            shown << fileName;
            return false;
        });
        QVERIFY(!showWorkbook("book.xls"));
        setWorkbookViewer({});
        QCOMPARE(shown, QStringList { "book.xls" });
    }
};

QUORVANT_TEST_MAIN(TestWorkbookViewer)
#include "test_workbookviewer.moc"
