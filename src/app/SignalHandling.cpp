#include "app/SignalHandling.h"

#include "app/MainWindow.h"
#include "export/ScratchFile.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace quorvant {
namespace {

int wakeUp[2] = { -1, -1 }; // the handler's way into the event loop: the signal's number in a pipe

void onEndingSignal(int signal)
{
    // A hang-up waits for the save in progress, and then asks as the close box does.
    if (signal != SIGHUP && removeUnfinishedScratchFile()) {
        std::signal(signal, SIG_DFL); // ends the process once the handler returns
        std::raise(signal);
        return;
    }
    const int savedErrno = errno;
    const auto byte = static_cast<char>(signal);
    const ssize_t ignored = ::write(wakeUp[1], &byte, 1); // a full pipe has a byte waiting already
    (void)ignored;
    errno = savedErrno;
}

// The terminal the program was started from has closed: the harvest is not lost with it. The
// window is closed as by its close box, once no box or dialog of its own is open.
void hangUp()
{
    if (QApplication::activeModalWidget())
        return QTimer::singleShot(250, hangUp);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<MainWindow*>(window))
            form->close();
}

} // namespace

void handleEndingSignals()
{
    if (::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    if (auto* app = QCoreApplication::instance()) {
        auto* notifier = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, app);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            char bytes[16];
            bool hungUp = false, ended = false;
            for (ssize_t n; (n = ::read(wakeUp[0], bytes, sizeof bytes)) > 0;)
                for (ssize_t i = 0; i < n; ++i)
                    (bytes[i] == SIGHUP ? hungUp : ended) = true;
            if (ended)
                QCoreApplication::exit(0);
            else if (hungUp)
                hangUp();
        });
    }
    struct sigaction action { };
    action.sa_handler = onEndingSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    const int ending[] = { SIGTERM, SIGINT, SIGHUP };
    for (const int signal : ending)
        sigaddset(&action.sa_mask, signal); // one handler at a time
    for (const int signal : ending) {
        struct sigaction before { };
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

} // namespace quorvant
