/*
 * Runs a network worker on its own thread behind a busy dialog and reports the outcome on the GUI
 * side. Both classes follow one path: a request creates the worker and hands it to
 * runBehindBusyDialog, the queued answer reaches their slot, and the slot hides the dialog, shows
 * a message where one is due and emits the result signal.
 */
#include "app/netui/background_map_utils.hpp"

#include "app/core/app_log.hpp"
#include "app/net/background_sources.hpp"
#include "app/core/worker_thread.hpp"
#include "app/dialogs/dialogs.hpp"

#include <QProgressDialog>

#include <QPointer>
#include <QThread>
#include <QWidget>


namespace qov {

namespace {

BackgroundMapMessage messageBoxes(QObject* owner) {
    // A QPointer turns null when the window is destroyed, so a late message gets no parent instead
    // of a dangling one.
    QPointer<QWidget> window(BusyDialog::ownerWidget(owner));
    return [window](const QString& title, const QString& text, bool isError) {
        showMessageBox(title, text, QStringLiteral("Ok"), window.data(), isError);
    };
}

// Starts the worker on a new thread behind the busy dialog; its answer goes
// to `slot` unless the dialog was cancelled first (the worker's flag).
template <class Worker, class Util>
void runBehindBusyDialog(BusyDialog& busy, const QString& title, const QString& label, Worker* worker, Util* util,
                         void (Worker::*result)(bool, QString), void (Util::*slot)(bool, QString)) {
    busy.show(title, label, nullptr);
    // The worker reads the flag on its own thread when the answer comes.
    const auto job = WorkerThread::create(worker, [worker] { worker->cancelled = true; });
    // Queued, so the slot runs on the thread `util` lives on, not the worker's. It is connected
    // before start(), so a quick answer is not missed.
    QObject::connect(worker, result, util, slot, Qt::QueuedConnection);
    if (busy.dialog()) job->cancelOn(busy.dialog(), &QProgressDialog::canceled);
    job->start();
}

} // namespace

BaseMapFromNetworkUtil::BaseMapFromNetworkUtil(QObject* parent) : QObject(parent), showMessage(messageBoxes(parent)) {}

BaseMapFromNetworkUtil::~BaseMapFromNetworkUtil() {
    traceText("BaseMapFromNetworkUtil::~BaseMapFromNetworkUtil");
}

void BaseMapFromNetworkUtil::refreshSources() {
    runBehindBusyDialog(busy, QStringLiteral("Refreshing.."), QStringLiteral("Refreshing available background maps..."),
                        new BaseMapSourcesFromNetwork, this, &BaseMapSourcesFromNetwork::baseSourcesFromNetwork,
                        &BaseMapFromNetworkUtil::baseSourcesFromNetwork);
}

void BaseMapFromNetworkUtil::baseSourcesFromNetwork(bool errFlag, QString errMsg) {
    // Hidden first, so the busy dialog is not still up while a modal message box waits for the
    // user.
    busy.hide();
    try {
        if (errFlag) showMessage(QStringLiteral("Error"), errMsg, true);
        else
            showMessage(QStringLiteral("Refresh Successful"),
                        QStringLiteral("List of available background maps refreshed succesfully."), false);
    } catch (const std::exception& e) {
        // `showMessage` can be replaced from outside; a std::exception from it is logged, and the
        // signal below still goes out.
        warningLine() << "BaseMapFromNetworkUtil: " << e.what();
    }
    // Emitted for success and failure alike, and with the default modal box only once the user has
    // closed it.
    emit basemapSourcesRefreshed(errFlag, errMsg);
}

VerifyNetworkMapUtil::VerifyNetworkMapUtil(QObject* parent) : QObject(parent), showMessage(messageBoxes(parent)) {}

VerifyNetworkMapUtil::~VerifyNetworkMapUtil() { traceText("VerifyNetworkMapUtil::~VerifyNetworkMapUtil"); }

void VerifyNetworkMapUtil::verifySource(const QString& url, const QString& key) {
    const QString text = QStringLiteral("Verifying Network Basemap...");
    runBehindBusyDialog(busy, text, text, new GetTileJsonOverNetwork(url, key), this,
                        &GetTileJsonOverNetwork::savedTileJsonFromNetwork, &VerifyNetworkMapUtil::savedTileJsonFromNetwork);
}

void VerifyNetworkMapUtil::savedTileJsonFromNetwork(bool errFlag, QString errMsg) {
    busy.hide();
    try {
        // Success shows no box here; listeners learn of it from the signal alone.
        if (errFlag) showMessage(QStringLiteral("Error verifying Network Basemap Source"), errMsg, true);
    } catch (const std::exception& e) {
        warningLine() << "VerifyNetworkMapUtil: " << e.what();
    }
    emit tilejsonFromNetworkVerified(errFlag, errMsg);
}

} // namespace qov
