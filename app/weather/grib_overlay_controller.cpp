/*
 * Steps a chart overlay through a list of forecast times and keeps a slider, a time label and a
 * tap bubble in line with the step shown. A fetch hands its list to predictionTimeColumnArray,
 * which starts playback; from then on the timer, the slider and style reloads reach the map
 * through showPredictionAt, which alone moves index forward to a real step. The map overlay is
 * made on the first such call, and taps and style changes do little until it exists. Timer, button
 * and fetch callbacks run inside callGuarded. The host is held as a plain pointer and must outlive
 * the controller.
 */
#include "app/weather/grib_overlay_controller.hpp"
#include "app/core/app_log.hpp"
#include "app/core/forecast_type.hpp"
#include "app/core/guarded_call.hpp"

#include "app/core/app_options.hpp"
#include "app/core/units.hpp"
#include "app/core/file_utils.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "app/weather/prediction_dialogs.hpp"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace qov::weather {

namespace {

// An unreadable image gives an empty icon, so the button is still created and clickable, only
// without a picture.
QIcon assetIcon(const QString& assetFolder, const QString& relative) {
    const QImage image = readAssetImage(assetFolder, relative);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// Halves go away from zero: 2.5 gives 3. Both the step-to-slider and the slider-to-step
// conversions use it.
int roundHalfAway(double x) { return static_cast<int>(std::lround(x)); }

} // namespace

QString forecastTimeText(int64_t seconds) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::LocalTime);
    // English month names and am/pm whatever the system language.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(t, QStringLiteral("MMM d, hh:mm a"));
}

// ---- ForecastBubble

void WeatherOverlayHost::reportError(const QString& title, const QString& text) {
    showMessageBox(title, text, QStringLiteral("Ok"), hostWidget(), true);
}

ForecastBubble::ForecastBubble(QWidget* parent) : view(new QLabel(parent)) {
    view->setStyleSheet(QStringLiteral("background-color:#FFFFFF;border:1px solid #000000;padding:4px;"));
    QPalette p = view->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 238));
    view->setPalette(p);
    QFont f = view->font();
    f.setUnderline(true);
    view->setFont(f);
    view->hide();
}

// The label is also a child of the host widget, which may have deleted it already; the QPointer is
// then null and the delete does nothing.
ForecastBubble::~ForecastBubble() { delete view.data(); }

void ForecastBubble::showAt(const QPointF& anchor, const QString& text) {
    if (!view) return;
    view->setText(text);
    // The label must take the size of the new text first, as the move uses its width and height.
    // For an anchor at (300, 200) and a label of 80 by 24, the corner goes to (260, 176).
    view->adjustSize();
    // The tip sits on the anchor: the bubble is centred above it.
    view->move(static_cast<int>(anchor.x()) - view->width() / 2, static_cast<int>(anchor.y()) - view->height());
    view->show();
    view->raise();
}

void ForecastBubble::hideIfVisible() {
    if (view && !view->isHidden()) view->hide();
}

// isHidden is false for a label that was shown while its parent is not on screen, so this tells
// whether the bubble was put up, not whether it can be seen.
bool ForecastBubble::isVisible() const { return view && !view->isHidden(); }

// The point must be in the coordinates of the host widget, since geometry() is relative to the
// parent.
bool ForecastBubble::contains(double x, double y) const {
    return view && view->geometry().contains(static_cast<int>(x), static_cast<int>(y));
}

QString ForecastBubble::text() const { return view ? view->text() : QString(); }

// ---- GribOverlayViewController

GribOverlayViewController::GribOverlayViewController(WeatherOverlayHost* host, ForecastType type)
    : host(host), type(type), timer(new QTimer(this)) {
    // Single shot, because advance restarts it with an interval that differs between the first
    // step and the later ones.
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this] { callGuarded("GribOverlayViewController::advance", [this] { advance(); }); });
    buildControls();
    bubbleView = std::make_unique<ForecastBubble>(host->hostWidget());
    savedPaused = paused;
}

