/*
 * Shows one progress dialog that is created on first use and reused for later jobs, with a Cancel
 * action that belongs to the current job only. show() replaces the previous action, while hide(),
 * the destructor and the first Cancel disconnect it.
 */
#include "app/dialogs/busy_dialog.hpp"

#include "app/core/app_log.hpp"
#include "app/dialogs/dialogs.hpp"

#include <QApplication>
#include <QProgressDialog>
#include <QWidget>

#include <exception>
#include <memory>

namespace qov {

BusyDialog::BusyDialog(QObject* ownerObject) : owner(ownerObject) {}

BusyDialog::~BusyDialog() {
    disconnectCancel();
    if (progress) {
        progress->setParent(nullptr);
        delete progress.data();
    }
}

// The search begins with the object itself, so a widget is its own owner; null when no widget is
// found up the parent chain.
QWidget* BusyDialog::ownerWidget(QObject* object) {
    for (QObject* o = object; o; o = o->parent())
        if (o->isWidgetType()) return static_cast<QWidget*>(o);
    return nullptr;
}

void BusyDialog::show(const QString& title, const QString& label, std::function<void()> onCancel) {
    // A process without widgets (a tool, a test of the job alone) shows nothing.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (!progress) {
        progress = new QProgressDialog(ownerWidget(owner));
        progress->setAutoClose(true);
        // With auto-close on, reset() also hides the dialog; with auto-reset off, reaching the
        // maximum does not reset it.
        progress->setAutoReset(false);
    }
    // The dialog is reused, so without this one Cancel would also run the action of an earlier
    // job.
    disconnectCancel();
    setUpBusyProgressDialog(progress, title, label);
    if (onCancel) {
        auto once = std::make_shared<std::function<void()>>(std::move(onCancel));
        cancelConnection = QObject::connect(progress.data(), &QProgressDialog::canceled, progress.data(), [this, once] {
            // Disconnecting and moving the action out before running it means a further cancel
            // signal finds nothing to run. Exceptions are caught below because they must not pass
            // through Qt's signal delivery.
            disconnectCancel();
            std::function<void()> cancel = std::move(*once);
            *once = nullptr;
            if (!cancel) return;
            try {
                cancel();
            } catch (const std::exception& e) {
                warningLine() << "Cancelling the busy job failed: " << e.what();
            } catch (...) {
                warningLine() << "Cancelling the busy job failed";
            }
        });
    }
    progress->show();
}

void BusyDialog::hide() {
    // Comes before the reset, so that closing the dialog cannot count as the user's Cancel.
    disconnectCancel();
    if (progress) progress->reset();
    if (progress && progress->isVisible()) progress->hide();
}

QProgressDialog* BusyDialog::dialog() const { return progress.data(); }

bool BusyDialog::isVisible() const { return progress && progress->isVisible(); }

void BusyDialog::disconnectCancel() {
    if (cancelConnection) QObject::disconnect(cancelConnection);
    // An empty connection tests false, which makes repeated calls harmless.
    cancelConnection = QMetaObject::Connection();
}

} // namespace qov
