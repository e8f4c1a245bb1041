#pragma once

#include <QString>
#include <QtGlobal>

#include <iostream>

namespace quorvant::bench {

// The offscreen platform's notes (no size hints, no runtime folder) would drown the figures:
// only critical messages are let through.
inline void quietQt()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::cerr << text.toStdString() << '\n';
    });
}

} // namespace quorvant::bench
