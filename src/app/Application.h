#pragma once

#include <QApplication>

namespace quorvant {

// The application object: Qt's texts in Russian, no settings kept, and the last line behind the
// window's commands (which report their own errors): nothing thrown unwinds through Qt.
class Application final : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace quorvant
