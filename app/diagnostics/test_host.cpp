/*
 * Drives tests that a developer starts by hand: progress dialogs over a counting worker,
 * downloads, message boxes, a marker overlay, a symbol layer and a sound. Workers run on threads
 * of their own and report through signals, which the host's slots turn into output lines, so a
 * download test returns before its result is known. Dialogs, marker group, download helper,
 * temporary folder and player are made on first use and kept for later calls. Chart downloads are
 * refused unless the storage root is temporary.
 */
#include "app/diagnostics/test_host.hpp"

#include "app/diagnostics/diag_output.hpp"
#include "app/diagnostics/test_marker_group.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/net/http_getter.hpp"
#include "app/net/map_downloader.hpp"
#include "app/net/request_builder.hpp"
#include "app/net/server_settings.hpp"
#include "app/netui/download_grid.hpp"
#include "app/nmea/media_sound.hpp"
#include "app/overlays/overlay_images.hpp"
#include "app/core/file_utils.hpp"
#include "app/shell/map_window.hpp"
#include "app/host/window_host.hpp"
#include "app/core/worker_thread.hpp"
#include "qtapi/qnav_map.hpp"
#include "qtapi/qnav_map_settings.hpp"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantList>
#include <QVariantMap>

#include <iostream>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one: it declares an
// external function that has to be found at global scope.
static void initDiagnosticsResources() { Q_INIT_RESOURCE(diagnostics); }

