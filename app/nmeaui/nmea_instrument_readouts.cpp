/*
 * Shows wind, depth and water temperature as buttons over the main window, with a line below them
 * for alarms and one for a problem with the alarm sound. Each record from the service goes through
 * onInstrumentsData(), which updates the texts, checks the values against the alarms and sets or
 * clears the alarm line. Clicks on wind or depth go to the alarm toggler, which reports back
 * through onAlarmEnabledChanged(). When something appears, goes or changes size, the
 * updateGeometry hook is run so that the owner can call layoutBand() again. After deleteReadouts()
 * the object stays inert, because the deleted_ flag turns later calls away.
 */
#include "app/nmeaui/nmea_instrument_readouts.hpp"

#include "app/core/app_options.hpp"
#include "app/nmea/nmea_tracking.hpp"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace nmea {

namespace {

// Truncates towards zero to hundredths; the tiny nudge keeps values such as
// 12.34 that binary arithmetic lands just below from losing a hundredth.
double truncHundredths(double v) { return std::trunc(v * 100.0 + std::copysign(1e-7, v)) / 100.0; }

const QChar kDegree(0x00B0);

} // namespace

// Each sheet is complete, since setting one replaces the one before. An unknown style gets the
// normal look.
QString readoutStyleSheet(int style) {
    switch (style) {
    case TemperatureStyle:
        return QStringLiteral("color:#800517;font-weight:bold;font-size:14px;background-color : #FFFFFF;");
    case AlarmOnStyle:
        return QStringLiteral("color:#000000;font-weight:bold;font-size:14px;background-color : #00FFFF;");
    case InAlarmStyle:
        return QStringLiteral("color:#000000;font-weight:bold;font-size:14px;background-color : #D11A2A;");
    default:
        return QStringLiteral("color:#007AFF;font-weight:bold;font-size:14px;background-color : #FFFFFF;");
    }
}

QString formatWind(double speedMps, double directionDegrees, int reference, int distanceUnit) {
    QString text;
    if (!std::isnan(speedMps)) {
        double divisor = 1000.0;
        QString unit = QStringLiteral("kph");
        if (distanceUnit == 1) {
            divisor = 1609.344;
            unit = QStringLiteral("mph");
        } else if (distanceUnit == 2) {
            divisor = 1852.0;
            unit = QStringLiteral("knots");
        }
        // Cut, not rounded: 5 m/s is 9.7192 knots and shows as 9.71.
        text = QString::number(truncHundredths(speedMps * 3600.0 / divisor), 'f', 2) + QLatin1Char(' ') + unit;
    }
    if (!std::isnan(directionDegrees)) {
        if (!text.isEmpty()) text += QStringLiteral(", ");
        // Six significant digits hold any bearing up to 360 with its two decimals, and the 'g'
        // format drops trailing zeros: 270 shows as "270", not "270.00".
        text += QString::number(truncHundredths(directionDegrees), 'g', 6) + kDegree;
        if (reference == WindTrue || reference == WindTrueFromBow) text += QLatin1Char('T');
        else if (reference == WindRelative) text += QLatin1Char('R');
        else if (reference == WindMagnetic) text += QLatin1Char('M');
    }
    return text;
}

namespace {

// Which wind a record's speed is, for the alarm line.
QString windName(int reference) {
    // The names also serve as the test for "the same wind" in onInstrumentsData(): the three
    // true-wind references match one another, while apparent wind matches only itself. Changing a
    // text here can change when an alarm clears.
    switch (reference) {
    case WindRelative: return QStringLiteral("apparent wind");
    case WindTrue:
    case WindMagnetic:
    case WindTrueFromBow: return QStringLiteral("true wind");
    default: return QStringLiteral("wind");
    }
}

const char* const kNoDepthData = "Depth alarm: no depth data";
const char* const kNoWindData = "Wind alarm: no wind data";

} // namespace

QString formatTemperatureCelsius(double celsius) {
    return QString::number(truncHundredths(celsius), 'f', 2) + QLatin1Char(' ') + kDegree + QLatin1Char('C');
}