// The buttons and the slider are children of the host widget, not of the controller, so they have
// to be deleted here. They are raw pointers, so the controller must be destroyed before the host
// widget.
GribOverlayViewController::~GribOverlayViewController() {
    traceText("GribOverlayViewController::~GribOverlayViewController()");
    delete util;
    overlay.reset();
    timer->stop();
    delete playButton;
    delete closeBtn;
    delete slider;
    delete timeButton;
    bubbleView.reset();
}

void GribOverlayViewController::buildControls() {
    QWidget* parent = host->hostWidget();
    const QString assets = host->assetFolder();
    playIcon = assetIcon(assets, nautImageAsset(QStringLiteral("playbutton")));
    pauseIcon = assetIcon(assets, nautImageAsset(QStringLiteral("pausebutton")));
    const QIcon closeIcon = assetIcon(assets, nautImageAsset(QStringLiteral("close_screen")));
    playButton = createIconButton(playIcon, 1.0, parent);
    closeBtn = createIconButton(closeIcon, 1.0, parent);
    connect(playButton, &QPushButton::clicked, this, [this] { callGuarded("GribOverlayViewController::togglePlayPause", [this] { togglePlayPause(); }); });
    connect(closeBtn, &QPushButton::clicked, this, [this] { callGuarded("GribOverlayViewController::closeOverlay", [this] { closeOverlay(); }); });
    slider = new QSlider(Qt::Horizontal, parent);
    // The slider runs in thousandths of the whole time span, whatever the number of steps, so its
    // range need not change when a list arrives.
    slider->setRange(0, 1000);
    connect(slider, &QSlider::valueChanged, this,
            [this](int v) { callGuarded("GribOverlayViewController::seekToSliderValue", [this, v] { seekToSliderValue(v); }); });
    slider->show();
    timeButton = new QPushButton(parent);
    timeButton->setStyleSheet(QStringLiteral("font: bold;color: blue;border-width: 2px;"));
    timeButton->hide();
    connect(timeButton, &QPushButton::clicked, this,
            [this] { callGuarded("GribOverlayViewController::showAvailableTimes", [this] { showAvailableTimes(); }); });
}

// The icon shows what a click will do: pause while playing, play while paused.
void GribOverlayViewController::setPlayIcon(bool playing) { playButton->setIcon(playing ? pauseIcon : playIcon); }

// Zero while no list has arrived, which makes each index fail the range checks of the callers.
int GribOverlayViewController::count() const {
    return list && list->first ? static_cast<int>(list->first->size()) : 0;
}

void GribOverlayViewController::fetchPredictionTimes() {
    // The fetcher is created and connected once and then reused; connecting on each call would
    // deliver one result several times.
    if (!util) {
        util = new GetGribTilesetJsonUtil(host->hostWidget(), forecastTypeCode(type));
        WeatherOverlayHost* reporter = host;
        util->showError = [reporter](const QString& title, const QString& text) { reporter->reportError(title, text); };
        connect(util, qOverload<TimeRcolTcolVecSharedPtr>(&GetGribTilesetJsonUtil::predictionTimeColumnArray), this,
                &GribOverlayViewController::predictionTimeColumnArray);
        connect(util, &GetGribTilesetJsonUtil::tilesetErrorStatus, this, &GribOverlayViewController::tilesetErrorStatus);
    }
    util->execute();
}

void GribOverlayViewController::predictionTimeColumnArray(TimeRcolTcolVecSharedPtr resultsV) {
    callGuarded("GribOverlayViewController::predictionTimeColumnArray", [&] {
        list = std::move(resultsV);
        host->setMapZoom(7);
        // Back before the first step, so that startPlaying shows step 0. The first step then stays
        // for 6 seconds.
        index = -1;
        interval = 6000;
        startPlaying();
    });
}

void GribOverlayViewController::tilesetErrorStatus(int) {
    callGuarded("GribOverlayViewController::tilesetErrorStatus", [this] { host->togglePrediction(type); });
}

void GribOverlayViewController::startPlaying() {
    if (!list) return;
    paused = false;
    // Playing from the last step starts over. From any other step it goes on with the next one at
    // once, without waiting for the timer: paused at 3, play shows 4.
    if (index >= count() - 1) index = -1;
    setPlayIcon(true);
    advance();
}

