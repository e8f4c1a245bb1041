#include "DisplayCheck.h"

#include "common/CHandle.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorvant {
namespace {

// A display that never answers (a stopped server, a forwarded address whose far end is gone, a
// host that drops the packets) would hold the connection for minutes; a live one answers in
// milliseconds, and a server started on the first connection (Xwayland) in about one second.
constexpr auto kAnswerBound = std::chrono::milliseconds(2500);

constexpr const char* kAdvice = "; start it from a desktop session, or run it under xvfb-run.";

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The value of Qt's option `name` (-name or --name, the value as the next argument), as Qt reads it.
std::string option(int argc, char** argv, std::string_view name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.starts_with("--"))
            arg.remove_prefix(1);
        if (arg.starts_with('-') && arg.substr(1) == name)
            return argv[i + 1];
    }
    return {};
}

// A connection attempt on a thread of its own, left behind when it takes longer than the bound:
// the program then ends anyway.
std::future<bool> attempt(std::function<bool()> connect)
{
    std::packaged_task<bool()> task(std::move(connect));
    std::future<bool> done = task.get_future();
    std::thread(std::move(task)).detach();
    return done;
}

// Whether the attempt, if made, succeeded before the deadline.
bool answered(std::future<bool>& done, std::chrono::steady_clock::time_point deadline)
{
    return done.valid() && done.wait_until(deadline) == std::future_status::ready && done.get();
}

// The connection Qt's xcb plugin makes: the server, the authorisation, the server's setup.
bool xServerAnswers(const std::string& display)
{
    const CHandle<xcb_connection_t, xcb_disconnect> connection(xcb_connect(display.c_str(), nullptr));
    return xcb_connection_has_error(connection.get()) == 0;
}

// A compositor listens on its socket: a name under the runtime folder, or a path.
bool waylandAnswers(const std::string& display)
{
    const std::string runtime = variable("XDG_RUNTIME_DIR");
    if (!display.starts_with('/') && runtime.empty())
        return false;
    const std::string path = display.starts_with('/') ? display : runtime + '/' + display;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    path.copy(address.sun_path, path.size());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    const bool connected
        = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return connected;
}

} // namespace

std::optional<std::string> displayProblem(int argc, char** argv)
{
    // The platforms Qt will try: the one named (a list such as "wayland;xcb", each with options
    // after ':'), or by default the X server, and a Wayland compositor where Qt's plugin is there.
    std::string platforms = option(argc, argv, "platform");
    if (platforms.empty())
        platforms = variable("QT_QPA_PLATFORM");
    bool onX = platforms.empty(), onWayland = platforms.empty();
    for (std::size_t from = 0; from < platforms.size();) {
        const std::size_t end = std::min(platforms.find(';', from), platforms.size());
        const std::string_view name = std::string_view(platforms).substr(from, end - from);
        const std::string_view plugin = name.substr(0, name.find(':'));
        onX = onX || plugin == "xcb";
        onWayland = onWayland || plugin.starts_with("wayland");
        from = end + 1;
    }
    if (!onX && !onWayland)
        return std::nullopt; // offscreen, vnc, a framebuffer: taken as given

    std::string xDisplay = option(argc, argv, "display");
    if (xDisplay.empty())
        xDisplay = variable("DISPLAY");
    const std::string waylandDisplay = variable("WAYLAND_DISPLAY");
    const bool tryX = onX && !xDisplay.empty(), tryWayland = onWayland && !waylandDisplay.empty();
    if (!tryX && !tryWayland) {
        const char* unset = !onWayland ? "DISPLAY is not set"
            : !onX                     ? "WAYLAND_DISPLAY is not set"
                                       : "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return std::string("Quorvant: no display to open its window on (") + unset + ')' + kAdvice;
    }

    // Both at once, so that together they take no longer than one.
    const auto deadline = std::chrono::steady_clock::now() + kAnswerBound;
    std::future<bool> x
        = tryX ? attempt([xDisplay] { return xServerAnswers(xDisplay); }) : std::future<bool>();
    std::future<bool> wayland = tryWayland
        ? attempt([waylandDisplay] { return waylandAnswers(waylandDisplay); })
        : std::future<bool>();
    if (answered(x, deadline) || answered(wayland, deadline))
        return std::nullopt;

    std::vector<std::string> silent;
    if (tryX)
        silent.push_back("the X display \"" + xDisplay + '"');
    if (tryWayland)
        silent.push_back("the Wayland display \"" + waylandDisplay + '"');
    const std::string which = silent.size() == 2 ? silent[0] + " and " + silent[1] + " do not answer"
                                                 : silent[0] + " does not answer";
    return "Quorvant: no display to open its window on (" + which + ')' + kAdvice;
}

} // namespace quorvant