// The three buttons are made at once, hidden and without a role; each gets its role when a
// quantity first needs one.
NmeaInstrumentReadouts::NmeaInstrumentReadouts(QWidget* mainWindow, NmeaInstrumentsSerivce* service, Hooks hooks)
    : mainWindow_(mainWindow), service_(service), hooks_(std::move(hooks)) {
    for (auto& button : pool_) {
        button = new QPushButton(QString(), mainWindow_);
        setStyle(button, NormalStyle);
        button->hide();
    }
}

// Finds nothing left to delete if deleteReadouts() was already called, as the guarded pointers are
// null by then.
NmeaInstrumentReadouts::~NmeaInstrumentReadouts() { deleteReadouts(); }

// Accepts null, which the read-out getters return once the read-outs are deleted. Temperature has
// no alarm to toggle, so its button is disabled.
void NmeaInstrumentReadouts::setStyle(QPushButton* button, int style) {
    if (!button) return;
    button->setStyleSheet(readoutStyleSheet(style));
    if (style == TemperatureStyle) button->setEnabled(false);
}

// Buttons are handed out in order of first need, and layoutBand() places them in pool order. The
// quantity that was needed first therefore stays leftmost.
QPushButton* NmeaInstrumentReadouts::takeFromPool() {
    if (deleted_ || nextPool_ > 2) return nullptr;
    return pool_[size_t(nextPool_++)];
}

// Made on first use and then kept, since its destructor is what detaches an open dialog from this
// object.
NmeaAlarmToggler* NmeaInstrumentReadouts::alarmToggler() {
    if (!toggler_) {
        std::shared_ptr<ThresholdStore> store = hooks_.store ? hooks_.store : settingsThresholdStore();
        toggler_ = std::make_unique<NmeaAlarmToggler>(mainWindow_, this, service_, store, hooks_.ui);
    }
    return toggler_.get();
}

QPushButton* NmeaInstrumentReadouts::windReadout() {
    if (!wind_ && !deleted_) {
        wind_ = takeFromPool();
        // The button is the connection's context, so the connection ends with it. The lambda uses
        // this object, which is why deleteReadouts() must delete the buttons before the object
        // goes.
        if (wind_) QObject::connect(wind_, &QPushButton::clicked, wind_, [this] { alarmToggler()->toggle(1); });
    }
    return wind_;
}

QPushButton* NmeaInstrumentReadouts::depthReadout() {
    if (!depth_ && !deleted_) {
        depth_ = takeFromPool();
        if (depth_) QObject::connect(depth_, &QPushButton::clicked, depth_, [this] { alarmToggler()->toggle(0); });
    }
    return depth_;
}

QPushButton* NmeaInstrumentReadouts::temperatureReadout() {
    if (!temperature_ && !deleted_) {
        temperature_ = takeFromPool();
        setStyle(temperature_, TemperatureStyle);
    }
    return temperature_;
}

// An empty text hides the button. The band is laid out again only when the button appears or goes,
// not for each new number.
void NmeaInstrumentReadouts::setReadoutText(const QString& text, QPushButton* button) {
    if (!button) return;
    // isHidden() tells whether the button itself was hidden; isVisible() would also be false while
    // the main window is not on screen yet.
    const bool wasVisible = !button->isHidden();
    if (!text.isEmpty()) {
        button->setText(text);
        button->show();
    } else {
        button->hide();
    }
    if (wasVisible != !button->isHidden() && hooks_.updateGeometry) hooks_.updateGeometry();
}

// The speed is held in m/s and formatted on each call, so it follows a change of the distance
// unit.
QString NmeaInstrumentReadouts::heldWindSpeedText() const {
    return formatWind(windAlarm_.speedMps, kNaN, WindNone, qov::AppOptions::instance().distanceUnit());
}

void NmeaInstrumentReadouts::followSettings() {
    if (deleted_) return;
    // A held wind alarm's line says the wind that tripped it, which the
    // latest record may not carry.
    if (windAlarm_.held && !alarmTexts_[1].isEmpty())
        setAlarmText(1, QStringLiteral("Wind alarm: ") + windName(windAlarm_.reference) + QLatin1Char(' ') +
                            heldWindSpeedText());
    // Running the last record again rewrites the read-outs in the new units and repeats the alarm
    // checks.
    if (lastData_) onInstrumentsData(lastData_);
}

