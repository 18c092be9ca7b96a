#pragma once

// The overlay controller of one forecast overlay: fetches the forecast times
// of its prediction type, plays the steps over the chart through a
// `GribMapOverlay` and draws a band with a play/pause button, a time slider,
// a time label and a close button. A tap on the chart shows the forecast
// values under it in a bubble; a tap on the bubble opens the predictions at
// that point; a click on the time label opens the list of forecast times.
//
// GUI thread only.

#include "app/core/forecast_type.hpp"
#include "app/shell/map_view_hooks.hpp"
#include "app/weather/forecast_layers.hpp"
#include "app/weather/grib_tileset_json.hpp"
#include "engine/base/export.hpp"
#include "qtapi/qnav_types.hpp"

#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class QWidget;

namespace qov::weather {

class GribOverlayViewController;

// What the forecast and lake overlays need of the main window.
class QOV_EXPORT WeatherOverlayHost {
public:
    virtual ~WeatherOverlayHost() = default;
    // Parent of the controls and dialogs.
    virtual QWidget* hostWidget() = 0;
    virtual WeatherStyleTarget& weatherStyle() = 0;
    virtual QString assetFolder() const = 0;
    virtual void setMapZoom(double zoom) = 0;
    virtual void featuresInsideRect(float x1, float y1, float x2, float y2, const std::vector<std::string>* layerIds,
                                    std::vector<FeatureProperties>& out) = 0;
    virtual QNav::Coordinate coordinateForPixel(const QPointF& pixel) = 0;
    virtual QPointF pixelForCoordinate(const QNav::Coordinate& coordinate) = 0;
    // Removes the current forecast overlay, or starts one of the type.
    virtual void togglePrediction(ForecastType type) = 0;
    virtual GribOverlayViewController* currentGribOverlay() = 0;
    virtual void toggleLakeTempsOverlay() = 0;
    // A failed fetch of an overlay: a modal error box over hostWidget() by default.
    virtual void reportError(const QString& title, const QString& text);
};

// The call-out that shows the values under a tap, its tip at the tapped
// place.
class QOV_EXPORT ForecastBubble {
public:
    explicit ForecastBubble(QWidget* parent);
    ~ForecastBubble();
    void showAt(const QPointF& anchor, const QString& text);
    void hideIfVisible();
    bool isVisible() const;
    bool contains(double x, double y) const;
    QString text() const;
    QLabel* label() const { return view; }

private:
    QPointer<QLabel> view;
};

// "MMM d, hh:mm a" of seconds since the epoch, in local time.
QOV_EXPORT QString forecastTimeText(int64_t seconds);

class QOV_EXPORT GribOverlayViewController : public OverlayViewControllerDefaultImpl {
    Q_OBJECT
public:
    GribOverlayViewController(WeatherOverlayHost* host, ForecastType type);
    ~GribOverlayViewController() override;

    void fetchPredictionTimes();
    void showPredictionAt(int i);
    void startPlaying();
    void advance();
    void pause();
    void togglePlayPause();
    void seekToSliderValue(int v);
    void stopTimer();
    void closeOverlay();
    void showAvailableTimes();

    std::pair<bool, int> layoutBand(const QRect& mapRect, int top) override;
    bool onTap(double x, double y) override;
    bool dismissCallout() override;
    void onStyleChanged(bool styleLoaded) override;

    // Parts, for the window and the tests.
    ForecastType predictionType() const { return type; }
    int currentIndex() const { return index; }
    bool isPaused() const { return paused; }
    QTimer* stepTimer() const { return timer; }
    QSlider* timeSlider() const { return slider; }
    QPushButton* timeLabel() const { return timeButton; }
    QPushButton* playPauseButton() const { return playButton; }
    QPushButton* closeButton() const { return closeBtn; }
    GribMapOverlay* mapOverlay() const { return overlay.get(); }
    GetGribTilesetJsonUtil* fetchUtil() const { return util; }
    ForecastBubble* bubble() const { return bubbleView.get(); }
    const std::map<QString, uint32_t>& tappedValues() const { return tapped; }
    // Made after a tap on the bubble; for the tests.
    QPointer<QWidget> lastPredictionsDialog;
    QPointer<QWidget> lastTimesDialog;

public slots:
    void predictionTimeColumnArray(qov::weather::TimeRcolTcolVecSharedPtr resultsV);
    void tilesetErrorStatus(int status);

private:
    void buildControls();
    void positionTimeLabel();
    void setPlayIcon(bool playing);
    int count() const;
    QString bubbleText(const QString& rcol, const QString& tcol) const;

    WeatherOverlayHost* host;
    ForecastType type;
    GetGribTilesetJsonUtil* util = nullptr;
    std::unique_ptr<GribMapOverlay> overlay;
    TimeRcolTcolVecSharedPtr list;
    int index = -1;
    int interval = 6000;
    bool paused = true;
    QTimer* timer = nullptr;
    QIcon playIcon;
    QIcon pauseIcon;
    QPushButton* playButton = nullptr;
    QPushButton* closeBtn = nullptr;
    QPushButton* timeButton = nullptr;
    QSlider* slider = nullptr;
    std::map<QString, uint32_t> tapped;
    std::unique_ptr<ForecastBubble> bubbleView;
    bool savedPaused = true;
};

} // namespace qov::weather
