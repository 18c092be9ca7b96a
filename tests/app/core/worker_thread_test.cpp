#include "app/core/worker_thread.hpp"

#include "tests/support/qt_test_helpers.hpp"

#include <QPointer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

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

#include "worker_thread_test.moc"
