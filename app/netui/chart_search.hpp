#pragma once

// Chart search: find charts by the name of a chart or of a charted feature.
//
// SearchQuadUtil asks for the text and runs ChartSearcher (a signed form
// POST on a thread of its own) behind a busy progress dialog; the XML reply
// becomes a list of SearchResult objects, which go to the main window (as
// markers on the map) or, when there are none, give a message. A result's
// centroid is kept only when it is a finite longitude and a latitude within
// -90..90, so every listed result is one the camera can move to.
// SearchResultsDialog lists the results; choosing one moves the map there.

#include "app/net/dsn_converter.hpp"
#include "app/netui/chart_screens_host.hpp"
#include "app/netui/download_grid.hpp"
#include "app/shell/tap_detector.hpp"
#include "engine/base/export.hpp"

#include <QDialog>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class QListWidget;
class QMouseEvent;
class QListWidgetItem;
class QProgressDialog;
class QPushButton;

namespace qov {

class QOV_EXPORT SearchResult {
public:
    virtual ~SearchResult();
    virtual double xCentroid() const = 0;
    virtual double yCentroid() const = 0;
    // The scale denominator; NaN when the reply gave none.
    virtual double scale() const = 0;
    // (chart key, dataset name) pairs; null when the reply gave none.
    virtual std::shared_ptr<ChartKeyPairs> downloadKeys() const = 0;
    virtual QString name() const = 0;
};

class QOV_EXPORT MapSearchResult final : public SearchResult {
public:
    MapSearchResult();
    double xCentroid() const override { return x; }
    double yCentroid() const override { return y; }
    double scale() const override { return sc; }
    std::shared_ptr<ChartKeyPairs> downloadKeys() const override { return keys; }
    QString name() const override { return chartName; }

    void setXCentroid(double v) { x = v; }
    void setYCentroid(double v) { y = v; }
    void setScale(double v) { sc = v; }
    void setDownloadKeys(std::shared_ptr<ChartKeyPairs> k) { keys = std::move(k); }
    void setName(const QString& n) { chartName = n; }

private:
    double x, y, sc;
    std::shared_ptr<ChartKeyPairs> keys;
    QString chartName;
};

// Registers SearchResultsSharedPtr for queued signals (once per process).
QOV_EXPORT void registerSearchResultsType();

// Reads a search reply. The caller sets ok to true; on failure it becomes
// false, the message says why and the result is null.
QOV_EXPORT SearchResultsSharedPtr parseSearchResults(const QString& text, bool& ok, QString& errorMessage);

// The download pairs of the results in order; with removeDuplicates the
// first pair of a chart key wins.
QOV_EXPORT std::shared_ptr<ChartKeyPairs> collectDownloadKeys(const std::vector<std::shared_ptr<SearchResult>>& results,
                                                              bool removeDuplicates);

// The text of a result in the list: the name, a space and "1:" with the
// scale (nothing for a result without one); the name set apart
// (isolatedText) so that one written right to left leaves the scale after it.
QOV_EXPORT QString searchResultText(const SearchResult& result);

class QOV_EXPORT ChartSearcher : public QObject {
    Q_OBJECT
public:
    explicit ChartSearcher(const QString& text);
    ~ChartSearcher() override;

    // Any thread: the reply, when it comes, is dropped and only finished()
    // follows.
    void cancel() { cancelled = true; }

public slots:
    void doWork();
    void setUrlText(QString url, QString text, bool errFlag, QString errMsg);

signals:
    void searchFinished(bool succ, QString errorMessage, qov::SearchResultsSharedPtr searchResultsV);
    void finished();

private:
    QString text;
    std::atomic<bool> cancelled{false};
};

class QOV_EXPORT SearchQuadUtil : public QObject {
    Q_OBJECT
public:
    // `parent` owns the utility (the main window).
    SearchQuadUtil(QObject* parent, ChartScreensHost* host);
    ~SearchQuadUtil() override;

    // Asks for the text and starts one search.
    void askAndSearch();
    // Starts one search for the text (the part of askAndSearch after the question).
    void search(const QString& text);
    QProgressDialog* progress() const { return progressDialog; }

public slots:
    void searchFinished(bool succ, QString errorMessaeg, qov::SearchResultsSharedPtr searchResultsV);

private:
    ChartScreensHost* host;
    QProgressDialog* progressDialog = nullptr;
};

class QOV_EXPORT SearchResultsDialog : public QDialog {
    Q_OBJECT
public:
    SearchResultsDialog(SearchResultsSharedPtr results, ChartScreensHost* host, QWidget* parent);
    ~SearchResultsDialog() override;

    QListWidget* list() const { return listWidget; }
    QPushButton* viewOnMapButton() const { return viewButton; }

public slots:
    void itemClicked(QListWidgetItem* item);

private:
    SearchResultsSharedPtr results;
    ChartScreensHost* host;
    QPushButton* viewButton = nullptr;
    QListWidget* listWidget = nullptr;
};

// The results on the map: their markers and a band of three buttons (the
// results list, "RE-SEARCH", close). A left tap on a marker downloads its
// charts, at most 6 per job and none already on the device. The main window
// registers it as an overlay and as a mouse-event delegate of the map
// widget, and releases it when the results go.
class QOV_EXPORT SearchResultsOverlay : public QObject {
    Q_OBJECT
public:
    SearchResultsOverlay(ChartScreensHost* host, SearchResultsSharedPtr results);
    ~SearchResultsOverlay() override;

    // The buttons over the band; the map's controls stay where they are.
    OverlayBand layoutBand(const QRect& rect, int top);
    // kind 0 press, 1 move, 2 release; true only for a left tap on a marker.
    bool onMouseEvent(int kind, const QMouseEvent& event);

    QPushButton* listButton() const { return listBtn; }
    QPushButton* reSearchButton() const { return reSearchBtn; }
    QPushButton* closeButton() const { return closeBtn; }
    MapDownloadUtil* downloadUtil() const { return mapDownloadUtil; }

private:
    void addResultsToMap();
    void downloadResult(const std::shared_ptr<SearchResult>& result);

    ChartScreensHost* host;
    SearchResultsSharedPtr results;
    TapDetector tapDetector;
    MapDownloadUtil* mapDownloadUtil = nullptr;
    QPushButton* listBtn = nullptr;
    QPushButton* reSearchBtn = nullptr;
    QPushButton* closeBtn = nullptr;
};

} // namespace qov

Q_DECLARE_METATYPE(qov::SearchResultsSharedPtr)
