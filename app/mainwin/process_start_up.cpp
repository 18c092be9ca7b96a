#include "app/mainwin/process_start_up.hpp"

#include "app/core/app_identity.hpp"
#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/storage_root.hpp"
#include "engine/util/beside.hpp"
#include "qtapi/qnav_map_settings.hpp"

#include <QFileInfo>

#include <algorithm>

namespace qov {

namespace {

// Tides are switched off in the settings while their database is missing.
void disableTidesIfDbMissing() {
    AppOptions& options = AppOptions::instance();
    if (options.tideCurrentsEnabled() && !QFileInfo::exists(options.tideDbPath())) {
        warningLine() << "TIDES DISABLED BECAUSE DB IS MISSING.";
        options.setTideCurrentsEnabled(false);
        options.save();
    }
}

} // namespace

ProcessStartUp startProcess(QNavMapSettings& settings) {
    ProcessStartUp started;
    // Only a write that failed is said in the window; shipped files missing
    // from the assets or a storage root that is not there are logged (the
    // window says the latter on its own).
    const auto notInstalled = [&started](const QString& title, const QString& text, bool writeFailed) {
        warningLine() << text.toStdString();
        if (writeFailed) started.installProblems.emplace_back(title, text);
    };
    // What the map engine warns of (a chart store that cannot be read, a
    // style it refuses) reaches standard error with the window's own lines.
    writeEngineRecordsToTheLog();
    // QOV_STORAGE_ROOT chooses another root (a test's temporary folder);
    // otherwise the default one (or the folder an embedding host named).
    if (!prepareDeviceContext(qEnvironmentVariable("QOV_STORAGE_ROOT")))
        warningLine() << "DeviceContext could not be prepared. Application will not work correctly.";
    // The probe writes and syncs a block: it runs beside the window's start.
    started.storageWriteCheck = navgl::util::runBeside([] { return storageWriteProblem(); }).share();
    AppOptions& options = AppOptions::instance();
    const QString fromEnvironment = qEnvironmentVariable("QOV_APP_ASSETS_DIR");
    started.assetsFolder = assetsFolder();
    if (!fromEnvironment.isEmpty() && started.assetsFolder == fromEnvironment) {
        warningFormatted("Env variable is set to %s, topdir=%s", fromEnvironment.toLocal8Bit().constData(),
                         options.topDirForFiles().toLocal8Bit().constData());
    }
    const QString& assets = started.assetsFolder;
    // A fresh storage root gets the shipped tide database, with tides on,
    // unpacked behind the chart by the window.
    resumeShippedTideInstall();
    ShippedTideDatabase tides;
    QString tideProblem;
    if (planShippedTideDatabase(assets, tides, tideProblem))
        started.shippedTides = tides;
    else if (!tideProblem.isEmpty())
        notInstalled(QStringLiteral("Tides"), QStringLiteral("The tide database was not installed: ") + tideProblem, false);
    disableTidesIfDbMissing();
    // The check reads every page: the window runs it behind the first frame.
    const QFileInfo tideDb(options.tideDbPath());
    if (!options.tideDbPath().isEmpty() && (tideDb.exists() || tideDb.isSymLink()))
        started.tideDatabaseToCheck = options.tideDbPath();
    // Without a storage root the map gets no folder of its own (never one at
    // the file system's root); the window says why.
    if (!options.topDirForFiles().isEmpty()) settings.setTopDirForFiles(options.topDirForFiles());
    settings.setAssetPath(assets);
    if (!configureAppTypeGen(assets)) warningLine() << "AppTypeGen could not be successfully configured.";

    // A fresh storage root gets the demo chart, and the first view shows it:
    // its centre, at zoom 11 at most so that the harbour and its shore fit.
    const bool freshView = !QFileInfo::exists(options.mapStatePath());
    clearInterruptedWork();
    const FirstStartResult firstStart = installDemoChartOnFirstStart(assets);
    if (!firstStart.error.isEmpty())
        notInstalled(QStringLiteral("Chart Store"), QStringLiteral("The demo chart was not installed: ") + firstStart.error,
                     firstStart.writeFailed);
    const FirstStartResult magnetic = installShippedMagneticModel(assets);
    if (!magnetic.error.isEmpty())
        notInstalled(QStringLiteral("Magnetic Model"), QStringLiteral("The magnetic model was not installed: ") + magnetic.error,
                     magnetic.writeFailed);
    started.magneticModelNotice = magnetic.notice;
    if (!magnetic.notice.isEmpty()) warningLine() << magnetic.notice.toStdString();
    double latitude = 0, longitude = 0, zoom = 0;
    if (firstStart.copied && freshView && demoChartView(assets, latitude, longitude, zoom)) {
        PersistentMapStateSharedPtr state = options.persistentMapState();
        state->latitude = latitude;
        state->longitude = longitude;
        state->zoom = std::min(zoom, 11.0);
        state->bearing = 0;
        state->pitch = 0;
    }
    return started;
}

} // namespace qov