// Shows the next step and plans the one after it. With three steps, index -1 shows 0 and waits
// 6000 ms, index 0 shows 1 and waits 3000 ms, and index 1 shows 2 and stops, as 1 + 2 reaches the
// count. An empty list shows nothing and ends paused.
void GribOverlayViewController::advance() {
    const int a = index;
    showPredictionAt(a + 1);
    if (a + 2 >= count()) {
        paused = true;
        setPlayIcon(false);
        timer->stop();
    } else {
        timer->start(interval);
        interval = 3000;
    }
}

void GribOverlayViewController::pause() {
    paused = true;
    setPlayIcon(false);
    timer->stop();
}

// Leaves paused and the icon as they are, unlike pause().
void GribOverlayViewController::stopTimer() { timer->stop(); }

void GribOverlayViewController::closeOverlay() { host->togglePrediction(type); }

void GribOverlayViewController::togglePlayPause() {
    if (paused) startPlaying();
    else pause();
}

void GribOverlayViewController::showPredictionAt(int i) {
    if (!overlay) overlay = std::make_unique<GribMapOverlay>(host->weatherStyle(), forecastTypeCode(type), host->assetFolder());
    const int n = count();
    // Callers may pass -1 or the count: an index out of range leaves the step, the slider and the
    // bubble unchanged.
    if (i < 0 || i >= n) return;
    // The bubble holds values of the step being left, so it goes before the new one is drawn.
    bubbleView->hideIfVisible();
    index = i;
    const TimeRcolTcol& entry = (*list->first)[static_cast<size_t>(i)];
    // The tuple holds seconds, rcol, tcol in that order, while showTimeStep takes tcol first.
    overlay->showTimeStep(std::get<2>(entry), std::get<1>(entry));
    const QString text = forecastTimeText(std::get<0>(entry));
    // A single step has nothing to seek to, and n - 1 would be a zero divisor. With five steps,
    // step 2 puts the slider at 500.
    if (n > 1) {
        {
            // Moving the slider here must not seek again.
            const QSignalBlocker block(slider);
            slider->setValue(roundHalfAway(i * 1000.0 / (n - 1)));
        }
        timeButton->show();
        timeButton->setText(text);
        positionTimeLabel();
    }
}

void GribOverlayViewController::positionTimeLabel() {
    const QRect g = slider->geometry();
    const int x1 = g.left(), y1 = g.top(), x2 = g.right();
    const int v = slider->value(), m = slider->maximum();
    const int w = x2 - x1 + 1;
    const int h = x1 + (m != 0 ? v * w / m : 0);
    // Past half the slider width the 200 pixel label lies left of the handle instead of right of
    // it. With x1 = 40, w = 920 and v = 500, h is 500, above 460, so the label starts at 300.
    const int left = h > w / 2 ? h - 200 : h;
    timeButton->setGeometry(left, y1 + 35, 200, 40);
    timeButton->raise();
}

void GribOverlayViewController::seekToSliderValue(int v) {
    const int n = count();
    if (n <= 1) return;
    // With five steps, 380 gives 1.52 and so step 2, after which showPredictionAt snaps the slider
    // to 500. While the nearest step stays the same, only the label follows the handle and the map
    // is not redrawn.
    const int i = roundHalfAway((n - 1) * v / 1000.0);
    if (i == index) positionTimeLabel();
    else showPredictionAt(i);
}

void GribOverlayViewController::showAvailableTimes() {
    pause();
    auto* dialog = new AvailablePredictionTimesDialog(list, host, forecastTypeCode(type));
    lastTimesDialog = dialog;
    dialog->show();
}

std::pair<bool, int> GribOverlayViewController::layoutBand(const QRect& rect, int y) {
    const int l = rect.left(), r = rect.right();
    playButton->setGeometry(l, y, 40, 40);
    closeBtn->setGeometry(r - l - 39, y, 40, 40);
    // QRect::right() is the last pixel inside, hence the + 1. For a band from 0 to 999 the slider
    // starts at 40 and is 920 wide, ending at 959.
    slider->setGeometry(l + 40, y, (r - 40) - (l + 40) + 1, 40);
    if (timeButton->isVisible()) positionTimeLabel();
    return {true, 40};
}

