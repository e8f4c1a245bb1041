#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class QAbstractEventDispatcher;

namespace quorvant {

// Runs one blocking job at a time (a page fetch) on a thread of its own while the window's
// thread waits for it. A wait that lasts handles every event but user input, so the window
// goes on drawing, moving and resizing while clicks, keys and edits stay queued for the
// run's next event point. The job's data are touched by one thread at a time: the caller
// leaves them alone until run() returns.
class FetchThread {
public:
    FetchThread() = default;
    ~FetchThread();
    FetchThread(const FetchThread&) = delete;
    FetchThread& operator=(const FetchThread&) = delete;

    // Runs `job` and returns once it has ended, rethrowing what it threw. A job that ends
    // within `quietMilliseconds` costs no event handling at all; one that outlasts it has
    // `longWait` run once on the calling thread before the events are handled.
    void run(const std::function<void()>& job, int quietMilliseconds, const std::function<void()>& longWait);

private:
    void serve();
    void waitQuietly(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* job_ = nullptr;
    bool done_ = false;
    bool quit_ = false;
    std::exception_ptr error_;
    QAbstractEventDispatcher* dispatcher_ = nullptr; // woken when a job ends during the event wait
    bool inEventWait_ = false;
    std::thread thread_; // started with the first job
};

} // namespace quorvant