// A quantity that the record lacks but does not mark as stale keeps its read-out as it was, so
// sources reporting different quantities do not blank each other. Stale ones show "--".
void NmeaInstrumentReadouts::onInstrumentsData(const InstrumentsDataSharedPtr& data) {
    if (deleted_ || !data) return;
    lastData_ = data;
    const InstrumentsData& d = *data;
    // A direction counts as wind only with a reference; without one and without a speed it is
    // ignored.
    const bool wind = !std::isnan(d.windSpeed) || (d.windReference != WindNone && !std::isnan(d.windDirection));
    const bool depth = !std::isnan(d.depth);
    const bool temperature = !std::isnan(d.waterTemperature);
    const bool noDepthData = service_ && service_->hasNoDataAlarm(KindDepth);
    const bool noWindData = service_ && service_->hasNoDataAlarm(KindWind);
    // Nothing to show, nothing stale and no missing-data alarm: all read-outs are hidden, with one
    // layout update for the lot.
    if (!wind && !depth && !temperature && d.staleKinds == 0 && !noDepthData && !noWindData) {
        bool changed = false;
        for (auto& button : pool_)
            if (button && !button->isHidden()) {
                button->hide();
                changed = true;
            }
        if (changed && hooks_.updateGeometry) hooks_.updateGeometry();
        return;
    }
    const qov::AppOptions& options = qov::AppOptions::instance();
    const QString stale = QStringLiteral("--");
    if (wind) {
        QPushButton* button = windReadout();
        const bool speed = !std::isnan(d.windSpeed);
        const QString speedText = formatWind(d.windSpeed, kNaN, WindNone, options.distanceUnit());
        // The service is asked with 2 for wind and 1 for depth, whereas the alarm texts and the
        // toggler use 1 and 0. The two numberings must not be mixed.
        if (speed && service_ && service_->isValueInAlarm(2, d.windSpeed)) {
            setStyle(button, InAlarmStyle);
            // Remembers which wind tripped the alarm, because the next record may carry the other
            // one, and its speed must not clear this alarm.
            windAlarm_ = {true, d.windReference, d.windSpeed};
            setAlarmText(1, QStringLiteral("Wind alarm: ") + windName(d.windReference) + QLatin1Char(' ') + speedText);
        } else if (speed && !alarmTexts_[1].isEmpty() &&
                   (!windAlarm_.held || windName(windAlarm_.reference) == windName(d.windReference))) {
            // The wind that tripped the alarm (or the wind that was missing)
            // is back inside the limits: the alarm no longer holds.
            clearAlarm(1, button);
        }
        // With an alarm held for apparent wind at 20 knots, a true wind record of 15 knots from 45
        // degrees reads "WND:15.00 knots, 45°T (apparent wind 20.00 knots)".
        QString text = QStringLiteral("WND:") +
                       formatWind(d.windSpeed, d.windDirection, d.windReference, options.distanceUnit());
        // With true and apparent wind both reported, the one that tripped
        // the alarm stays on screen while the other is shown.
        if (windAlarm_.held && !alarmTexts_[1].isEmpty() && windName(windAlarm_.reference) != windName(d.windReference))
            text += QStringLiteral(" (") + windName(windAlarm_.reference) + QLatin1Char(' ') + heldWindSpeedText() +
                    QLatin1Char(')');
        setReadoutText(text, button);
        // Only a WindTrue direction is passed on; relative, magnetic and from-bow directions are
        // shown but not sent to the hook.
        if (d.windReference == WindTrue && !std::isnan(d.windDirection) && hooks_.updateWindDirection)
            hooks_.updateWindDirection(d.windDirection);
    } else if ((d.staleKinds & KindWind) || noWindData) {
        QPushButton* button = windReadout();
        setReadoutText(QStringLiteral("WND:") + stale, button);
        if (noWindData) {
            setStyle(button, InAlarmStyle);
            // Missing data belongs to no particular wind. With no wind held, the next speed inside
            // the limits clears the alarm, whichever wind it is.
            windAlarm_ = {};
            setAlarmText(1, QString::fromLatin1(kNoWindData));
        }
    }
    if (depth) {
        QPushButton* button = depthReadout();
        setReadoutText(QStringLiteral("DEP:") + options.formatDepth(d.depth), button);
        // Depth needs no held state as wind does: there is one depth, so any reading inside the
        // limits clears its alarm.
        if (service_ && service_->isValueInAlarm(1, d.depth)) {
            setStyle(button, InAlarmStyle);
            setAlarmText(0, QStringLiteral("Depth alarm: ") + options.formatDepth(d.depth));
        } else if (!alarmTexts_[0].isEmpty()) {
            // Depth data back, or a depth back inside the limits.
            clearAlarm(0, button);
        }
    } else if ((d.staleKinds & KindDepth) || noDepthData) {
        QPushButton* button = depthReadout();
        setReadoutText(QStringLiteral("DEP:") + stale, button);
        if (noDepthData) {
            setStyle(button, InAlarmStyle);
            setAlarmText(0, QString::fromLatin1(kNoDepthData));
        }
    }
    if (temperature)
        setReadoutText(QStringLiteral("TEMP:") + formatTemperatureCelsius(d.waterTemperature), temperatureReadout());
    else if (d.staleKinds & KindWaterTemperature)
        setReadoutText(QStringLiteral("TEMP:") + stale, temperatureReadout());
}

