#include "app/Application.h"

#include "app/Dialogs.h"
#include "common/Error.h"

#include <QAccessibleApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

#include <clocale>
#include <cstdio>

namespace quorvant {
namespace {

// What a screen reader says of the program itself, where Qt says the binary's path.
class AccessibleApplication final : public QAccessibleApplication {
    QString text(QAccessible::Text text) const override
    {
        return text == QAccessible::Description
            ? QStringLiteral("Сбор названий, e-mail и телефонов рекламодателей с сайта объявлений в таблицу")
            : QAccessibleApplication::text(text);
    }
};

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QString::fromLatin1(dialogs::kApplicationTitle));
    // Qt's constructor took the C library's locale from the environment; its numbers stay C's,
    // as files want them (the screen's follow QLocale).
    std::setlocale(LC_NUMERIC, "C");
    // Nothing kept between starts: settings under a path that is never a folder read as empty.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    // Russian whatever the locale, Qt's own texts and the names of file types included.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    if (auto* qtTexts = new QTranslator(this);
        qtTexts->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
    QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
        return object == qApp ? new AccessibleApplication : nullptr;
    });
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const char* text = failureText(std::current_exception());
        try {
            dialogs::reportError(activeWindow(), QString::fromUtf8(text));
        } catch (...) { // not even the box could be made, for want of memory
            std::fprintf(stderr, "Quorvant: %s\n", text); // unbuffered, so nothing is allocated
        }
    }
    return false;
}

} // namespace quorvant
