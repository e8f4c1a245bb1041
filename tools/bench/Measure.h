#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

// What the benchmark programs share: clocks, the process's memory figures, and running one
// measured case in a child process of its own so that each peak belongs to that case alone.
namespace quorvant::bench {

class Stopwatch {
public:
    Stopwatch()
        : start_(std::chrono::steady_clock::now())
    {
    }
    double seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

// CPU time (user and system) this process has used so far: less disturbed than wall time
// when other work shares the cores.
double cpuSeconds();

// Wall and CPU time of one step.
struct Timing {
    double seconds = 0;
    double cpuSeconds = 0;
};
template <typename Step> Timing timed(Step&& step)
{
    const Stopwatch clock;
    const double cpuBefore = cpuSeconds();
    step();
    return { clock.seconds(), cpuSeconds() - cpuBefore };
}

// VmHWM (the peak resident set) and VmRSS of this process, in KiB; 0 when unreadable.
long peakRssKb();
long currentRssKb();
long mappedKb(); // VmSize: the address space in use
// Lowers VmHWM to the present VmRSS, so that the peak read next belongs to what follows.
void resetPeakRss();

// Runs this same executable with `args` and returns the "key=value" lines it printed on
// its standard output. A child that fails throws std::runtime_error with its exit status.
using Figures = std::map<std::string, std::string>;
Figures runSelf(const std::vector<std::string>& args);

// Prints "key=value" for the parent to read.
void report(const std::string& key, double value);

struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
};
Spread spreadOf(std::vector<double> values);

// A positive decimal count from the command line.
bool readInt(const char* text, int& value);

} // namespace quorvant::bench
