#include "DisplayCheck.h"
#include "app/Application.h"
#include "app/Dialogs.h"
#include "app/MainWindow.h"
#include "app/SignalHandling.h"
#include "app/WorkbookViewer.h"

#include <QCommandLineParser>
#include <QDirIterator>
#include <QIcon>

#include <cerrno>
#include <cstdio>
#include <optional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// --help and --version are answered before the window's application exists, so they need no
// display. Every other argument (Qt's own, -platform, -style) goes to the window's application.
std::optional<int> answerWithoutWindow(int argc, char** argv)
{
    int count = argc;
    const QCoreApplication core(count, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Collects advertisers' company names, e-mails and phones from a classified-ads site into a table."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.parse(QCoreApplication::arguments());
    QString answer;
    if (parser.isSet(QStringLiteral("version")))
        answer = QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n';
    else if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
        answer = parser.helpText();
    else
        return std::nullopt;
    std::fputs(answer.toLocal8Bit().constData(), stdout);
    return 0;
}

// Without a runtime folder (a start over su or ssh, say) Qt warns on the terminal, then takes
// <temp>/runtime-<user>: named beforehand, it is taken in quiet (and warned about if not private).
void nameRuntimeDir()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const passwd* user = ::getpwuid(::geteuid());
    if (!user)
        return;
    const QByteArray dir = QFile::encodeName(QDir::tempPath()) + "/runtime-" + user->pw_name;
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        return;
    qputenv("XDG_RUNTIME_DIR", dir);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QString::fromLatin1(quorvant::dialogs::kApplicationTitle));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVANT_VERSION));
    if (const auto answered = answerWithoutWindow(argc, argv))
        return *answered;
    // Without a display Qt would abort with its own message; the user gets one line instead.
    if (const auto problem = quorvant::displayProblem(argc, argv)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }

    nameRuntimeDir();
    quorvant::Application app(argc, argv);
    quorvant::handleEndingSignals();
    // The desktop shows this icon (every size the build compiled in, under :/icons/<size>/) and
    // groups the window with the menu entry of this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUORVANT_APP_ID));
    QIcon icon;
    QDirIterator sizes(
        QStringLiteral(":/icons"), { QStringLiteral("*.png") }, QDir::Files, QDirIterator::Subdirectories);
    while (sizes.hasNext())
        icon.addFile(sizes.next());
    QApplication::setWindowIcon(icon);

    // How a saved workbook is shown; without a program for it, the window says where it is.
    quorvant::setWorkbookViewer(quorvant::openInSpreadsheetProgram);

    quorvant::MainWindow form;
    form.show();
    return app.exec();
}
