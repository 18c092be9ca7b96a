#pragma once

// The GUI-side run of a download that installs one archive whole (the tide
// database, the magnetic model): it decides whether a fetch is needed,
// starts the download-and-unzip worker behind a busy dialog whose Cancel
// stops the transfer, and reports the result. Each kind says what it
// fetches and how it is worded, and what follows a good install.
//
// A failure goes to `showError` (title, text): a modal error box over the
// owner's window by default. A failure the job reports after Cancel was
// pressed is only logged: the user asked it to stop and sees no box for it.
// GUI thread only.

#include "app/dialogs/busy_dialog.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QProgressDialog;

namespace qov {

class DownloadAndUnzipWorker;

class QOV_EXPORT ArchiveDownloadRun : public QObject {
    Q_OBJECT
public:
    ~ArchiveDownloadRun() override;

    std::function<void(const QString& title, const QString& text)> showError;

    // Null before the first fetch.
    QProgressDialog* busyDialog() const { return busy.dialog(); }

signals:
    // For the busy dialog's Cancel.
    void cancelRequested();

public slots:
    // Announces the file in place without a fetch unless `forceRefresh`
    // or there is none.
    void execute(bool forceRefresh);
    void downloadAndUnzipFinished(bool err, const QString& errStr);
    void cancel() {
        cancelled = true;
        emit cancelRequested();
    }

protected:
    struct Texts {
        QString busyTitle;
        QString busyLabel;
        QString errorTitle;
        // What the log calls it: "<what> download cancelled: ...".
        std::string what;
    };
    ArchiveDownloadRun(Texts texts, QObject* parent);

    // The installed file whose presence makes a fetch unnecessary.
    virtual QString installedPath() const = 0;
    // A new worker for one fetch; the run hands it to its thread.
    virtual DownloadAndUnzipWorker* makeWorker() const = 0;
    // After a good install: empty when the new file serves, else the text
    // of the error box.
    virtual QString afterInstall() { return {}; }
    // succ: the file is in place; fetched: false when the present file was
    // used, else whether a fetch ran.
    virtual void announce(bool succ, bool fetched) = 0;

private:
    const Texts texts;
    bool fetched = false;
    bool cancelled = false;
    BusyDialog busy{this};
};

} // namespace qov
