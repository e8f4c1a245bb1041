#include "app/Application.h"

#include "app/Dialogs.h"

namespace quorvant {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QString::fromLatin1(dialogs::kApplicationTitle));
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        dialogs::reportError(activeWindow(), error);
    } catch (...) {
        dialogs::reportError(activeWindow(), QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace quorvant
