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
#include "app/dialogs/archive_download_run.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QString>


namespace qov::weather {

class QOV_EXPORT DownloadWmmCoeffs : public DownloadAndUnzipWorker {
public:
    DownloadWmmCoeffs();
    bool preDownload() override;
    QStringList expectedFiles() const override;
    ZipLimits zipLimits() const override { return ZipLimits::magneticModel(); }
    bool install(const QString& stagingFolder, const QStringList& files, QString* error) override;
    InstallScope installScope() const override;
};

// What a magnetic model download installs into the geomag folder `folder`:
// "WMM.COF" alone.
QOV_EXPORT InstallScope magneticModelInstallScope(const QString& folder);

// The GUI-side owner (ArchiveDownloadRun): fetches when asked to or when
// there are no coefficients.
class QOV_EXPORT DownloadWmmCoeffsUtil : public ArchiveDownloadRun {
    Q_OBJECT
public:
    explicit DownloadWmmCoeffsUtil(QObject* parent = nullptr);
    ~DownloadWmmCoeffsUtil() override;

    static QString busyTitle() { return QStringLiteral("Loading from network."); }
    static QString busyLabel() {
        return QStringLiteral("Please wait while we load the Geo Magnetic Model Configuration......");
    }

signals:
    // succ: the coefficients are in place; forceRefresh: false when the
    // present file was used, else whether a fetch ran.
    void wmmCoeffsRefreshed(bool succ, bool forceRefresh);

protected:
    QString installedPath() const override;
    DownloadAndUnzipWorker* makeWorker() const override;
    void announce(bool succ, bool fetched) override { emit wmmCoeffsRefreshed(succ, fetched); }
};

} // namespace qov::weather
