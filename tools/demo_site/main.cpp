// The demo site on its own, for trying the program by hand: prints the address to paste, then
// that of a catalogue that answers at a real site's pace, and serves until SIGINT or SIGTERM.
// Without --port it listens on kDefaultPort while that is free, so that the address a user
// keeps stays good across restarts, and on any free port otherwise.
#include "DemoSite.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

constexpr int kDefaultPort = 8471;
constexpr const char* kUsage = "usage: quorvant-demo-site [--port N] [--ads N] [--pad-kb N] [--seed N]\n";

bool number(const char* text, long long& value)
{
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && value >= 0;
}

} // namespace

int main(int argc, char** argv)
{
    quorvant::demo::DemoSiteOptions options;
    int port = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        long long value = 0;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (i + 1 >= argc || !number(argv[i + 1], value)) {
            std::cerr << kUsage;
            return 2;
        }
        ++i;
        if (arg == "--port" && value <= 65535)
            port = int(value);
        else if (arg == "--ads" && value <= 10'000'000)
            options.ads = int(value);
        else if (arg == "--pad-kb" && value <= 100'000)
            options.padKb = int(value);
        else if (arg == "--seed")
            options.seed = static_cast<std::uint64_t>(value);
        else {
            std::cerr << kUsage;
            return 2;
        }
    }

    // Blocked before the server's threads exist, so that they inherit the mask and only
    // sigwait() below sees the signals.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        quorvant::demo::DemoSite site(options);
        try {
            site.start(port < 0 ? kDefaultPort : port);
        } catch (const std::runtime_error&) {
            if (port >= 0)
                throw;
            site.start(0);
        }
        std::cout << "Quorvant demo site: paste this address: " << site.listingUrl() << "\n"
                  << "Quorvant demo site: slow catalogue: " << site.listingUrl("slow") << std::endl;
        int received = 0;
        sigwait(&signals, &received);
        site.stop();
    } catch (const std::exception& e) {
        std::cerr << "quorvant-demo-site: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
