#pragma once

// The Cancel of a progress dialog that one owner reuses for job after job
// reaches only the job that is running: the connection lives as long as the
// worker, and is cut when the worker reports finished (before it can be
// deleted), so a Cancel in a later job never calls a worker that is gone.

#include "engine/base/export.hpp"

#include <QObject>

#include <functional>

class QProgressDialog;

namespace qov {

// `cancel` runs on the dialog's (GUI) thread; `finishedSignal` is the worker's
// finished() (any thread). A cancel that races with the worker's end either
// completes before the worker ends or does not run at all.
template <class Worker>
void connectCancelForWorkerLife(QProgressDialog* dialog, Worker* worker, void (Worker::*finishedSignal)(),
                                std::function<void()> cancel);

QOV_EXPORT void connectCancelForWorkerLifeImpl(QProgressDialog* dialog, QObject* worker,
                                               const std::function<void(std::function<void()>)>& onFinished,
                                               std::function<void()> cancel);

template <class Worker>
void connectCancelForWorkerLife(QProgressDialog* dialog, Worker* worker, void (Worker::*finishedSignal)(),
                                std::function<void()> cancel) {
    connectCancelForWorkerLifeImpl(
        dialog, worker,
        [worker, finishedSignal](std::function<void()> cut) {
            QObject::connect(worker, finishedSignal, worker, std::move(cut), Qt::DirectConnection);
        },
        std::move(cancel));
}

} // namespace qov