// Kind 0 is depth and kind 1 is wind; others are ignored. An unchanged text returns early, so an
// alarm that repeats with each record costs no new layout.
void NmeaInstrumentReadouts::setAlarmText(int kind, const QString& text) {
    if (deleted_ || kind < 0 || kind > 1) return;
    if (alarmTexts_[kind] == text) return;
    alarmTexts_[kind] = text;
    QStringList parts;
    for (const QString& t : alarmTexts_)
        if (!t.isEmpty()) parts << t;
    // With nothing to say, the label is not even created.
    if (!alarmLine_ && parts.isEmpty()) return;
    if (!alarmLine_) {
        alarmLine_ = new QLabel(mainWindow_);
        alarmLine_->setObjectName(QStringLiteral("instrumentAlarmLine"));
        alarmLine_->setAlignment(Qt::AlignCenter);
        alarmLine_->setStyleSheet(readoutStyleSheet(InAlarmStyle));
        alarmLine_->hide();
    }
    const bool wasVisible = !alarmLine_->isHidden();
    alarmLine_->setText(parts.join(QStringLiteral("  |  ")));
    alarmLine_->setVisible(!parts.isEmpty());
    if (!parts.isEmpty()) alarmLine_->raise();
    // Must follow setVisible() above, because the sound line shows only while the alarm line does.
    showSoundLine();
    // The band lays the line out again whenever its text changes width.
    if (hooks_.updateGeometry && (wasVisible != !parts.isEmpty() || !parts.isEmpty())) hooks_.updateGeometry();
}

// The problem is remembered even when no alarm is showing and then appears with the next alarm
// line. An empty text removes it.
void NmeaInstrumentReadouts::setAlarmSoundProblem(const QString& line) {
    if (deleted_ || line == soundProblem_) return;
    soundProblem_ = line;
    const bool wasVisible = soundLine_ && !soundLine_->isHidden();
    showSoundLine();
    const bool visible = soundLine_ && !soundLine_->isHidden();
    if (hooks_.updateGeometry && (wasVisible || visible)) hooks_.updateGeometry();
}

void NmeaInstrumentReadouts::showSoundLine() {
    const bool show = !soundProblem_.isEmpty() && alarmLine_ && !alarmLine_->isHidden();
    if (!soundLine_ && !show) return;
    if (!soundLine_) {
        soundLine_ = new QLabel(mainWindow_);
        soundLine_->setObjectName(QStringLiteral("instrumentAlarmSoundLine"));
        soundLine_->setAlignment(Qt::AlignCenter);
        // The later font-size wins over the 14px in the shared sheet, which makes this line
        // smaller than the alarm line.
        soundLine_->setStyleSheet(readoutStyleSheet(InAlarmStyle) + QStringLiteral("font-size:12px;"));
        soundLine_->hide();
    }
    soundLine_->setText(soundProblem_);
    soundLine_->setVisible(show);
    if (show) soundLine_->raise();
}

