#pragma once

#include <QApplication>
#include <QTranslator>

namespace quorvant {

// The application object: Qt's own texts in Russian, no settings kept between starts, and the
// last line behind the window's commands, which report their own errors, so that nothing
// thrown ever unwinds through Qt's event loop.
class Application final : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QTranslator qtTexts_;
};

} // namespace quorvant
