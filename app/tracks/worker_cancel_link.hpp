#pragma once

// A progress dialog's Cancel tied to one worker for that worker's life only.
//
// The worker lives on its own thread and deletes itself after `finished`.
// Cancel is called directly from the GUI thread, under a lock that the
// worker's `finished` takes (directly, on the worker's thread) to forget
// the worker; so a Cancel pressed during a later job, or after this worker
// has gone, never reaches it. The link also remembers that the user
// cancelled, so a result already on its way is dropped.

#include "app/shell/ui/dialogs.hpp"

#include <QObject>
#include <QProgressDialog>

#include <atomic>
#include <memory>
#include <mutex>

namespace qov {

template <class Worker>
class WorkerCancelLink {
public:
    explicit WorkerCancelLink(Worker* worker) : target(worker) {}

    void cancel() {
        cancelledByUser.store(true);
        std::lock_guard<std::mutex> lock(mutex);
        if (target) target->cancel();
    }
    void forget() {
        std::lock_guard<std::mutex> lock(mutex);
        target = nullptr;
    }
    bool cancelled() const { return cancelledByUser.load(); }

    // Connects the dialog's Cancel to the worker for its life; `gui` is a
    // GUI-thread object that outlives the connection's use (the owner).
    static std::shared_ptr<WorkerCancelLink> connect(QProgressDialog* dialog, QObject* gui, Worker* worker) {
        auto link = std::make_shared<WorkerCancelLink>(worker);
        QObject::connect(worker, &Worker::finished, worker, [link] { link->forget(); }, Qt::DirectConnection);
        if (dialog) {
            const QMetaObject::Connection c =
                QObject::connect(dialog, &QProgressDialog::canceled, gui, [link] { link->cancel(); });
            QObject::connect(worker, &Worker::finished, gui, [c] { QObject::disconnect(c); });
        }
        return link;
    }

private:
    std::mutex mutex;
    Worker* target;
    std::atomic<bool> cancelledByUser{false};
};

} // namespace qov
