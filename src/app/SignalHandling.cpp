#include "app/SignalHandling.h"

#include "export/ScratchFile.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace quorvant {
namespace {

int wakeUp[2] = { -1, -1 }; // the handler's way into the event loop: a byte in a pipe

void onEndingSignal(int signal)
{
    if (removeUnfinishedScratchFile()) {
        std::signal(signal, SIG_DFL); // ends the process once the handler returns
        std::raise(signal);
        return;
    }
    const int savedErrno = errno;
    const char byte = 0;
    const ssize_t ignored = ::write(wakeUp[1], &byte, 1); // a full pipe has a byte waiting already
    (void)ignored;
    errno = savedErrno;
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
            while (::read(wakeUp[0], bytes, sizeof bytes) > 0) { }
            QCoreApplication::exit(0);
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
