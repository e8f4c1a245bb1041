#include "app/Application.h"
#include "app/Dialogs.h"
#include "app/MainWindow.h"
#include "app/SignalHandling.h"
#include "app/WorkbookViewer.h"

#include <QCommandLineParser>
#include <QDirIterator>
#include <QIcon>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Qt's option -name or --name (its value the next argument), or else the environment's variable.
QByteArray setting(int argc, char** argv, const QByteArray& name, const char* variable)
{
    for (int i = 1; i + 1 < argc; ++i)
        if ((argv[i] == "-" + name || argv[i] == "--" + name) && *argv[i + 1])
            return argv[i + 1];
    return qgetenv(variable);
}

// Whether the display that Qt would open answers, where Qt would abort instead; if not, one line
// says why. The platforms Qt tries are those named (a list such as "wayland;xcb"), or by default
// the X server and a Wayland compositor; any other (offscreen, vnc) needs no display.
bool displayAnswers(int argc, char** argv)
{
    const QByteArray platforms = setting(argc, argv, "platform", "QT_QPA_PLATFORM");
    const bool onX = platforms.isEmpty() || platforms.contains("xcb");
    const bool onWayland = platforms.isEmpty() || platforms.contains("wayland");
    if (!onX && !onWayland)
        return true;
    const QByteArray x = onX ? setting(argc, argv, "display", "DISPLAY") : QByteArray();
    const QByteArray wayland = onWayland ? qgetenv("WAYLAND_DISPLAY") : QByteArray();
    QByteArray why = !onWayland ? "DISPLAY is not set"
        : !onX                  ? "WAYLAND_DISPLAY is not set"
                                : "neither DISPLAY nor WAYLAND_DISPLAY is set";
    if (!x.isEmpty() || !wayland.isEmpty()) {
        // Asked in a child process that a timer ends: a display that never answers (a stopped
        // server, a forwarded address whose far end is gone) would hold the connection for
        // minutes; a live one answers in milliseconds, one started on the first connection
        // (Xwayland) in about one second.
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(SIGALRM, SIG_DFL);
            const itimerval bound { {}, { 2, 500'000 } };
            ::setitimer(ITIMER_REAL, &bound, nullptr);
            // A compositor listens on its socket: a name under the runtime folder, or a path.
            sockaddr_un at { AF_UNIX, {} };
            const QByteArray path
                = wayland.startsWith('/') ? wayland : qgetenv("XDG_RUNTIME_DIR") + '/' + wayland;
            qstrncpy(at.sun_path, path.constData(), sizeof at.sun_path);
            const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (!wayland.isEmpty() && std::size_t(path.size()) < sizeof at.sun_path
                && ::connect(socket, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0)
                ::_exit(0);
            // The X server as Qt's xcb plugin asks it: the connection, the authorisation, the setup.
            ::_exit(x.isEmpty() || xcb_connection_has_error(xcb_connect(x.constData(), nullptr)) ? 1 : 0);
        }
        int status = -1;
        if (child > 0 && ::waitpid(child, &status, 0) == child
            && status == 0) // exited with 0, not ended by the timer
            return true;
        const QByteArray both = !x.isEmpty() && !wayland.isEmpty() ? " and " : "";
        why = (x.isEmpty() ? QByteArray() : "the X display \"" + x + '"') + both
            + (wayland.isEmpty() ? QByteArray() : "the Wayland display \"" + wayland + '"')
            + (both.isEmpty() ? " does not answer" : " do not answer");
    }
    std::fprintf(stderr, "Quorvant: no display to open its window on (%s); %s\n", why.constData(),
        "start it from a desktop session, or run it under xvfb-run.");
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QString::fromLatin1(quorvant::dialogs::kApplicationTitle));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVANT_VERSION));
    {
        // --help and --version are answered before the window's application exists, so they need
        // no display. Every other argument (Qt's own, -platform, -style) goes to the window's.
        int count = argc;
        const QCoreApplication core(count, argv);
        QCommandLineParser parser;
        parser.setApplicationDescription(QStringLiteral("Collects advertisers' company names, e-mails and "
                                                        "phones from a classified-ads site into a table."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.parse(QCoreApplication::arguments());
        if (parser.isSet(QStringLiteral("version")))
            parser.showVersion();
        if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
            parser.showHelp();
    }
    if (!displayAnswers(argc, argv))
        return 1;
    // Without a runtime folder (a start over su or ssh, say) Qt warns on the terminal, then takes
    // <temp>/runtime-<user>: named beforehand, it is taken in quiet (and warned about if not private).
    if (const passwd* user
        = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") ? ::getpwuid(::geteuid()) : nullptr) {
        const QByteArray dir = QFile::encodeName(QDir::tempPath()) + "/runtime-" + user->pw_name;
        if (::mkdir(dir.constData(), 0700) == 0 || errno == EEXIST)
            qputenv("XDG_RUNTIME_DIR", dir);
    }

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
