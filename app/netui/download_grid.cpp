#include "app/netui/download_grid.hpp"
#include "app/core/app_log.hpp"
#include "app/core/guarded_call.hpp"
#include "app/core/worker_thread.hpp"
#include "app/netui/exception_text.hpp"

#include "app/net/map_downloader.hpp"
#include "app/net/map_index.hpp"
#include "app/netui/chart_screens_host.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "qtapi/qnav_map_settings.hpp"

#include <QFont>
#include <QFontInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QProgressDialog>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSize>

#include <exception>
#include <memory>

namespace qov {

ChartScreensHost::~ChartScreensHost() = default;

const QString& downloadGridHintText() {
    static const QString text = QStringLiteral("Tap on the tile to select");
    return text;
}

const QString& downloadGridButtonText() {
    static const QString text = QStringLiteral("Press To Download");
    return text;
}

const QString& downloadGridSourceId() {
    static const QString id = QStringLiteral("downloadgrid");
    return id;
}

const QString& downloadGridFailedText() {
    static const QString text = QStringLiteral("The download grid could not be loaded");
    return text;
}

// ---------------------------------------------------------------------------
// MapDownloadUtil

MapDownloadUtil::MapDownloadUtil(QWidget* parentWidget_, bool skipExisting_, int maxPerJob_)
    : parentWidget(parentWidget_), skipExisting(skipExisting_), maxPerJob(maxPerJob_) {}

MapDownloadUtil::~MapDownloadUtil() {
    traceText("MapDownloadUtil::~MapDownloadUtil");
    if (progressDialog) {
        progressDialog->setParent(nullptr);
        delete progressDialog;
    }
}

void MapDownloadUtil::downloadMaps(ChartKeyPairs maps) {
    remaining.clear();
    ChartKeyPairs now;
    bool tooMany = false;
    const bool unlimited = maxPerJob == -1;
    if (skipExisting) {
        MapIndex* index = MapIndex::instance();
        for (const auto& pair : maps) {
            if (index->contains(pair.first)) continue;
            if (unlimited || int(now.size()) < maxPerJob) {
                now.push_back(pair);
            } else {
                remaining.push_back(pair);
                tooMany = true;
            }
        }
    } else if (!unlimited && maxPerJob >= 0 && std::size_t(maxPerJob) < maps.size()) {
        now.assign(maps.begin(), maps.begin() + maxPerJob);
        remaining.assign(maps.begin() + maxPerJob, maps.end());
        tooMany = true;
    } else {
        now = std::move(maps);
    }

    if (now.empty()) {
        showMessageBox(QStringLiteral("All Charts Exist"),
                       QStringLiteral("All the charts shown on this screen exist on your device."),
                       QStringLiteral("Ok"), parentWidget, false);
        return;
    }
    if (tooMany) {
        showMessageBox(QStringLiteral("Too many map quads"),
                       QStringLiteral("The app will sync the first ") + QString::number(maxPerJob) +
                           QStringLiteral(" quads that currently do not exist on your device. You will be "
                                          "prompted to download the remaining afer the current download job "
                                          "finishes.\n Tap \"Ok\" to continue."),
                       QStringLiteral("Ok"), parentWidget, false);
    }
    startDownload(now);
}

void MapDownloadUtil::startDownload(const ChartKeyPairs& charts) {
    if (!progressDialog) {
        progressDialog = new QProgressDialog(parentWidget, Qt::WindowFlags());
        if (parentWidget)
            progressDialog->setMinimumSize(int(parentWidget->width() * 0.5), int(parentWidget->height() * 0.5));
    }
    setUpBusyProgressDialog(progressDialog, QStringLiteral("Downloading "),
                            QStringLiteral("Starting Download...\n\n\n\n\n\n"));
    progressDialog->show();

    auto* job = new MultiMapDownloader(charts);
    const auto worker = WorkerThread::create(job);
    const quint64 id = ++jobCount;
    jobReported = false;

    // Signals of this job only: the late end of an earlier worker touches
    // nothing of a later job.
    connect(job, &MultiMapDownloader::multiAllMapsDownloaded, this, [this, id](QString mesg) {
        if (id == jobCount) callGuarded("Ending the chart download", [&] { multiAllMapsDownloaded(mesg); });
    });
    connect(job, &MultiMapDownloader::multiStatusUpdate, this, [this, id](QString update) {
        if (id == jobCount) callGuarded("Showing the download status", [&] { multiStatusUpdate(update); });
    });
    connect(job, &MultiMapDownloader::multiErrorUpdate, this, [this, id](QString errMsg, int reason) {
        if (id == jobCount) callGuarded("Reporting the download error", [&] { multiErrorUpdate(errMsg, reason); });
    });
    connect(job, &MultiMapDownloader::finished, this, [this, id] {
        if (id != jobCount) return;
        jobReported = true; // a cancelled job ends without a message or a signal
        hideProgressDialog();
    });
    worker->cancelOn(progressDialog, &QProgressDialog::canceled);
    worker->start();
}

bool MapDownloadUtil::takeJobEnd() {
    if (jobReported) return false;
    jobReported = true;
    return true;
}

void MapDownloadUtil::multiStatusUpdate(QString update) {
    traceLine() << "multiStatusUpdate:" << update.toStdString();
    if (progressDialog && !jobReported) progressDialog->setLabelText(update);
}

void MapDownloadUtil::multiErrorUpdate(QString errMsg, int reason) {
    traceLine() << "multiErrorUpdate:" << errMsg.toStdString() << ":" << reason;
    if (!takeJobEnd()) return;
    hideProgressDialog();
    showMessageBox(QStringLiteral("Download Error"), errMsg, QStringLiteral("Ok"), parentWidget, true);
    emit onDownloadFinish(false);
}

void MapDownloadUtil::multiAllMapsDownloaded(QString mesg) {
    traceLine() << "multiAllMapsDownloaded:" << mesg.toStdString();
    if (!takeJobEnd()) return;
    hideProgressDialog();
    showMessageBox(QStringLiteral("Success"), QStringLiteral("Map downloaded successfully."), QStringLiteral("Ok"),
                   parentWidget, false);
    if (remaining.empty()) {
        emit onDownloadFinish(true);
    } else {
        askToDownloadRemaining();
    }
}

void MapDownloadUtil::hideProgressDialog() {
    if (progressDialog && progressDialog->isVisible()) progressDialog->hide();
}

void MapDownloadUtil::askToDownloadRemaining() {
    const bool yes = askYesNo(QStringLiteral("Download Remaining Charts?"),
                              QStringLiteral("You still have ") + QString::number(remaining.size()) +
                                  QStringLiteral(" charts left for download. Continue downloading them?"),
                              parentWidget);
    if (yes) {
        downloadMaps(ChartKeyPairs(remaining));
    } else {
        emit onDownloadFinish(true);
    }
}

// ---------------------------------------------------------------------------
// DownloadGridController

DownloadGridController::DownloadGridController(ChartScreensHost* host_) : host(host_) {
    QWidget* window = host->hostWindow();
    hintLabel = new QLabel(downloadGridHintText(), window);
    hintLabel->setAlignment(Qt::AlignCenter);
    hintLabel->setWordWrap(true);

    downloadButton = new QPushButton(downloadGridButtonText(), window);
    fitBandTexts();
    auto* effect = new QGraphicsOpacityEffect(downloadButton);
    effect->setOpacity(0.4);
    downloadButton->setGraphicsEffect(effect);
    downloadButton->hide();
    hintLabel->show();
    connect(downloadButton, &QPushButton::clicked, this, &DownloadGridController::prepareDownload,
            Qt::DirectConnection);

    enableGrid();
    updateSelectionViews();
}

DownloadGridController::~DownloadGridController() {
    traceText("DownloadGridController::~DownloadGridController");
    try {
        host->setEnableGridSource(false);
        host->restartMap();
    } catch (...) {
        warningLine() << "Closing the download grid failed: " << currentExceptionText();
    }
    auto release = [](QWidget* w) {
        if (!w) return;
        w->setParent(nullptr);
        delete w;
    };
    release(hintLabel);
    release(downloadButton); // takes the pulse and the opacity effect with it
    release(progressDialog);
    delete mapDownloadUtil;
}

void DownloadGridController::enableGrid() {
    QNavMapSettings settings;
    settings.clearSelectedQuads();
    for (const MapIndexEntry& entry : MapIndex::instance()->entries()) settings.addToTmpDownloadedQuads(entry.name);
    settings.commitTmpDownloadedQuads();
    host->setEnableGridSource(true);
    host->restartMap();
}

void DownloadGridController::updateSelectionViews() {
    const auto selected = QNavMapSettings().getSelectedQuads();
    if (selected && !selected->empty()) {
        if (!hintLabel->isHidden()) hintLabel->hide();
        if (downloadButton->isHidden()) {
            downloadButton->show();
            if (!pulseAnimation) {
                pulseAnimation = new QPropertyAnimation(downloadButton->graphicsEffect(), "opacity", downloadButton);
                pulseAnimation->setStartValue(0.2);
                pulseAnimation->setEndValue(0.8);
                pulseAnimation->setDuration(2000);
                pulseAnimation->setLoopCount(-1);
            }
            pulseAnimation->stop();
            pulseAnimation->start();
        }
    } else {
        if (hintLabel->isHidden()) hintLabel->show();
        if (!downloadButton->isHidden()) {
            downloadButton->hide();
            if (pulseAnimation) pulseAnimation->stop();
        }
    }
}

OverlayBand DownloadGridController::layoutBand(const QRect& rect, int top) {
    const QRect band(rect.left(), top, rect.width(), 44);
    hintLabel->setGeometry(band);
    downloadButton->setGeometry(band);
    fitBandTexts();
    return {true, 44};
}

void DownloadGridController::fitBandTexts() {
    // The band's words are 20 points where they fit, with a few pixels of
    // air at each edge of the window; the button's text stays on one line.
    QFont font = hintLabel->font();
    font.setBold(true);
    font.setPointSize(20);
    const int largestPx = QFontInfo(font).pixelSize();
    constexpr int kSmallestPx = 8;
    const QSize band = hintLabel->size();
    const int hintPx = fittingPixelSize(hintLabel->text(), font, band - QSize(12, 0), largestPx, kSmallestPx);
    const int buttonPx =
        fittingPixelSize(downloadButton->text(), font, band - QSize(12, 4), largestPx, kSmallestPx, false);
    const QString hintSheet = QStringLiteral("QLabel { background-color : #FFFFFF; color : #800517;font-weight:bold; "
                                             "font-size:%1px; }")
                                  .arg(hintPx);
    const QString buttonSheet = QStringLiteral("QPushButton { background-color : #000000; color : #FFFFFF;"
                                               "font-weight:bold; font-size:%1px; }")
                                    .arg(buttonPx);
    if (hintLabel->styleSheet() != hintSheet) hintLabel->setStyleSheet(hintSheet);
    if (downloadButton->styleSheet() != buttonSheet) downloadButton->setStyleSheet(buttonSheet);
}

bool DownloadGridController::onTap(double x, double y) {
    try {
        if (host->handleGridClick(x, y)) updateSelectionViews();
    } catch (...) {
        warningLine() << "Selecting a grid cell failed: " << currentExceptionText();
    }
    return true;
}

QString DownloadGridController::gridSourceFailed(const QString& reason) {
    if (failureTold) return QString();
    failureTold = true;
    // The hint stays as the answer to every later tap; the box says why.
    hintLabel->setText(downloadGridFailedText());
    fitBandTexts();
    QString text = reason.trimmed();
    if (text.isEmpty()) text = QStringLiteral("no reason given");
    if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    return downloadGridFailedText() + QStringLiteral(": ") + text +
           QStringLiteral(" Charts can be chosen here once the chart server can be reached.");
}

void DownloadGridController::prepareDownload() {
    try {
        const auto selected = QNavMapSettings().getSelectedQuads();
        if (!selected || selected->empty()) return;
        if (pulseAnimation) pulseAnimation->stop();
        if (!progressDialog) progressDialog = new QProgressDialog(host->hostWindow(), Qt::WindowFlags());
        setUpBusyProgressDialog(progressDialog, QStringLiteral("Preparing"),
                                QStringLiteral("Please wait while we prepare for download..."));
        progressDialog->show();

        QStringList dsns;
        for (const QString& cell : *selected) dsns << cell;
        auto* converter = new DsnToMapkeyConverter(dsns);
        const auto worker = WorkerThread::create(converter);
        connect(converter, &DsnToMapkeyConverter::dsnToMapkeyConverted, this,
                &DownloadGridController::dsnToMapkeyConverted);
        worker->cancelOn(progressDialog, &QProgressDialog::canceled);
        worker->start();
    } catch (...) {
        warningLine() << "Preparing the chart download failed: " << currentExceptionText();
    }
}

void DownloadGridController::dsnToMapkeyConverted(bool err, QString errMsg,
                                                  std::vector<std::pair<QString, QString>> resultsV) {
    try {
        if (progressDialog && progressDialog->isVisible()) progressDialog->hide();
        if (err) {
            showMessageBox(QStringLiteral("Error"), errMsg, QString(), host->hostWindow(), true);
        } else if (!resultsV.empty()) {
            downloadConvertedMaps(resultsV);
        }
    } catch (...) {
        warningLine() << "Starting the chart download failed: " << currentExceptionText();
    }
}

void startChartDownload(MapDownloadUtil*& util, ChartScreensHost* host, QObject* context, const ChartKeyPairs& charts) {
    delete util;
    util = new MapDownloadUtil(host->hostWindow(), true, 6);
    QObject::connect(util, &MapDownloadUtil::onDownloadFinish, context,
                     [host](bool succ) {
                         if (succ) host->postSuccessfulDownload();
                     },
                     Qt::DirectConnection);
    util->downloadMaps(charts);
}

void DownloadGridController::downloadConvertedMaps(const ChartKeyPairs& charts) {
    startChartDownload(mapDownloadUtil, host, this, charts);
}

} // namespace qov
