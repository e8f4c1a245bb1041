// Showing a saved workbook in the desktop's program for workbooks: whether one took it, and
// nothing on the terminal either way.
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

class TestWorkbookViewer : public QObject {
    Q_OBJECT

private slots:
    void opensInTheDesktopsProgramQuietly_data()
    {
        QTest::addColumn<QByteArray>("exec"); // the Exec line of the desktop's program; empty: none named
        QTest::addColumn<bool>("opened");
        QTest::newRow("the desktop names no program") << QByteArray() << false;
        QTest::newRow("the desktop names one") << QByteArray("PROGRAM %f") << true;
        QTest::newRow("the program named is not there") << QByteArray("/nonexistent/calc %f") << false;
    }
    void opensInTheDesktopsProgramQuietly()
    {
        QFETCH(QByteArray, exec);
        QFETCH(bool, opened);
        QTemporaryDir dir;
        const QString book = dir.filePath("book.xls"); // a workbook whatever its name
        writeFile(book, "PK");
        const QString log = dir.filePath("opened");
        const QString program = dir.filePath("calc");
        writeFile(program, "#!/bin/sh\necho \"$1\" >> '" + QFile::encodeName(log) + "'\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The desktop as the test plays it: one program for workbooks, the default for them.
        QVERIFY(QDir(dir.path()).mkpath("data/applications") && QDir(dir.path()).mkdir("config"));
        if (!exec.isEmpty()) {
            writeFile(dir.filePath("data/applications/calc.desktop"),
                "[Desktop Entry]\nType=Application\nName=Calc\nExec="
                    + exec.replace("PROGRAM", QFile::encodeName(program))
                    + "\nMimeType=application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;\n");
            writeFile(dir.filePath("config/mimeapps.list"),
                "[Default Applications]\n"
                "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet=calc.desktop\n");
        }
        const QString terminal = dir.filePath("terminal");

        // In a child: the desktop's settings are read once a process, and its standard error is a file.
        const QString answer = textFromChild([&] {
            qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
            qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath("none")));
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
            qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath("none")));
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
};

QUORVANT_TEST_MAIN(TestWorkbookViewer)
#include "test_workbookviewer.moc"
