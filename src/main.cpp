#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/SignalHandling.h"
#include "app/WorkbookViewer.h"

#include <QDirIterator>
#include <QIcon>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <vector>

#include <sys/socket.h>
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

enum class Answer { X = 0, None = 1, WaylandOnly = 2 }; // the status of the child below

// Which display answers, asked in a child process that a timer ends: one that never answers (a
// stopped server, a forwarded address whose far end is gone) would hold the connection for
// minutes; a live one answers in milliseconds, an Xwayland started on demand in under a second.
Answer answeringDisplay(const QByteArray& x, const QByteArray& wayland)
{
    if (const pid_t child = ::fork(); child != 0) {
        int status = -1;
        const bool exited = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status);
        return exited ? Answer(WEXITSTATUS(status)) : Answer::None;
    }
    static volatile std::sig_atomic_t onWayland = 0;
    std::signal(SIGALRM, [](int) { ::_exit(int(onWayland ? Answer::WaylandOnly : Answer::None)); });
    ::alarm(2);
    // A compositor listens on its socket: a name under the runtime folder, or a path.
    sockaddr_un at { AF_UNIX, {} };
    const QByteArray path = wayland.startsWith('/') ? wayland : qgetenv("XDG_RUNTIME_DIR") + '/' + wayland;
    qstrncpy(at.sun_path, path.constData(), sizeof at.sun_path);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    onWayland = !wayland.isEmpty() && std::size_t(path.size()) < sizeof at.sun_path
        && ::connect(socket, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    // The X server as Qt's xcb plugin asks it: the connection, the authorisation, the setup.
    if (!x.isEmpty() && !xcb_connection_has_error(xcb_connect(x.constData(), nullptr)))
        ::_exit(int(Answer::X));
    ::_exit(int(onWayland ? Answer::WaylandOnly : Answer::None));
}

// The platform for the window, empty where one is named (-platform, QT_QPA_PLATFORM), or none
// after one line on why Qt would abort. The X server where it answers, in a Wayland session too
// (Xwayland): there the window is centred and has no maximize, which Qt 6.4's own title bar on
// Wayland offers and which makes the compositor end the program. Offscreen and vnc need no display.
std::optional<QByteArray> platform(int argc, char** argv)
{
    const QByteArray named = setting(argc, argv, "platform", "QT_QPA_PLATFORM");
    const bool onX = named.isEmpty() || named.contains("xcb");
    const bool onWayland = named.isEmpty() || named.contains("wayland");
    if (!onX && !onWayland)
        return QByteArray();
    const QByteArray x = onX ? setting(argc, argv, "display", "DISPLAY") : QByteArray();
    const QByteArray wayland = onWayland ? qgetenv("WAYLAND_DISPLAY") : QByteArray();
    const Answer answer = x.isEmpty() && wayland.isEmpty() ? Answer::None : answeringDisplay(x, wayland);
    bool waylandPlugin = false;
    for (const QString& folder : QCoreApplication::libraryPaths())
        waylandPlugin |= QFile::exists(folder + "/platforms/libqwayland-generic.so");
    if (answer == Answer::X || (answer == Answer::WaylandOnly && waylandPlugin))
        return named.isEmpty() ? QByteArray(answer == Answer::X ? "xcb" : "wayland") : QByteArray();
    const QByteArray xText = "X-дисплей (DISPLAY=\"" + x + "\")";
    std::fprintf(stderr, "Quorvant: окну негде открыться: %s.\n",
        (answer == Answer::WaylandOnly
                ? "для Wayland (WAYLAND_DISPLAY=\"" + wayland + "\") нет модуля Qt (пакет qt6-wayland), а "
                    + xText + " не отвечает"
                : "не отвечает ни " + xText + ", ни Wayland-дисплей (WAYLAND_DISPLAY=\"" + wayland
                    + "\"); запустите программу в сеансе рабочего стола или через xvfb-run")
            .constData());
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<QByteArray> chosen = platform(argc, argv);
    if (!chosen)
        return 1;
    // No argument of the program's own: Qt takes its options, the platform chosen among them, so
    // that no program the window starts (a spreadsheet) inherits it, as it would a variable.
    QByteArray option = "-platform", name = *chosen;
    std::vector<char*> arguments(argv, argv + argc + 1); // with the null pointer that ends them
    if (!name.isEmpty())
        arguments.insert(arguments.begin() + 1, { option.data(), name.data() });
    int count = int(arguments.size()) - 1;
    quorvant::Application app(count, arguments.data());
    quorvant::handleEndingSignals();
    // The desktop shows this icon (every size the build compiled in, under :/icons/<size>/) and
    // groups the window with the menu entry of this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUORVANT_APP_ID));
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/icons"), QDir::Files, QDirIterator::Subdirectories);
    while (sizes.hasNext())
        icon.addFile(sizes.next());
    QApplication::setWindowIcon(icon);
    // How a saved workbook is shown; without a program for it, the window says where it is.
    quorvant::setWorkbookViewer(quorvant::openInSpreadsheetProgram);

    quorvant::MainWindow form;
    form.show();
    return app.exec();
}