// Called after alarms are switched on or off. It drops the old alarm line and the held wind, so
// the next record is judged afresh.
void NmeaInstrumentReadouts::onAlarmEnabledChanged(int kind, bool enabled) {
    if (deleted_) return;
    QPushButton* button = kind == 1 ? windReadout() : kind == 0 ? depthReadout() : nullptr;
    setStyle(button, enabled ? AlarmOnStyle : NormalStyle);
    if (kind == 1) windAlarm_ = {};
    setAlarmText(kind, QString());
}

void NmeaInstrumentReadouts::clearAlarm(int kind, QPushButton* button) {
    // Armed when either threshold (minimum or maximum) of the kind is on.
    const int bits = nmeaAlarmKindBits(kind);
    // Isolates the lowest set bit so that the two limits can be asked about separately: a mask of
    // 12 splits into 4 and 8.
    const int low = bits & -bits;
    const bool armed = service_ && bits && (service_->areAlarmsEnabled(low) || service_->areAlarmsEnabled(bits & ~low));
    setStyle(button, armed ? AlarmOnStyle : NormalStyle);
    if (kind == 1) windAlarm_ = {};
    setAlarmText(kind, QString());
}

// Places what is visible from y downwards and returns whether there is anything, with the height
// used. Buttons alone take 32, and {false, 0} means an empty band.
std::pair<bool, int> NmeaInstrumentReadouts::layoutBand(const QRect& mapRect, int y) {
    std::vector<QPushButton*> visible;
    for (auto& button : pool_)
        if (button && !button->isHidden()) visible.push_back(button);
    int height = 0;
    if (!visible.empty()) {
        // 176 pixels each, 5 apart; a read-out whose text needs more (a wind
        // with its reference letter) is as wide as its text, never cut.
        std::vector<int> widths;
        // Starts at -5 because each button adds a gap but the last needs none: three of 176 give
        // 538, so in a map 1000 wide they start at x = 231, 412 and 593.
        int total = -5;
        for (QPushButton* button : visible) {
            widths.push_back(std::max(176, button->sizeHint().width()));
            total += widths.back() + 5;
        }
        int x = mapRect.width() / 2 - total / 2;
        for (size_t i = 0; i < visible.size(); ++i) {
            visible[i]->setGeometry(QRect(x, y, widths[i], 32));
            x += widths[i] + 5;
        }
        height = 32;
    }
    if (alarmLine_ && !alarmLine_->isHidden()) {
        // The gap of 4 is added only below buttons. With y = 0 and buttons shown, the alarm line
        // starts at 36 and the band is 62 high, or 84 with the sound line.
        const int top = y + height + (height ? 4 : 0);
        const int width = std::min(mapRect.width() - 10, std::max(176, alarmLine_->sizeHint().width() + 20));
        alarmLine_->setGeometry(QRect(mapRect.width() / 2 - width / 2, top, width, 26));
        height = top + 26 - y;
        if (soundLine_ && !soundLine_->isHidden()) {
            // At least as wide as the alarm line above it, but still kept within the map's width
            // less 10.
            const int under = std::min(mapRect.width() - 10, std::max(width, soundLine_->sizeHint().width() + 20));
            soundLine_->setGeometry(QRect(mapRect.width() / 2 - under / 2, top + 26, under, 22));
            height += 22;
        }
    }
    if (height == 0) return {false, 0};
    return {true, height};
}

void NmeaInstrumentReadouts::deleteReadouts() {
    // Set first, so that a call arriving during the teardown returns early instead of creating
    // widgets again.
    deleted_ = true;
    // The toggler tells an open alarm dialog to forget this listener.
    toggler_.reset();
    for (QPointer<QLabel>* line : {&alarmLine_, &soundLine_}) {
        if (!*line) continue;
        (*line)->setParent(nullptr);
        delete line->data();
    }
    for (auto& button : pool_) {
        // The button may already have been destroyed together with the main window, its parent.
        if (!button) continue;
        button->setParent(nullptr);
        delete button.data();
    }
}

} // namespace nmea