namespace qov::diag {

namespace {

// Shared by the three chart tests, so a refusal reads the same whichever was started.
const char* const kRefusedChartDownload = "refused: the chart download self-tests run only in a temporary storage root";

// Reads the host from the settings on each call, so a changed test host applies from the next test
// on.
QString testHostUrl(const QString& path, const ParamPairs& pairs = {}) {
    return ServerRequestBuilder::instance().buildUrl(serverSettings()->testHost, path, pairs);
}

// Moves the worker to a new thread that starts its job, and lets both go when
// the job ends.
template <class Worker>
void startOnThread(Worker* worker) {
    // Connect the worker's signals before calling this, since the job may emit as soon as the
    // thread runs. The worker must be created with new and without a parent, as Qt does not move
    // an object with a parent to another thread.
    WorkerThread::create(worker)->start();
}

// Each pair holds the same two strings that testMapDownloader passes to MapDownloader. The list is
// built on the first call and then shared.
const std::vector<std::pair<QString, QString>>& testCharts() {
    static const std::vector<std::pair<QString, QString>> charts{
        {QStringLiteral("US_7_24_49"), QStringLiteral("7_24_49")},
        {QStringLiteral("US_7_24_48"), QStringLiteral("7_24_48")},
        {QStringLiteral("US_7_10_36"), QStringLiteral("7_10_36")}};
    return charts;
}

// A plain image file, or one scrambled like the shipped assets; null when
// neither reads.
QImage loadSpriteImage(const QString& path) {
    // A file that is missing or not a known image format gives a null image, which leads to the
    // second attempt. QImage::fromData likewise returns a null image when the unscrambled bytes
    // cannot be decoded.
    QImage image(path);
    if (!image.isNull()) return image;
    bool ok = false;
    const QByteArray bytes = readScrambledFile(path, &ok);
    return ok ? QImage::fromData(bytes) : QImage();
}

} // namespace

// ----- Counting worker

RunForever::RunForever(int limit) : limit(limit) {}

// The line shows when the worker is released, so the output tells whether a run's worker really
// went away.
RunForever::~RunForever() { outLine(QStringLiteral("RunForever::~RunForever()")); }

// Emits the current count once a second until it equals the limit or the run is cancelled. The
// limit is compared as unsigned, so -1 becomes 18446744073709551615 and the count practically
// never gets there. The limit itself is not emitted, because the loop ends on reaching it.
void RunForever::doWork() {
    if (!cancelled.load()) {
        while (counter != static_cast<unsigned long long>(limit)) {
            QThread::sleep(1);
            emit someWorkDone(counter);
            ++counter;
            // Checked once per round after the sleep, so a cancel takes effect within about a
            // second, and one more value may be emitted before the loop ends.
            if (cancelled.load()) break;
        }
    }
    // Emitted on every way out, including a cancel before the start, because the dialogs rely on
    // it to close.
    emit finished();
}

// Only sets the atomic flag, so it may be called from another thread while doWork is counting. A
// queued call would come too late: doWork does not return to its thread's event loop until the
// count is over.
void RunForever::cancel() {
    errLine(QStringLiteral("RunForever::cancel"));
    cancelled.store(true);
}

// ----- Host

struct TestOurClasses::Private {
    // Made by downloadFolder on first use. Declared before downloadUtil, so the folder outlives
    // the helper when both are destroyed.
    std::unique_ptr<QTemporaryDir> downloads;
    std::unique_ptr<MapDownloadUtil> downloadUtil;
};

// Defined here because Private is complete only in this source file, and the unique_ptr needs the
// full type to delete it.
TestOurClasses::TestOurClasses() : d(std::make_unique<Private>()) {}

// Drops the marker group before the player, and both before the remaining members are destroyed.
TestOurClasses::~TestOurClasses() {
    markers.reset();
    player.reset();
}

// Blocks in the dialog's own event loop until the count ends or the user cancels, and returns the
// dialog's result code. The dialog is reused, while each run gets a new worker. After a cancel
// this can return while the worker is still finishing its last second.
int TestOurClasses::runCountingTest(QWidget* parent) {
    if (!counting) counting = new QProgressDialog(parent);
    counting->setMinimumDuration(0);
    counting->setWindowModality(Qt::WindowModal);
    // Equal bounds make the bar a busy indicator, since the length of the count is not shown as
    // progress.
    counting->setRange(0, 0);
    counting->setWindowTitle(QStringLiteral("Downloading.."));
    counting->setLabelText(QStringLiteral("Preparing to download"));

    auto* worker = new RunForever(countingLimit);
    const auto job = WorkerThread::create(worker);
    QProgressDialog* dialog = counting;
    // The worker emits from its own thread and the host lives in another, so Qt queues the call
    // and the label is changed on the host's thread.
    connect(worker, &RunForever::someWorkDone, this, &TestOurClasses::someWorkDone);
    // Passing the dialog as context makes the lambda run in the dialog's thread, where widgets may
    // be touched. Hiding the dialog also ends its exec.
    connect(worker, &RunForever::finished, dialog, [dialog] { dialog->hide(); });
    // Cancel reaches this run's worker only while it lives.
    job->cancelOn(dialog, &QProgressDialog::canceled);
    // Started after all connections are made, so neither the first value nor finished can be
    // missed.
    job->start();
    return dialog->exec();
}

// Same pattern as runCountingTest but with nothing connected to the worker's cancel, so the worker
// always counts to countingLimit. Values are printed and the label stays as it is.
int TestOurClasses::runUncancellableCountingTest(QWidget* parent) {
    if (!uncancellable) uncancellable = new QProgressDialog(parent);
    QProgressDialog* dialog = uncancellable;
    dialog->setMinimumDuration(0);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setRange(0, 0);
    dialog->setWindowTitle(QStringLiteral("No Cancel Button."));
    dialog->setLabelText(QStringLiteral("Please wait. Operation in progress...."));
    // A null button removes the Cancel button that QProgressDialog has by default.
    dialog->setCancelButton(nullptr);

    auto* worker = new RunForever(countingLimit);
    const auto job = WorkerThread::create(worker);
    connect(worker, &RunForever::someWorkDone, dialog,
            [](unsigned long long value) { outLine(QStringLiteral("M:") + QString::number(value)); });
    connect(worker, &RunForever::finished, dialog, [dialog] { dialog->hide(); });
    job->start();
    return dialog->exec();
}

// The dialog exists only once runCountingTest has run, so a value that arrives without one is
// ignored.
void TestOurClasses::someWorkDone(unsigned long long currValue) {
    if (counting)
        counting->setLabelText(QStringLiteral("This is a long counter string for testing. Lets hope it works.:") +
                               QString::number(currValue));
}

void TestOurClasses::wasCancelTriggered() { outLine(QStringLiteral("TestOurClasses::wasCancelTriggered")); }

// ----- Downloader self-tests

QString TestOurClasses::downloadFolder() {
    // One folder serves all file tests of this host. An empty result means that it could not be
    // created.
    if (!d->downloads) d->downloads = std::make_unique<QTemporaryDir>();
    return d->downloads->isValid() ? d->downloads->path() : QString();
}

// Fetches a text from the test host and returns at once; the text or the error arrives later in
// setUrlText.
void TestOurClasses::testHttpUrlGetter() {
    auto* worker = new HttpUrlGetter(false);
    worker->url = testHostUrl(QStringLiteral("/static_html/mytest.txt"));
    connect(worker, &HttpUrlGetter::setUrlText, this, &TestOurClasses::setUrlText);
    startOnThread(worker);
}

// Requests the file with post set and saves it in the temporary folder under a fixed name, so each
// run uses the same target path.
void TestOurClasses::testFileDownloader() {
    auto* worker = new FileDownloader(testHostUrl(QStringLiteral("/static_html/help.txt")),
                                      QDir(downloadFolder()).filePath(QStringLiteral("myhelp.txt")), {});
    worker->post = true;
    connect(worker, &FileDownloader::downloadFinished, this, &TestOurClasses::downloadFinished);
    startOnThread(worker);
}

// Queues a single file on the downloader for several, which is enough to bring out its start,
// per-file and final signals.
void TestOurClasses::testMultipleFileDownloader() {
    auto* worker = new MultipleFileDownloader;
    // No token is built in: without one configured the request goes without.
    ParamPairs query;
    const QString token = diagnosticsAccessToken();
    if (!token.isEmpty()) query.emplace_back(QStringLiteral("token"), token);
    query.emplace_back(QStringLiteral("ts"), QStringLiteral("1565930980"));
    worker->addFile(testHostUrl(QStringLiteral("/maps_marine/US_7_24_49/part_00.zip"), query),
                    QDir(downloadFolder()).filePath(QStringLiteral("blah.zip")), {});
    connect(worker, &MultipleFileDownloader::downloadStarting, this, &TestOurClasses::downloadStarting);
    connect(worker, &MultipleFileDownloader::thisDownloadFinished, this, &TestOurClasses::thisDownloadFinished);
    connect(worker, &MultipleFileDownloader::allDownloadsFinished, this, &TestOurClasses::allDownloadsFinished);
    startOnThread(worker);
}

// MapDownloader is given no target folder, unlike the file tests above, so the storage root is
// checked first and nothing is started when it is not temporary.
void TestOurClasses::testMapDownloader() {
    if (!storageRootIsTemporary()) {
        outLine(QLatin1String(kRefusedChartDownload));
        return;
    }
    auto* worker = new MapDownloader(QStringLiteral("US_7_24_49"), QStringLiteral("7_24_49"));
    connect(worker, &MapDownloader::allFilesDownloaded, this, &TestOurClasses::allFilesDownloaded);
    connect(worker, &MapDownloader::statusUpdate, this, &TestOurClasses::statusUpdate);
    connect(worker, &MapDownloader::errorUpdate, this, &TestOurClasses::errorUpdate);
    startOnThread(worker);
}

// Hands all three test charts to one worker. Its signals have slots of their own, so the output
// tells them from those of the single-chart test.
void TestOurClasses::testMultiMapDownloader() {
    if (!storageRootIsTemporary()) {
        outLine(QLatin1String(kRefusedChartDownload));
        return;
    }
    auto* worker = new MultiMapDownloader(testCharts());
    connect(worker, &MultiMapDownloader::multiAllMapsDownloaded, this, &TestOurClasses::multiAllMapsDownloaded);
    connect(worker, &MultiMapDownloader::multiStatusUpdate, this, &TestOurClasses::multiStatusUpdate);
    connect(worker, &MultiMapDownloader::multiErrorUpdate, this, &TestOurClasses::multiErrorUpdate);
    startOnThread(worker);
}

// The helper is created once and keeps the parent from the first accepted call; a different parent
// passed later has no effect.
void TestOurClasses::testMapDownloadUtil(QWidget* parent) {
    if (!storageRootIsTemporary()) {
        outLine(QLatin1String(kRefusedChartDownload));
        return;
    }
    // One owner for all runs: a job in flight is never pulled away.
    if (!d->downloadUtil) d->downloadUtil = std::make_unique<MapDownloadUtil>(parent, true, 6);
    d->downloadUtil->downloadMaps(testCharts());
}

// The flag is true on failure, and then the message is printed in place of the text.
void TestOurClasses::setUrlText(QString url, QString text, bool errFlag, QString errMsg) {
    if (errFlag) {
        outLine(QStringLiteral("Fetched url:failed") + url);
        outLine(errMsg);
    } else {
        outLine(QStringLiteral("Fetched url:succ") + url);
        outLine(text);
    }
}

void TestOurClasses::downloadFinished(QString fileUrl, bool errFlag, QString errMsg) {
    if (errFlag) {
        outLine(QStringLiteral("File download failed") + fileUrl);
        outLine(errMsg);
    } else {
        outLine(QStringLiteral("File download succ") + fileUrl);
    }
}

void TestOurClasses::downloadStarting(QString fileUrl) { outLine(QStringLiteral("downloadStarting:") + fileUrl); }

// The printed flag is the error flag, so true here means that the file failed.
void TestOurClasses::thisDownloadFinished(QString fileUrl, bool errFlag, QString errMsg) {
    outLine(QStringLiteral("thisDownloadFinished:") + fileUrl + QLatin1Char(':') + boolText(errFlag) +
            QLatin1Char(':') + errMsg);
}

void TestOurClasses::allDownloadsFinished(bool errFlag) {
    outLine(QStringLiteral("allDownloadsFinished:") + boolText(errFlag));
}

void TestOurClasses::statusUpdate(QString update) { outLine(QStringLiteral("statusUpdate:") + update); }

void TestOurClasses::errorUpdate(QString errMsg, int reason) {
    outLine(QStringLiteral("errorUpdate:") + errMsg + QLatin1Char(':') + QString::number(reason));
}

void TestOurClasses::allFilesDownloaded(QString mesg) { outLine(QStringLiteral("allFilesDownloaded:") + mesg); }

void TestOurClasses::multiStatusUpdate(QString update) { outLine(QStringLiteral("multiStatusUpdate:") + update); }

void TestOurClasses::multiErrorUpdate(QString errMsg, int reason) {
    outLine(QStringLiteral("multiErrorUpdate:") + errMsg + QLatin1Char(':') + QString::number(reason));
}

void TestOurClasses::multiAllMapsDownloaded(QString mesg) { outLine(QStringLiteral("multiAllMapsDownloaded:") + mesg); }

// ----- Message boxes

void TestOurClasses::showInfoMessageBox(const QString& title, const QString& text, const QString& buttonText,
                                        QWidget* parent) {
    // Held by the unique_ptr, so the box is destroyed when the function ends and does not live on
    // as a child of its parent.
    const std::unique_ptr<QMessageBox> owned = makeMessageBox(parent);
    QMessageBox& box = *owned;
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(QMessageBox::Information);
    // In both branches the only button is also the default and the escape button, so Enter, Escape
    // and closing the window all lead to the same answer. Without a text the standard Ok button is
    // used.
    if (!buttonText.isEmpty()) {
        QPushButton* button = box.addButton(buttonText, QMessageBox::AcceptRole);
        box.setDefaultButton(button);
        box.setEscapeButton(button);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    outLine(QString::number(box.exec()));
}

void TestOurClasses::showQuestionMessageBox(const QString& title, const QString& text, const QString& yesText,
                                            const QString& noText, QWidget* parent) {
    const std::unique_ptr<QMessageBox> owned = makeMessageBox(parent);
    QMessageBox& box = *owned;
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    // Standard buttons are used when both texts are empty or when they are yes and no in any
    // letter case, such as YES and No. With only one text empty, both become custom buttons and
    // one has no label.
    const bool standard = (yesText.isEmpty() && noText.isEmpty()) ||
                          (yesText.toLower() == QLatin1String("yes") && noText.toLower() == QLatin1String("no"));
    if (standard) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        const int result = box.exec();
        outLine(QString::number(result));
        outLine(result == QMessageBox::No    ? QStringLiteral("No Clicked")
                : result == QMessageBox::Yes ? QStringLiteral("Yes Clicked")
                                             : QStringLiteral("What Clicked"));
        return;
    }
    QPushButton* yes = box.addButton(yesText, QMessageBox::YesRole);
    QPushButton* no = box.addButton(noText, QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    outLine(QString::number(box.exec()));
    // For custom buttons the number returned by exec is opaque, so the answer is found by
    // comparing button pointers. Escape or closing the window counts as the no button, which is
    // set as escape button above.
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == yes || clicked == no)
        outLine(clicked->text() + QStringLiteral(":Clicked"));
    else
        outLine(QStringLiteral("Error: What Clicked"));
}

// ----- Marker overlay and symbol layer

int TestOurClasses::testMarkerGroupOverlay(WindowHost* window) {
    // Created and registered once, for the window of the first call. Later calls only move the
    // style test on by a step, whatever window they pass.
    if (!markers) {
        markers = std::make_shared<TestMarkerGroup>(window);
        markers->registerWithWindow();
    }
    return markers->stepPolylineStyleTest();
}

// Builds the layer from the bottom up: images, source, layer, then properties. The layer refers to
// the source by id, and the properties address the layer by id, so each has to exist before it is
// used.
void TestOurClasses::testMarkerSymbolLayer(QNavMap* map, const QString& assetsFolder) {
    if (!map) return;
    // Registers the compiled-in resources, without which the :test.geojson path below might not be
    // found.
    initDiagnosticsResources();
    // An empty folder argument falls back to the QOV_DIAG_ASSETS_DIR environment variable.
    const QDir images(QDir(assetsFolder.isEmpty() ? qEnvironmentVariable("QOV_DIAG_ASSETS_DIR") : assetsFolder)
                          .filePath(QStringLiteral("styles/naut_images")));
    map->addImage(QStringLiteral("purplepin"), loadSpriteImage(images.filePath(QStringLiteral("purple_marker.png"))),
                  3);
    map->addImage(QStringLiteral("myloc"), loadSpriteImage(images.filePath(QStringLiteral("myloc.png"))), 2);
    QFile features(QStringLiteral(":test.geojson"));
    QByteArray data;
    // If the resource does not open, the data stays empty and the source and layer are still
    // added, just without features from it.
    if (features.open(QIODevice::ReadOnly)) data = features.readAll();
    map->addSource(QStringLiteral("rurodudero_source"),
                   QVariantMap{{QStringLiteral("type"), QStringLiteral("geojson")}, {QStringLiteral("data"), data}});
    map->addLayer(QVariantMap{{QStringLiteral("id"), QStringLiteral("markerArrow")},
                              {QStringLiteral("type"), QStringLiteral("symbol")},
                              {QStringLiteral("source"), QStringLiteral("rurodudero_source")}});
    const QString layer = QStringLiteral("markerArrow");
    // The two helpers fix the layer id and keep layout and paint properties apart, since the map
    // sets them through different calls.
    auto L = [&](const char* name, const QVariant& value) {
        map->setLayoutProperty(layer, QLatin1String(name), value);
    };
    auto P = [&](const char* name, const QVariant& value) { map->setPaintProperty(layer, QLatin1String(name), value); };
    // A name in braces is replaced for each feature by its property of that name, so one layer can
    // show different icons, angles and texts.
    L("icon-image", QStringLiteral("{miak}"));
    L("icon-offset-x-perc", QStringLiteral("{xx}"));
    L("icon-offset-y-perc", QStringLiteral("{yy}"));
    L("icon-padding", 0);
    // Icons are drawn even where they overlap, whereas the texts further down are not. Where a
    // text finds no room, text-optional lets its icon appear alone.
    L("icon-allow-overlap", true);
    L("icon-ignore-placement", true);
    L("icon-optional", true);
    L("icon-angle", QStringLiteral("{an}"));
    L("icon-rotation-alignment", QStringLiteral("map"));
    L("text-field", QStringLiteral("{t}"));
    L("text-allow-overlap", false);
    L("text-ignore-placement", false);
    L("text-optional", true);
    L("disable-intl-vert-char", true);
    P("text-halo-color", QColor(QStringLiteral("#000000")));
    P("text-halo-width", 1);
    P("text-color", QColor(QStringLiteral("#FFFFFF")));
    L("text-size", 12);
    L("text-font", QVariantList{QStringLiteral("osb")});
    // The offset is in ems with y pointing down, so at text size 12 the label moves 12 pixels
    // below the anchor.
    L("text-offset", QVariantList{0, 1});
}

// ----- Sound

void TestOurClasses::playAnchorAlarmSound(WindowHost* window) {
    // The player is made once, with the asset path of the first window. Without a window or map
    // widget that path is empty. Later calls replay the same player at the volume set here.
    if (!player) {
        const QString assets = window && window->mapWidget() ? window->mapWidget()->settings.assetPath() : QString();
        QNavMapSettings settings;
        settings.setAssetPath(assets);
        player = makeMediaSound(QString::fromStdString(overlayAssetFilePath(settings, "styles/anchoralarm.mp3")));
        player->setVolume(50);
    }
    player->play();
}

// Created on first use and never deleted, so its destructor does not run during static
// destruction, when the Qt application object may already be gone.
TestOurClasses& sharedTestOurClasses() {
    static TestOurClasses* host = new TestOurClasses;
    return *host;
}

// Goes through the shared host, so repeated tests reuse one player.
void runDeveloperSoundTest(WindowHost* window) { sharedTestOurClasses().playAnchorAlarmSound(window); }

} // namespace qov::diag
