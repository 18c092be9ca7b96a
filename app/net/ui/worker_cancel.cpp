/*
 * Ties a dialog's canceled signal to a callback until the worker reports its end. Both handlers
 * share one Gate: whichever takes its mutex first decides whether the callback still runs.
 */
#include "app/net/ui/worker_cancel.hpp"
#include "app/core/app_log.hpp"
#include "app/net/ui/exception_text.hpp"

#include <QProgressDialog>

#include <exception>
#include <memory>
#include <mutex>

namespace qov {

void connectCancelForWorkerLifeImpl(QProgressDialog* dialog, QObject* worker,
                                    const std::function<void(std::function<void()>)>& onFinished,
                                    std::function<void()> cancel) {
    if (!dialog || !worker || !cancel) return;
    struct Gate {
        std::recursive_mutex mutex; // the worker may end from inside its own cancel
        bool open = true;
        QMetaObject::Connection connection;
    };
    auto gate = std::make_shared<Gate>();
    // Held until return, so a cancel on another thread waits until the connection is stored and
    // the finish handler attached.
    std::lock_guard<std::recursive_mutex> lock(gate->mutex);
    gate->connection = QObject::connect(
        dialog, &QProgressDialog::canceled, worker,
        [gate, cancel = std::move(cancel)] {
            std::lock_guard<std::recursive_mutex> held(gate->mutex);
            // A cancel that waited for the lock while the worker ended stops here; disconnecting
            // does not recall a call already under way.
            if (!gate->open) return;
            try {
                cancel();
            } catch (...) {
                warningLine() << "Cancelling the job failed: " << currentExceptionText();
            }
        },
        Qt::DirectConnection);
    onFinished([gate] {
        std::lock_guard<std::recursive_mutex> held(gate->mutex);
        gate->open = false;
        QObject::disconnect(gate->connection);
    });
}

} // namespace qov
