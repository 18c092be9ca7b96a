#pragma once

// The instrument read-outs over the chart: up to three buttons (wind, depth,
// water temperature) in the order in which their kinds first report, centred
// in one band. Depth and wind are coloured by their alarms and a click on
// them switches the alarms (through the alarm toggler); temperature is shown
// only. A kind whose data went stale reads "--" ("DEP:--").
//
// Under the buttons, the alarm line says what holds now for each alarm: the
// wind that trips it ("Wind alarm: apparent wind 25.10 knots"), the depth,
// or that the instrument sends nothing ("Depth alarm: no depth data"). When
// data comes back, or the value that tripped the alarm is back inside its
// limits, that alarm's line and red colour go (the read-out shows the armed
// colour again). With true and apparent wind reported in turn, a wind alarm
// tripped by one of them holds until that one is back inside its limits,
// and while the read-out shows the other, the tripping wind is written after
// it: "WND:23.00 knots, 80°T (apparent wind 25.10 knots)".
//
// When the alarms' tone cannot play, a second line under the alarm line says
// so ("The alarm sound cannot play: the tone file tingsound.mp3 is missing.")
// for as long as the alarm line shows.
//
// The buttons are held weakly: after `deleteReadouts` (the view stops) a late
// notification, from an alarm dialog still open for instance, touches
// nothing.

#include "app/nmea/instruments.hpp"
#include "app/nmeaui/nmea_alarm_controls.hpp"
#include "engine/base/export.hpp"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <utility>

namespace nmea {

class NmeaInstrumentsSerivce;

enum ReadoutStyle { TemperatureStyle = 0, NormalStyle = 1, AlarmOnStyle = 2, InAlarmStyle = 3 };

QOV_EXPORT QString readoutStyleSheet(int style);

// "WND:" text parts as the settings format them: speed in the distance unit
// (0 km, 1 statute miles, 2 nautical miles; others count as km), direction
// with "T" for a true wind (reference 0, or 3: a true angle off the bow),
// "R" for the relative (apparent) one, "M" for 2 and no letter otherwise.
// Empty when both values are NaN.
QOV_EXPORT QString formatWind(double speedMps, double directionDegrees, int reference, int distanceUnit);
// Truncated to hundredths, two decimals, " °C".
QOV_EXPORT QString formatTemperatureCelsius(double celsius);

class QOV_EXPORT NmeaInstrumentReadouts : public NmeaAlarmEnabledListener {
public:
    struct Hooks {
        // The main window's wind-direction marker (true, north-referenced).
        std::function<void(double degrees)> updateWindDirection;
        // A read-out appeared or went: the overlay bands need a new layout.
        std::function<void()> updateGeometry;
        // The thresholds and dialog helpers the alarm toggler uses.
        std::shared_ptr<ThresholdStore> store;
        NmeaAlarmUi ui = NmeaAlarmUi::standard();
    };

    // The buttons are children of `mainWindow`, hidden, with the normal style.
    NmeaInstrumentReadouts(QWidget* mainWindow, NmeaInstrumentsSerivce* service, Hooks hooks);
    ~NmeaInstrumentReadouts() override;
    NmeaInstrumentReadouts(const NmeaInstrumentReadouts&) = delete;
    NmeaInstrumentReadouts& operator=(const NmeaInstrumentReadouts&) = delete;

    // The current instrument values of the tracking service.
    void onInstrumentsData(const InstrumentsDataSharedPtr& data);
    void onAlarmEnabledChanged(int kind, bool enabled) override;
    // The settings' units changed: the read-outs and the alarm line are
    // written again from the last values, in the units now chosen.
    void followSettings();

    // Places the visible buttons centred in the band at y (176 pixels wide,
    // or as wide as a longer text, 5 apart) and the alarm line under them;
    // (true, the band's height), or (false, 0) when nothing is visible.
    std::pair<bool, int> layoutBand(const QRect& mapRect, int y);

    // Deletes the buttons and the alarm toggler (an open alarm dialog forgets
    // this listener); later calls change nothing on screen.
    void deleteReadouts();

    // The alarm line (null until an alarm first trips).
    QLabel* alarmLine() const { return alarmLine_; }
    // The alarms' tone cannot play (`line` says why; empty: it can).
    void setAlarmSoundProblem(const QString& line);
    // The line under the alarm line (null until a tone failed).
    QLabel* alarmSoundLine() const { return soundLine_; }

    QPushButton* windReadout();
    QPushButton* depthReadout();
    QPushButton* temperatureReadout();
    QPushButton* poolButton(int index) const { return pool_[size_t(index)]; }
    NmeaAlarmToggler* alarmToggler();

private:
    QPushButton* takeFromPool();
    void setReadoutText(const QString& text, QPushButton* button);
    static void setStyle(QPushButton* button, int style);
    // kind 0 depth, 1 wind; an empty text takes that kind's alarm off the line.
    void setAlarmText(int kind, const QString& text);
    // The alarm of the kind no longer holds: its line goes, the button takes
    // the armed (or normal) colour.
    void clearAlarm(int kind, QPushButton* button);
    // The sound line shows while the alarm line does and the tone fails.
    void showSoundLine();

    // The wind whose value tripped the wind alarm (held false for none, or
    // for a no-data alarm).
    struct WindAlarm {
        bool held = false;
        int reference = WindNone;
        double speedMps = kNaN;
    };
    QString heldWindSpeedText() const;

    QWidget* mainWindow_;
    NmeaInstrumentsSerivce* service_;
    Hooks hooks_;
    QPointer<QPushButton> wind_, depth_, temperature_;
    int nextPool_ = 0;
    std::array<QPointer<QPushButton>, 3> pool_;
    std::unique_ptr<NmeaAlarmToggler> toggler_;
    QPointer<QLabel> alarmLine_;
    QPointer<QLabel> soundLine_;
    QString soundProblem_;
    QString alarmTexts_[2];
    WindAlarm windAlarm_;
    // The values last shown (the tracking service's current record).
    InstrumentsDataSharedPtr lastData_;
    bool deleted_ = false;
};

} // namespace nmea
