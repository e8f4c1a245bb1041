#include "app/Application.h"

#include "app/Dialogs.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>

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

    // Nothing is kept between starts: under a path that can never be a folder, the settings in
    // which Qt's file dialog keeps its history read as empty and are never written.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));

    // Russian whatever the system's locale, Qt's own texts (the file dialog, the buttons of the
    // boxes, the context menus) and the names of file types included.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    if (qtTexts_.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&qtTexts_);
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
