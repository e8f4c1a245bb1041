#include "app/Application.h"

#include "app/Dialogs.h"

#include <cstring>
#include <new>

#include <unistd.h>

namespace quorvant {
namespace {

// Shows the error box; when that fails too (most likely for want of memory), the text goes
// to the standard error with nothing allocated, and the program goes on.
void reportLastResort(QWidget* parent, const char* text) noexcept
{
    try {
        dialogs::reportError(parent, QString::fromUtf8(text));
        return;
    } catch (...) {
    }
    static const char head[] = "Quorvant: ";
    ssize_t ignored = ::write(STDERR_FILENO, head, sizeof head - 1);
    ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    ignored = ::write(STDERR_FILENO, "\n", 1);
    (void)ignored;
}

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QString::fromLatin1(dialogs::kApplicationTitle));
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        reportLastResort(activeWindow(), dialogs::kOutOfMemory);
    } catch (const std::exception& error) {
        reportLastResort(activeWindow(), error.what());
    } catch (...) {
        reportLastResort(activeWindow(), "Unknown error");
    }
    return false;
}

} // namespace quorvant
