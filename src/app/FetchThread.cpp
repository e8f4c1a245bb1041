/*
 * Hands a job from a calling thread to one worker thread and waits for its end. run() publishes a
 * pointer to the job under the mutex; serve() calls it with the mutex released, then stores its
 * exception and sets done_. Past the quiet time, run() moves from waiting on the condition
 * variable to handling events in waitQuietly().
 */
#include "app/FetchThread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <chrono>
#include <utility>

namespace quorvant {

FetchThread::~FetchThread()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void FetchThread::serve()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || job_; });
        if (quit_)
            return;
        // Only a pointer is shared, so run() must neither return nor throw before done_ is set:
        // the caller's function could be gone while it runs here.
        const std::function<void()>& job = *job_;
        lock.unlock();
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        job_ = nullptr;
        error_ = error;
        done_ = true;
        changed_.notify_all();
        if (inEventWait_)
            dispatcher_->wakeUp(); // thread-safe: ends the waiting thread's event wait
    }
}

void FetchThread::run(
    const std::function<void()>& job, int quietMilliseconds, const std::function<void()>& longWait)
{
    std::unique_lock lock(mutex_);
    if (!thread_.joinable())
        thread_ = std::thread([this] { serve(); });
    job_ = &job;
    // Cleared under the lock before the worker can see the job; a true left by the previous job
    // would end the wait at once.
    done_ = false;
    dispatcher_ = QAbstractEventDispatcher::instance();
    changed_.notify_all();

    if (!changed_.wait_for(lock, std::chrono::milliseconds(quietMilliseconds), [this] { return done_; })) {
        lock.unlock();
        try {
            longWait();
        } catch (...) {
            lock.lock();
            changed_.wait(lock, [this] { return done_; }); // the job still uses the caller's data
            throw;
        }
        lock.lock();
        inEventWait_ = true;
        waitQuietly(lock);
        inEventWait_ = false;
    }
    const std::exception_ptr error = std::exchange(error_, nullptr);
    lock.unlock();
    if (error)
        std::rethrow_exception(error);
}

void FetchThread::waitQuietly(std::unique_lock<std::mutex>& lock)
{
    while (!done_) {
        lock.unlock();
        try {
            QCoreApplication::processEvents(
                QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
        } catch (...) {
            lock.lock();
            changed_.wait(lock, [this] { return done_; });
            // The throw skips the reset in run(), and a flag left set would have later jobs wake
            // the dispatcher with no event wait to end.
            inEventWait_ = false;
            throw;
        }
        lock.lock();
    }
}

} // namespace quorvant
