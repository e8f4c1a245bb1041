#pragma once

#include <QString>
#include <QtGlobal>

#include <iostream>

namespace quorvant::bench {

// A benchmark's window goes to the offscreen platform, whose notes (no size hints, no runtime
// folder) would drown the figures: only critical messages are let through.
inline void quietQt()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::cerr << text.toStdString() << '\n';
    });
}

} // namespace quorvant::bench
