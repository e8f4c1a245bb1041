#pragma once

#include <QApplication>

namespace quorvant {

// The application object. The window's commands report their own errors; this is the last
// line behind them, so that nothing thrown ever unwinds through Qt's event loop.
class Application final : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace quorvant
