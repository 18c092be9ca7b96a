#pragma once

// The download of the magnetic model's coefficients: the archive "wmm.zip"
// from the server, unpacked into the geomag folder of the storage root.
//
// The archive must hold "WMM.COF", and the unpacked coefficient file must
// pass the model checks, before anything reaches the geomag folder: an
// archive that is not readable, is over the archive limits, lacks the file
// or holds a damaged one is an error and the files in place stay. Only
// "WMM.COF" is installed; whatever else the archive holds stays out.
// A model already in use is not rebuilt; the new files are read when a
// model is next made.

#include "app/net/download_unzip_worker.hpp"
#include "app/dialogs/busy_dialog.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QString>

#include <functional>

class QProgressDialog;

namespace qov::weather {

class QOV_EXPORT DownloadWmmCoeffs : public DownloadAndUnzipWorker {
public:
    DownloadWmmCoeffs();
    bool preDownload() override;
    QStringList expectedFiles() const override;
    ZipLimits zipLimits() const override { return ZipLimits::magneticModel(); }
    bool install(const QString& stagingFolder, const QStringList& files, QString* error) override;
};

// GUI thread: decides whether a fetch is needed, runs it behind a busy
// dialog whose Cancel stops the transfer, and announces the result.
// Failures go to `showError` (title, text): a modal error box over the
// owner's window by default.
class QOV_EXPORT DownloadWmmCoeffsUtil : public QObject {
    Q_OBJECT
public:
    explicit DownloadWmmCoeffsUtil(QObject* parent = nullptr);
    ~DownloadWmmCoeffsUtil() override;

    static QString busyTitle() { return QStringLiteral("Loading from network."); }
    static QString busyLabel() {
        return QStringLiteral("Please wait while we load the Geo Magnetic Model Configuration......");
    }

    std::function<void(const QString& title, const QString& text)> showError;

signals:
    // succ: the coefficients are in place; forceRefresh: false when the
    // present file was used, else whether a fetch ran.
    void wmmCoeffsRefreshed(bool succ, bool forceRefresh);
    // For the busy dialog's Cancel.
    void cancelRequested();

public slots:
    void execute(bool forceRefresh);
    void downloadAndUnzipFinished(bool err, const QString& errStr);
    // A failure the job reports after Cancel was pressed is only logged:
    // the user asked it to stop and sees no box for it.
    void cancel() {
        cancelled = true;
        emit cancelRequested();
    }

    // Null before the first fetch.
    QProgressDialog* busyDialog() const { return busy.dialog(); }

private:
    bool fetched = false;
    bool cancelled = false;
    BusyDialog busy{this};
};

} // namespace qov::weather
