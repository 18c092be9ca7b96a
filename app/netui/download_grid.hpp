#pragma once

// The user's side of chart downloads by grid cell.
//
// MapDownloadUtil owns one chart download job on the GUI thread: it leaves
// out charts already on the device, takes at most `maxPerJob` charts per job
// and keeps the rest for a later job, runs the multi-chart worker on its own
// thread behind a busy progress dialog, reports the job's end once (an error
// box and onDownloadFinish(false), or a success box), then offers the charts
// left over, and finally tells its owner whether the download succeeded.
//
// DownloadGridController is the overlay shown while the user picks cells of
// the download grid: a hint band until a cell is selected, then a pulsing
// "Press To Download" button that converts the selected cells to chart keys
// on the server and hands them to a MapDownloadUtil.

#include "app/net/dsn_converter.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <utility>
#include <vector>

class QLabel;
class QProgressDialog;
class QPropertyAnimation;
class QPushButton;
class QWidget;

namespace qov {

class ChartScreensHost;
class MultiMapDownloader;

class MapDownloadUtil;

// Replaces `util` (deleted) with a new download of `charts` over the host's
// window (charts already installed skipped, six a job), after whose success
// the host closes the grid and the search results and rebuilds the chart
// sources; `context` owns the connection.
QOV_EXPORT void startChartDownload(MapDownloadUtil*& util, ChartScreensHost* host, QObject* context,
                                   const ChartKeyPairs& charts);

class QOV_EXPORT MapDownloadUtil : public QObject {
    Q_OBJECT
public:
    MapDownloadUtil(QWidget* parentWidget, bool skipExisting, int maxPerJob);
    ~MapDownloadUtil() override;

    // Starts a job (see above). Called by the owner once and again by the
    // utility for the charts left over.
    void downloadMaps(ChartKeyPairs maps);

    const ChartKeyPairs& remainingCharts() const { return remaining; }
    QProgressDialog* progress() const { return progressDialog; }

signals:
    void onDownloadFinish(bool succ);

public slots:
    void multiStatusUpdate(QString update);
    void multiErrorUpdate(QString errMsg, int reason);
    void multiAllMapsDownloaded(QString mesg);
    void hideProgressDialog();

private:
    void startDownload(const ChartKeyPairs& charts);
    void askToDownloadRemaining();
    // False for a signal of an earlier job's worker or of a job already
    // reported; otherwise marks the job reported.
    bool takeJobEnd();

    QWidget* parentWidget;
    bool skipExisting;
    int maxPerJob;
    ChartKeyPairs remaining;
    QProgressDialog* progressDialog = nullptr;
    quint64 jobCount = 0;
    bool jobReported = true;
};

// The overlay's layout answer: whether the map's own controls move below
// the bands, and the height of the band.
struct OverlayBand {
    bool moveControls;
    int height;
};

class QOV_EXPORT DownloadGridController : public QObject {
    Q_OBJECT
public:
    explicit DownloadGridController(ChartScreensHost* host);
    ~DownloadGridController() override;

    // Places the hint and the button over the band (rect's width, 44 high).
    // Their words keep their 20 points where the band is wide enough; on a
    // narrower window (a small or scaled screen) the font gives way, and the
    // hint wraps, so that neither is cut.
    OverlayBand layoutBand(const QRect& rect, int top);
    // Toggles the cell under the point; consumes every tap.
    bool onTap(double x, double y);
    // The grid's source (its description or its cells) could not be
    // loaded: the hint says so, and the text for the owner's error box
    // ("Download Grid Error") with the reason comes back, once while this
    // grid is open (empty after that).
    QString gridSourceFailed(const QString& reason);

    QLabel* hint() const { return hintLabel; }
    QPushButton* button() const { return downloadButton; }
    QPropertyAnimation* pulse() const { return pulseAnimation; }
    QProgressDialog* progress() const { return progressDialog; }
    MapDownloadUtil* downloadUtil() const { return mapDownloadUtil; }

public slots:
    void dsnToMapkeyConverted(bool err, QString errMsg, std::vector<std::pair<QString, QString>> resultsV);
    void prepareDownload();

private:
    void enableGrid();
    void updateSelectionViews();
    void downloadConvertedMaps(const ChartKeyPairs& charts);
    void fitBandTexts();

    ChartScreensHost* host;
    QProgressDialog* progressDialog = nullptr;
    MapDownloadUtil* mapDownloadUtil = nullptr;
    QPropertyAnimation* pulseAnimation = nullptr;
    QLabel* hintLabel = nullptr;
    QPushButton* downloadButton = nullptr;
    bool failureTold = false;
};

QOV_EXPORT const QString& downloadGridSourceId();   // "downloadgrid", the style's grid source
QOV_EXPORT const QString& downloadGridFailedText(); // "The download grid could not be loaded"

QOV_EXPORT const QString& downloadGridHintText();   // "Tap on the tile to select"
QOV_EXPORT const QString& downloadGridButtonText(); // "Press To Download"

} // namespace qov
