#pragma once

// A worker object on a thread of its own: started, cancelled and let go in
// one way.
//
// A worker is a QObject with a `doWork()` slot and a `finished()` signal.
// `WorkerThread::create` moves it onto a new, not yet started thread; the
// caller connects the worker's result signals, ties a Cancel to it with
// `cancelOn`, and calls `start`. The thread calls `doWork`; once the worker
// says `finished` (on its own thread or, from inside a cancel, on another)
// the thread quits and worker and thread delete themselves.
//
// Cancel reaches the worker only while it lives: the worker's `finished`
// (on its own thread) takes the same lock as `cancel` to forget the worker,
// and cuts every connection made with `cancelOn`; so a Cancel pressed after
// the worker has gone, or during a later job of the same owner, never
// reaches it. `cancelled()` remembers that the user cancelled, so a result
// already on its way can be dropped.
//
// A worker that holds large data for a while (a file it reads or writes)
// leaves it freed inside its thread's arena and at the arena's top, which
// the allocator keeps (up to what navgl::keepFreedMemory allows) and which
// no later release of freed memory reaches once the thread has ended. Such
// a worker's job asks `giveFreedMemoryBackWhenDone`: as its thread ends,
// after the worker and everything it held are gone, the thread gives the
// memory back through the engine's functions: the release's walk of the
// arenas, then the free top of its own arena, as the engine's pool workers
// do when idle after a release.
//
// The application waits for its workers when it ends: threads still running
// as the application object goes are asked to cancel and joined (for a
// bounded time each), so no worker runs on into the process's exit.

#include "engine/base/export.hpp"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace qov {

namespace detail {
template <class W, class = void>
struct HasCancel : std::false_type {};
template <class W>
struct HasCancel<W, std::void_t<decltype(std::declval<W&>().cancel())>> : std::true_type {};
} // namespace detail

class QOV_EXPORT WorkerThread : public std::enable_shared_from_this<WorkerThread> {
public:
    // `worker` (not yet on any other thread) goes onto a new thread; its
    // `cancel()` is how a Cancel reaches it, unless `cancelHow` says else.
    template <class Worker>
    static std::shared_ptr<WorkerThread> create(Worker* worker, std::function<void()> cancelHow = {});

    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread (once). Connect the worker's signals before.
    void start();

    // The thread gives the memory it freed back as it ends (see above).
    // Call before `start`.
    void giveFreedMemoryBackWhenDone();

    // Asks the worker to stop, if it still lives (from any thread).
    void cancel();
    // True once `cancel` was called.
    bool cancelled() const { return cancelledByUser.load(); }
    // True while the worker has not said it finished.
    bool running() const;

    // Every emission of `signal` by `sender` (may be null) cancels this worker while it
    // lives; the connection is cut when the worker finishes.
    template <class Sender, class Signal>
    void cancelOn(Sender* sender, Signal signal) {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (!alive || !sender) return;
        std::weak_ptr<WorkerThread> self = weak_from_this();
        cancelConnections.push_back(QObject::connect(
            sender, signal, sender,
            [self] {
                if (auto job = self.lock()) job->cancel();
            },
            Qt::DirectConnection));
    }

    // Joins every worker thread still running (the application's end).
    static void joinAll();

private:
    WorkerThread(QObject* worker, QThread* thread, std::function<void()> cancelHow);
    // A thread that can give its freed memory back as it ends.
    static QThread* newThread();
    // Called on the worker's thread as it says finished.
    void forget();
    static void track(const std::shared_ptr<WorkerThread>& job);

    mutable std::recursive_mutex mutex; // a worker may end from inside its own cancel
    QObject* worker;
    QThread* thread;
    std::function<void()> cancelHow;
    std::vector<QMetaObject::Connection> cancelConnections;
    bool alive = true;
    bool started = false;
    std::atomic<bool> cancelledByUser{false};
};

// The Cancel of a worker that runs a job of its own (a download) on its
// thread, safe from any thread: `cancelled` is set at once; then, on the
// worker's thread and only while the worker lives, the job that `job` (a
// member of the worker, read only on its thread) names by then is cancelled.
template <class JobPointer>
void cancelWorkerJob(QObject* worker, std::atomic<bool>& cancelled, const JobPointer& job) {
    cancelled.store(true);
    QMetaObject::invokeMethod(
        worker,
        [&job] {
            if (job) job->cancel();
        },
        Qt::QueuedConnection);
}

template <class Worker>
std::shared_ptr<WorkerThread> WorkerThread::create(Worker* worker, std::function<void()> cancelHow) {
    if constexpr (detail::HasCancel<Worker>::value) {
        if (!cancelHow) cancelHow = [worker] { worker->cancel(); };
    }
    QThread* thread = newThread();
    std::shared_ptr<WorkerThread> job(new WorkerThread(worker, thread, std::move(cancelHow)));
    worker->moveToThread(thread);
    std::weak_ptr<WorkerThread> weak = job;
    QObject::connect(
        worker, &Worker::finished, worker,
        [weak] {
            if (auto j = weak.lock()) j->forget();
        },
        Qt::DirectConnection);
    QObject::connect(thread, &QThread::started, worker, &Worker::doWork);
    // Direct: the thread's loop ends even while the GUI thread is blocked
    // (joining workers at the application's end).
    QObject::connect(worker, &Worker::finished, thread, &QThread::quit, Qt::DirectConnection);
    QObject::connect(worker, &Worker::finished, worker, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // A worker that says finished on another thread (a cancel that ends it
    // at once) has its deletion queued to its own thread, whose loop the
    // direct quit above may end first: it goes with the thread object, whose
    // destructor waits until the thread has wholly ended.
    QPointer<QObject> left(worker);
    QObject::connect(thread, &QObject::destroyed, [left] { delete left.data(); });
    track(job);
    return job;
}

} // namespace qov
