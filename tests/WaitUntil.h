#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

// Waits until `done` holds, for at most `timeoutMs`, with the event loop asleep until something
// happens, as the program's own loop waits. QTest::qWaitFor sleeps 10 ms between its passes
// instead, which paced a run over a local site at some 30 ms a fetch.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake; // also for a condition that another thread makes true, which posts no event
    wake.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}
