/*
 * Takes CPU and memory figures of the running process and collects figures from child runs of the
 * same executable. The two sides meet in a text protocol: the child prints key=value lines through
 * report(), and runSelf() reads them from a pipe into a map. Memory figures come from /proc, so
 * they need Linux.
 */
#include "Measure.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace quorvant::bench {
namespace {

// The colon in the prefix makes the whole field name match. For "VmRSS:   5120 kB", stol skips the
// blanks and stops at the unit, giving 5120. A field that is not found gives 0.
long statusFieldKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ':';
    while (std::getline(status, line)) {
        if (line.starts_with(prefix))
            return std::stol(line.substr(prefix.size()));
    }
    return 0;
}

struct FdCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long peakRssKb()
{
    return statusFieldKb("VmHWM");
}
long currentRssKb()
{
    return statusFieldKb("VmRSS");
}
long mappedKb()
{
    return statusFieldKb("VmSize");
}

void resetPeakRss()
{
    // The temporary stream is flushed and closed at the end of the statement, so the reset is done
    // before the function returns.
    std::ofstream("/proc/self/clear_refs") << "5";
}

Figures runSelf(const std::vector<std::string>& args)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The order matters: the write end must become standard output before the original descriptor
    // is closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);

    std::vector<std::string> all { "/proc/self/exe" };
    all.insert(all.end(), args.begin(), args.end());
    // These pointers lead into the strings of `all`, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, or the reading loop below would never see the end of
    // the pipe.
    close(pipeFds[1]);
    const std::unique_ptr<std::FILE, FdCloser> out(fdopen(pipeFds[0], "r"));
    if (spawned != 0 || !out)
        throw std::runtime_error("cannot start a child process");

    Figures figures;
    std::string text;
    char buffer[4096];
    // Reads to the end before waiting: a child blocked on a full pipe could not exit.
    while (std::fgets(buffer, sizeof buffer, out.get()))
        text += buffer;
    int status = 0;
    waitpid(pid, &status, 0);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c"; a repeated key keeps
        // its last value. Other non-empty lines go to standard error, before the status check, so
        // they show even when the child failed.
        const auto eq = line.find('=');
        if (eq != std::string::npos && eq > 0)
            figures[line.substr(0, eq)] = line.substr(eq + 1);
        else if (!line.empty())
            std::cerr << line << '\n';
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("child '" + (args.empty() ? std::string() : args.front()) + "' failed");
    return figures;
}

void report(const std::string& key, double value)
{
    std::cout << key << '=' << value << std::endl;
}

Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // For 1, 2, 4, 10 the median is (2 + 4) / 2 = 3; for an odd count it is the middle value.
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return { median, values.front(), values.back() };
}

bool readInt(const char* text, int& value)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Refuses text without digits, trailing characters as in "12x", zero and negatives; `value` is
    // then left as it was.
    if (end == text || *end != '\0' || v <= 0)
        return false;
    value = int(v);
    return true;
}

} // namespace quorvant::bench
