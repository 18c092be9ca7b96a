#include "app/core/worker_thread.hpp"

#include "engine/base/freed_memory.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>

namespace qov {

namespace {

// How long the application's end waits for its workers to end by themselves,
// and then once more for those it asked to stop.
constexpr qint64 kFinishMs = 2000;
constexpr qint64 kCancelMs = 2000;

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<WorkerThread>> running;
    QCoreApplication* hookedApp = nullptr;
};

Registry& registry() {
    static Registry* r = new Registry; // outlives every static destructor
    return *r;
}

class WorkerQThread : public QThread {
public:
    std::atomic<bool> giveBack{false};

protected:
    void run() override {
        QThread::run(); // the worker's event loop, until it says finished
        if (!giveBack.load()) return;
        // The worker's deferred deletion (and any other of this thread) runs
        // first, so that what it held is freed before it is given back.
        // Only this thread can give back its arena's top; the walk after it
        // reaches the free pages inside the arena (small blocks freed after
        // the large ones hold those off the top), and those the top's own
        // trim has touched.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        navgl::giveThisThreadsFreedMemoryBack();
        navgl::giveFreedMemoryBack();
    }
};

} // namespace

WorkerThread::WorkerThread(QObject* worker_, QThread* thread_, std::function<void()> cancelHow_)
    : worker(worker_), thread(thread_), cancelHow(std::move(cancelHow_)) {}

WorkerThread::~WorkerThread() = default;

QThread* WorkerThread::newThread() { return new WorkerQThread; }

void WorkerThread::giveFreedMemoryBackWhenDone() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (auto* t = dynamic_cast<WorkerQThread*>(thread)) t->giveBack.store(true);
}

void WorkerThread::start() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (started) return;
    started = true;
    thread->start(QThread::InheritPriority);
}

void WorkerThread::cancel() {
    cancelledByUser.store(true);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!alive || !cancelHow) return;
    cancelHow();
}

bool WorkerThread::running() const {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return alive;
}

void WorkerThread::forget() {
    const std::shared_ptr<WorkerThread> self = shared_from_this(); // outlives its removal below
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        alive = false;
        worker = nullptr;
        for (const QMetaObject::Connection& c : cancelConnections) QObject::disconnect(c);
        cancelConnections.clear();
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.running.erase(std::remove(r.running.begin(), r.running.end(), self), r.running.end());
}

void WorkerThread::track(const std::shared_ptr<WorkerThread>& job) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.running.push_back(job);
    if (QCoreApplication* app = QCoreApplication::instance(); app && r.hookedApp != app) {
        r.hookedApp = app;
        qAddPostRoutine(&WorkerThread::joinAll);
    }
}

void WorkerThread::joinAll() {
    std::vector<std::shared_ptr<WorkerThread>> jobs;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        jobs = r.running;
        r.hookedApp = nullptr;
    }
    // A job that is nearly done (a store write) is let finish; what still
    // runs after that is asked to stop.
    const auto waitAll = [&jobs](qint64 ms) {
        QDeadlineTimer deadline(ms);
        for (const auto& job : jobs) {
            QThread* t = nullptr;
            {
                std::lock_guard<std::recursive_mutex> lock(job->mutex);
                if (job->started && job->alive) t = job->thread;
            }
            if (t && t != QThread::currentThread()) t->wait(deadline);
        }
    };
    waitAll(kFinishMs);
    for (const auto& job : jobs) job->cancel();
    waitAll(kCancelMs);
}

} // namespace qov