// Each column is looked up on its own, so a missing one gives N/A beside the other's value. Wind
// and wave take the direction from tcol; the other types use rcol alone.
QString GribOverlayViewController::bubbleText(const QString& rcol, const QString& tcol) const {
    const AppOptions& o = AppOptions::instance();
    const auto r = tapped.find(rcol);
    const auto t = tapped.find(tcol);
    const QString na = QStringLiteral("N/A");
    // Hundredths of a unit: floating division (1029 is 10.29 m/s).
    const auto value = [](const std::map<QString, uint32_t>::const_iterator& it) { return it->second / 100.0; };
    if (type == ForecastType::Wind) {
        const QString speed = r == tapped.end() ? na : o.formatSpeedValue(value(r)) + QStringLiteral(" ") + o.speedUnitLabel();
        const QString dir = t == tapped.end() ? na : formatDegrees(value(t));
        return speed + QStringLiteral(", ") + dir;
    }
    if (type == ForecastType::Wave) {
        const QString height = r == tapped.end() ? na : o.formatDepth(value(r));
        const QString dir = t == tapped.end() ? na : formatDegrees(value(t));
        return height + QStringLiteral(", ") + dir;
    }
    return r == tapped.end() ? na : o.formatWeatherValue(value(r), forecastTypeCode(type));
}

// True only when a bubble was showing. The tapped values are kept.
bool GribOverlayViewController::dismissCallout() {
    if (!bubbleView || !bubbleView->isVisible()) return false;
    bubbleView->hideIfVisible();
    return true;
}

bool GribOverlayViewController::onTap(double x, double y) {
    bool consumed = false;
    callGuarded("GribOverlayViewController::onTap", [&] {
        if (!overlay) {
            bubbleView->hideIfVisible();
            return;
        }
        // Checked before the chart is queried, so that a tap on the bubble opens the predictions
        // for the values it shows instead of replacing them with those beneath it.
        if (bubbleView->isVisible() && bubbleView->contains(x, y)) {
            traceText("Clicked on Bubble View.");
            auto* dialog = new WindPredsAtLocationDialog(tapped, list, host, forecastTypeCode(type));
            lastPredictionsDialog = dialog;
            dialog->show();
            consumed = true;
            return;
        }
        std::vector<std::string> ids;
        for (const QString& id : overlay->layerIds()) ids.push_back(id.toStdString());
        std::vector<FeatureProperties> found;
        // A box of 16 by 16 pixels around the tap, limited to the layers of this overlay; of the
        // features found, only the first is used.
        host->featuresInsideRect(static_cast<float>(x - 8), static_cast<float>(y - 8), static_cast<float>(x + 8),
                                 static_cast<float>(y + 8), &ids, found);
        tapped.clear();
        if (found.empty()) {
            bubbleView->hideIfVisible();
            return;
        }
        for (const FeatureProperty& p : found.front().properties) {
            try {
                tapped[QString::fromStdString(p.first)] = stringToUnsignedInt(QString::fromStdString(p.second));
            } catch (...) {
                // A property that is no unsigned number (a name, a negative
                // value) is no forecast value: skip it.
            }
        }
        const QNav::Coordinate where = host->coordinateForPixel(QPointF(x, y));
        QString rcol, tcol;
        if (index >= 0 && index < count()) {
            const TimeRcolTcol& e = (*list->first)[static_cast<size_t>(index)];
            rcol = std::get<1>(e);
            tcol = std::get<2>(e);
        }
        // A running timer would show the next step and hide the bubble again.
        pause();
        bubbleView->showAt(host->pixelForCoordinate(where), bubbleText(rcol, tcol));
        consumed = true;
    });
    return consumed;
}

// Expects a call with false before the style goes and one with true once the new one is loaded.
// The first takes the layers off and notes whether playback was paused; the second puts the images
// back, then redraws the same step if it was paused, or plays on from the next.
void GribOverlayViewController::onStyleChanged(bool styleLoaded) {
    callGuarded("GribOverlayViewController::onStyleChanged", [&] {
        if (!overlay) return;
        if (!styleLoaded) {
            overlay->removeAll();
            savedPaused = paused;
            return;
        }
        overlay->restoreImages();
        if (savedPaused) showPredictionAt(index);
        else startPlaying();
    });
}

} // namespace qov::weather
