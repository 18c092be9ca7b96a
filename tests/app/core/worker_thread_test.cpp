#include "app/core/worker_thread.hpp"

#include "engine/base/freed_memory.hpp"
#include "tests/support/qt_test_helpers.hpp"
#include "tests/support/resident_pages.hpp"

#include <QPointer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include <unistd.h>

using qov::WorkerThread;

namespace {

// A worker that reports the thread it ran on, then, when `hold` is set,
// waits until it is cancelled or released.
class ProbeWorker : public QObject {
    Q_OBJECT
public:
    explicit ProbeWorker(bool hold_ = false) : hold(hold_) {}
    ~ProbeWorker() override { ++deleted; }

    void cancel() {
        ++cancels;
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        wake.notify_all();
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        wake.notify_all();
    }

    static std::atomic<int> deleted;
    std::atomic<int> cancels{0};

public slots:
    void doWork() {
        emit ranOn(QThread::currentThread());
        if (hold) {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stop; });
        }
        emit finished();
    }

signals:
    void ranOn(QThread* thread);
    void finished();

private:
    bool hold;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
};

std::atomic<int> ProbeWorker::deleted{0};

// A worker whose cancel ends it at once, from inside the cancel.
class EndsOnCancel : public QObject {
    Q_OBJECT
public:
    void cancel() { emit finished(); }
public slots:
    void doWork() {}
signals:
    void finished();
};

// A worker that fills a run of blocks and holds them until it is deleted
// (on its own thread), as a worker holds what it read or wrote.
class TransientWorker : public QObject {
    Q_OBJECT
public:
    const char* begin = nullptr;
    const char* end = nullptr;
    std::size_t residentWhileHeld = 0;
public slots:
    void doWork() {
        blocks.emplace();
        begin = blocks->begin();
        end = blocks->end();
        residentWhileHeld = qovtest::residentPages(begin, end);
        emit finished();
    }
signals:
    void finished();

private:
    std::optional<qovtest::ArenaBlocks> blocks; // freed, the newest first, with the worker
};

class Canceller : public QObject {
    Q_OBJECT
signals:
    void cancelPressed();
};

class WorkerThreadTest : public ::testing::Test {
protected:
    void SetUp() override { qovtest::widgetsApp("worker_thread_test"); }
};

} // namespace

TEST_F(WorkerThreadTest, TheWorkRunsOnItsOwnThreadAndBothGoWhenItEnds) {
    auto* worker = new ProbeWorker;
    QPointer<ProbeWorker> watch(worker);
    QThread* ranOn = nullptr;
    const auto job = WorkerThread::create(worker);
    QObject::connect(worker, &ProbeWorker::ranOn, worker, [&](QThread* t) { ranOn = t; }, Qt::DirectConnection);
    QThread* jobThread = worker->thread();
    QPointer<QThread> threadWatch(jobThread);
    EXPECT_TRUE(job->running());
    job->start();

    ASSERT_TRUE(qovtest::waitFor([&] { return !watch && !threadWatch; }, 5000, qovtest::Deletes::Flush));
    EXPECT_EQ(ranOn, jobThread);
    EXPECT_NE(ranOn, QThread::currentThread());
    EXPECT_FALSE(job->running());
    EXPECT_FALSE(job->cancelled());
}

TEST_F(WorkerThreadTest, CancelReachesTheWorkerOnlyWhileItLives) {
    Canceller button;
    auto* worker = new ProbeWorker(true);
    QPointer<ProbeWorker> watch(worker);
    const auto job = WorkerThread::create(worker);
    job->cancelOn(&button, &Canceller::cancelPressed);
    job->cancelOn(static_cast<Canceller*>(nullptr), &Canceller::cancelPressed); // no sender: nothing connected
    job->start();

    emit button.cancelPressed(); // the held worker ends on it
    ASSERT_TRUE(qovtest::waitFor([&] { return !watch; }, 5000, qovtest::Deletes::Flush));
    EXPECT_TRUE(job->cancelled());
    EXPECT_FALSE(job->running());

    // Pressed again once the worker is gone, and straight on the job: no call reaches it.
    emit button.cancelPressed();
    job->cancel();

    // A later job of the same button is reached by its own press only.
    auto* second = new ProbeWorker(true);
    QPointer<ProbeWorker> secondWatch(second);
    const auto secondJob = WorkerThread::create(second);
    secondJob->cancelOn(&button, &Canceller::cancelPressed);
    secondJob->start();
    EXPECT_FALSE(secondJob->cancelled());
    emit button.cancelPressed();
    ASSERT_TRUE(qovtest::waitFor([&] { return !secondWatch; }, 5000, qovtest::Deletes::Flush));
    EXPECT_TRUE(secondJob->cancelled());
}

