/*
 * Fits the magnetic model into the shared archive download. The GUI-side run makes a worker, which
 * takes its address and target folder from the application's settings and names the file it
 * expects. On install the worker parses the staged copy first and calls the base class only if
 * that succeeds.
 */
#include "app/weather/wmm_download.hpp"
#include "app/core/app_log.hpp"

#include "app/core/app_options.hpp"
#include "app/net/request_builder.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/core/file_utils.hpp"
#include "app/magnetic/geomagnetic_field.hpp"
#include "app/magnetic/wmm_coefficients.hpp"

#include <QDir>
#include <QFile>
#include <QThread>

#include <exception>

namespace qov::weather {

namespace {

// The expected file list, the install filter and the check before installing share this name, so
// they cannot drift apart.
const QString kCoefficientFile = QStringLiteral("WMM.COF");

// An exact match on the relative path: the same file name inside a subfolder, or in lower case,
// does not pass.
bool isCoefficientFile(const QString& relativePath) { return relativePath == kCoefficientFile; }

} // namespace

InstallScope magneticModelInstallScope(const QString& folder) { return {folder, isCoefficientFile}; }

DownloadWmmCoeffs::DownloadWmmCoeffs() {
    setUrlAndFolder(ServerRequestBuilder::instance().wmmCoefficientsUrl(), AppOptions::instance().geomagFolder());
}

bool DownloadWmmCoeffs::preDownload() { return makePath(AppOptions::instance().geomagFolder()); }

QStringList DownloadWmmCoeffs::expectedFiles() const { return {kCoefficientFile}; }

// The parsed model is thrown away; only whether parsing throws matters. The caller must pass a
// valid error pointer, as it is written without a null test.
bool DownloadWmmCoeffs::install(const QString& stagingFolder, const QStringList& files, QString* error) {
    const QDir staging(stagingFolder);
    try {
        // The same checks as every model made from the file later.
        readWmmCoefficientsFile(QFile::encodeName(staging.filePath(kCoefficientFile)).toStdString());
    } catch (const std::exception& e) {
        // The log gets the exact reason, while the user gets the general text below.
        warningLine() << "Magnetic model download refused: " << e.what();
        *error = QStringLiteral("The downloaded Geo Magnetic Model is damaged.");
        return false;
    }
    // The coefficient file alone reaches the geomag folder (installScope).
    return DownloadAndUnzipWorker::install(stagingFolder, files, error);
}

InstallScope DownloadWmmCoeffs::installScope() const { return magneticModelInstallScope(unzipFolder()); }

DownloadWmmCoeffsUtil::DownloadWmmCoeffsUtil(QObject* parent)
    : ArchiveDownloadRun({busyTitle(), busyLabel(), QStringLiteral("Error fetching Geo Magnetic Model"),
                          "Magnetic model"},
                         parent) {}

DownloadWmmCoeffsUtil::~DownloadWmmCoeffsUtil() {
    traceText("DownloadWmmCoeffsUtil::~DownloadWmmCoeffsUtil");
}

QString DownloadWmmCoeffsUtil::installedPath() const { return AppOptions::instance().wmmCoefficientsPath(); }

// Each call makes a new worker, so the address and folder are read afresh for each one.
DownloadAndUnzipWorker* DownloadWmmCoeffsUtil::makeWorker() const { return new DownloadWmmCoeffs; }

} // namespace qov::weather
