#include "app/core/freed_memory_release.hpp"

#include "app/core/app_log.hpp"
#include "app/core/worker_thread.hpp"
#include "engine/base/freed_memory.hpp"

#include <exception>

namespace qov {

namespace {

// One walk of the allocator on a thread of its own.
class FreedMemoryWorker : public QObject {
    Q_OBJECT

public slots:
    void doWork() {
        const bool gaveBack = navgl::giveFreedMemoryBack();
        emit done(gaveBack);
        emit finished();
    }

signals:
    void done(bool gaveBack);
    void finished();
};

} // namespace

FreedMemoryRelease::FreedMemoryRelease(QObject* parent) : FreedMemoryRelease(Timing{}, parent) {}

FreedMemoryRelease::FreedMemoryRelease(Timing t, QObject* parent) : QObject(parent), timing(t) {
    quiet.setSingleShot(true);
    latest.setSingleShot(true);
    followUp.setSingleShot(true);
    connect(&quiet, &QTimer::timeout, this, &FreedMemoryRelease::release);
    connect(&latest, &QTimer::timeout, this, [this] {
        // A request after the last whole frame waits for the next one.
        if (drawnSince) release();
    });
    connect(&followUp, &QTimer::timeout, this, [this] {
        wanted = true;
        release();
    });
}

FreedMemoryRelease::~FreedMemoryRelease() = default;

void FreedMemoryRelease::requestSoon() { request(true); }

void FreedMemoryRelease::requestWhenIdle() { request(false); }

void FreedMemoryRelease::request(bool urgent) {
    if (!navgl::canGiveFreedMemoryBack()) return;
    wanted = true;
    soon = soon || urgent;
    drawnSince = false;
    quiet.start(timing.quietMs);
}

void FreedMemoryRelease::frameDrawn(bool whole) {
    if (!wanted) return;
    quiet.start(timing.quietMs);
    if (!whole) return;
    drawnSince = true;
    if (soon && !latest.isActive()) latest.start(timing.latestMs);
}

void FreedMemoryRelease::release() {
    quiet.stop();
    latest.stop();
    if (!wanted) return;
    wanted = false;
    if (soon) followUp.start(timing.latestMs);
    soon = false;
    if (running) {
        again = true;
        return;
    }
    // A timer's slot: nothing may leave it. Without a thread the memory
    // stays with the allocator until the next request.
    try {
        auto* worker = new FreedMemoryWorker;
        const std::shared_ptr<WorkerThread> job = WorkerThread::create(worker);
        // Queued to this object: gone with it, should it go first.
        connect(worker, &FreedMemoryWorker::done, this, &FreedMemoryRelease::finish, Qt::QueuedConnection);
        job->start();
        running = true;
    } catch (const std::exception& e) {
        warningLine() << "The freed memory could not be given back: " << e.what();
    } catch (...) {
        warningLine() << "The freed memory could not be given back";
    }
}

void FreedMemoryRelease::finish(bool gaveBack) {
    running = false;
    ++finishedReleases;
    emit released(gaveBack);
    if (again) {
        again = false;
        wanted = true;
        release();
    }
}

} // namespace qov

#include "freed_memory_release.moc"
