#include "app/Application.h"

#include "app/Dialogs.h"
#include "common/Error.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>

#include <clocale>
#include <cstdio>
#include <string_view>

namespace quorvant {
namespace {

// Qt's texts that Debian's Russian translation of Qt 6.4 lacks and the save dialog shows in
// its type column. Installed after that translation, it is asked first and answers these alone.
class MissingTranslations final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        static const std::pair<std::string_view, const char*> texts[] = { { "Folder", "Папка" },
            { "Drive", "Диск" }, { "Shortcut", "Ярлык" }, { "Unknown", "Неизвестный" } };
        if (!context || !source || std::string_view(context) != "QAbstractFileIconProvider")
            return {};
        for (const auto& [english, russian] : texts)
            if (english == source)
                return QString::fromUtf8(russian);
        return {};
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
    if (qtTexts_.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&qtTexts_);
    installTranslator(new MissingTranslations(this));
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
