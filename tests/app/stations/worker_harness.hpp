#pragma once

// Runs a worker object (a QObject with doWork() and finished()) on a thread
// of its own the way the application's owners do, and waits on the test's
// thread until it has finished, collecting what it reported.

#include "tests/support/wait.hpp"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace qovtest {

// Starts the worker and spins the test's event loop until `finished` came
// (or timeoutMs passed; then the test fails). `started` runs on the test's
// thread right after the thread was started. Returns the number of
// `finished` signals seen, counted for a short while after the first.
template <typename Worker>
int runWorker(Worker* worker, int timeoutMs = 20000, const std::function<void()>& started = {}) {
    auto* thread = new QThread;
    worker->moveToThread(thread);
    int finishedCount = 0;
    QObject::connect(thread, &QThread::started, worker, &Worker::doWork);
    QObject::connect(worker, &Worker::finished, thread, &QThread::quit);
    QObject::connect(worker, &Worker::finished, worker, &QObject::deleteLater);
    QObject::connect(worker, &Worker::finished, qApp, [&finishedCount] { ++finishedCount; }, Qt::QueuedConnection);
    thread->start();
    if (started) started();
    waitFor([&] { return finishedCount > 0; }, timeoutMs);
    EXPECT_GT(finishedCount, 0) << "the worker did not finish in time";
    // A second report is posted before the worker's thread ends: once it
    // has, every report is on this thread's queue.
    EXPECT_TRUE(thread->wait(5000));
    runPending();
    delete thread;
    return finishedCount;
}

} // namespace qovtest
