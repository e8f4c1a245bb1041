// SIGTERM, SIGINT and SIGHUP: the program ends as closing with nothing to ask does, and a save
// in progress ended by SIGTERM or SIGINT leaves nothing in the target's folder.
#include "TestFiles.h"

#include "app/SignalHandling.h"
#include "export/ScratchFile.h"

#include "TestClasses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

using namespace quorvant;

namespace {

// Whether process `pid` has a handler of its own for `signal` (its status's SigCgt mask).
bool catches(qint64 pid, int signal)
{
    for (const QByteArray& line : readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

} // namespace

class TestEndingSignals : public QObject {
    Q_OBJECT

    static void addEndingSignals()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

private slots:
    // The real program, idle in its window: the signal ends it at once, with status 0, and
    // without the question about unsaved rows, which would keep it waiting.
    void endTheIdleProgram_data() { addEndingSignals(); }
    void endTheIdleProgram()
    {
        QFETCH(int, signal);
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QUORVANT_PROGRAM), {});
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(
            catches(program.processId(), signal) || program.state() == QProcess::NotRunning, 30000);
        QVERIFY2(program.state() == QProcess::Running, "the program ended before it handled the signal");

        QElapsedTimer ending;
        ending.start();
        ::kill(static_cast<pid_t>(program.processId()), signal);

        QVERIFY2(program.waitForFinished(30000), "the program did not end");
        qInfo("ended %lld ms after the signal", static_cast<long long>(ending.elapsed()));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // A save in progress is given up: its scratch file goes (one without a name with the process),
    // and the signal ends the process with the status it gives by default. The file saved over
    // keeps its old bytes. (A hang-up lets the save end, then asks as the close box does:
    // test_mainwindow.)
    void removeTheScratchFileOfASaveInProgress_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void removeTheScratchFileOfASaveInProgress()
    {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString fileName = dir.filePath("out.csv");
        writeFile(fileName, "old");
        int ready[2];
        QVERIFY(::pipe(ready) == 0);

        const pid_t pid = ::fork();
        if (pid == 0) {
            handleEndingSignals();
            ScratchFile scratch(fileName);
            scratch.write(std::string(200000, 'x'));
            const char byte = 1;
            if (::write(ready[1], &byte, 1) == 1) {
                for (;;)
                    ::pause(); // a save that takes its time
            }
            ::_exit(3);
        }
        ::close(ready[1]);
        char byte = 0;
        const bool saving = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        QVERIFY(saving);

        ::kill(pid, signal);
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);

        QVERIFY2(WIFSIGNALED(status), qPrintable(QString::number(status)));
        QCOMPARE(WTERMSIG(status), signal);
        QCOMPARE(entriesOf(dir.path()), QStringList { "out.csv" });
        QCOMPARE(readFile(fileName), QByteArray("old"));
    }
};

QUORVANT_TEST_GUILESS_MAIN(TestEndingSignals)
#include "test_endingsignals.moc"
