// The application object's last-resort report: what a handler throws past every command is
// shown in the error box and the program goes on; when the box itself cannot be made (memory
// has run out), the text goes to the standard error and nothing is thrown further.

#include "app/Application.h"
#include "app/Dialogs.h"
#include "common/Error.h"

#include "TestClasses.h"

#include <QTest>

#include <functional>
#include <new>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace quorvant;

namespace {

// An object whose every event throws what it is told to.
class Thrower : public QObject {
public:
    std::function<void()> toThrow;
    bool event(QEvent*) override
    {
        toThrow();
        return true;
    }
};

// What the process writes to its standard error while it lives.
class CapturedStderr {
public:
    CapturedStderr()
    {
        if (pipe(pipe_) != 0)
            return;
        fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
        saved_ = dup(STDERR_FILENO);
        dup2(pipe_[1], STDERR_FILENO);
    }
    ~CapturedStderr()
    {
        restore();
        close(pipe_[0]);
    }
    QByteArray text()
    {
        restore();
        QByteArray out;
        char buffer[256];
        for (ssize_t n; (n = read(pipe_[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, n);
        return out;
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(pipe_[1]);
        saved_ = -1;
    }
    int pipe_[2] = { -1, -1 };
    int saved_ = -1;
};

} // namespace

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { dialogs::setSink({}); }

    void escapedErrorsAreShownAndTheProgramGoesOn_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("an error of the program") << 0 << "Cannot write file";
        QTest::newRow("memory has run out") << 1 << "Не хватает памяти.";
        QTest::newRow("anything else") << 2 << "Unknown error.";
    }
    void escapedErrorsAreShownAndTheProgramGoesOn()
    {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        if (kind == 0)
            shown += '.';
        std::vector<dialogs::Shown> boxes;
        dialogs::setSink([&](const dialogs::Shown& s) { boxes.push_back(s); });
        Thrower thrower;
        thrower.toThrow = [kind] {
            if (kind == 0)
                throw Error("Cannot write file");
            if (kind == 1)
                throw std::bad_alloc();
            throw 42;
        };
        QEvent event(QEvent::User);
        QVERIFY(!QCoreApplication::sendEvent(&thrower, &event));
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].kind, dialogs::Shown::Kind::Error);
        QCOMPARE(boxes[0].caption, QStringLiteral("Quorvant"));
        QCOMPARE(boxes[0].text, shown);
    }

    // The box fails to allocate: the report neither throws nor aborts.
    void aReportThatCannotBeShownGoesToStandardError()
    {
        dialogs::setSink([](const dialogs::Shown&) { throw std::bad_alloc(); });
        Thrower thrower;
        thrower.toThrow = [] { throw std::bad_alloc(); };
        CapturedStderr err;
        QEvent event(QEvent::User);
        QVERIFY(!QCoreApplication::sendEvent(&thrower, &event));
        QCOMPARE(QString::fromUtf8(err.text()), QStringLiteral("Quorvant: Не хватает памяти\n"));
    }
};

// Under the program's own application object, which reports what its handlers throw.
QUORVANT_TEST_RUNNER(TestApplication, Application app(argc, argv);)

#include "test_application.moc"