TEST_F(WorkerThreadTest, AWorkerThatEndsInsideItsOwnCancelDoesNotHang) {
    auto* worker = new EndsOnCancel;
    QPointer<EndsOnCancel> workerWatch(worker);
    const auto job = WorkerThread::create(worker);
    QPointer<QThread> thread(worker->thread());
    job->start();
    ASSERT_TRUE(qovtest::waitFor([&] { return thread && thread->isRunning(); }, 5000));
    job->cancel(); // finished is emitted from inside the cancel, under its lock
    EXPECT_FALSE(job->running());
    job->cancel();
    EXPECT_TRUE(job->cancelled());
    ASSERT_TRUE(qovtest::waitFor([&] { return !thread; }, 5000, qovtest::Deletes::Flush));
    // It said finished on this thread, not its own: it still goes.
    EXPECT_TRUE(qovtest::waitFor([&] { return !workerWatch; }, 5000, qovtest::Deletes::Flush));
}

TEST_F(WorkerThreadTest, TheApplicationsEndStopsAWorkerThatWouldRunOn) {
    auto* worker = new ProbeWorker(true);
    const auto job = WorkerThread::create(worker);
    QThread* thread = worker->thread();
    job->start();
    ASSERT_TRUE(qovtest::waitFor([&] { return thread->isRunning(); }, 5000));

    WorkerThread::joinAll(); // waits, then cancels the held worker and joins it
    EXPECT_TRUE(thread->isFinished());
    EXPECT_FALSE(job->running());
    EXPECT_TRUE(job->cancelled());
    QPointer<QThread> watch(thread);
    ASSERT_TRUE(qovtest::waitFor([&] { return !watch; }, 5000, qovtest::Deletes::Flush));
}

// What the worker held is freed into its thread's arena, which keeps it (as
// the map's workers ask of every arena; small blocks freed after it hold it
// off the top) and which no later release reaches at its top once the
// thread has gone: the thread gives it back as it ends, after the worker.
TEST_F(WorkerThreadTest, TheEndedThreadGivesBackWhatItsWorkerHeld) {
    if (!navgl::canGiveFreedMemoryBack()) GTEST_SKIP() << "this allocator keeps what it is given back";
    constexpr long MiB = 1 << 20;
    navgl::keepFreedMemory(32 * MiB, 8 * MiB);
    auto* worker = new TransientWorker;
    const char* begin = nullptr;
    const char* end = nullptr;
    std::size_t before = 0;
    QObject::connect(
        worker, &TransientWorker::finished, worker,
        [&, worker] {
            begin = worker->begin;
            end = worker->end;
            before = worker->residentWhileHeld;
        },
        Qt::DirectConnection);
    const auto job = WorkerThread::create(worker);
    job->giveFreedMemoryBackWhenDone();
    QPointer<QThread> thread(worker->thread());
    job->start();
    ASSERT_TRUE(qovtest::waitFor([&] { return !thread; }, 5000, qovtest::Deletes::Flush));
    const std::size_t after = qovtest::residentPages(begin, end);
    navgl::keepFreedMemory(128 * 1024, 128 * 1024);
    ASSERT_LT(begin, end) << "the blocks are not one run";
    EXPECT_GT(before, 0u) << "the blocks were never in memory";
    EXPECT_EQ(after, 0u) << "of " << before << " pages freed";
}

#include "worker_thread_test.moc"
