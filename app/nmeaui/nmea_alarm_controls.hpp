#pragma once

// What the user touches of the instrument alarms: the dialog that sets the
// two thresholds of one alarm kind and switches them on, and the toggler a
// click on the depth or wind read-out calls (opens the dialog when none of
// the kind's alarms is on, otherwise offers to terminate them).
//
// NmeaAlarmUi holds the shell's error box and yes/no question (tests put
// their own in). ThresholdStore is where the thresholds are kept (the
// settings object and its options file; tests give their own).
// ThresholdEntryRow is the alarm dialog's own row, not the length and unit
// entry rows of the other settings: its messages read "Not a valid number"
// and "Not a valid number: 'text'", and a unit chosen reads the number shown
// in that unit rather than converting it.

#include "app/nmea/nmea_alarms.hpp"
#include "engine/base/export.hpp"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QHBoxLayout;
class QWidget;

namespace nmea {

class NmeaInstrumentsSerivce;

class QOV_EXPORT NmeaAlarmEnabledListener {
public:
    virtual void onAlarmEnabledChanged(int kind, bool enabled) = 0;
    virtual ~NmeaAlarmEnabledListener();
};

struct QOV_EXPORT NmeaAlarmUi {
    // An error box titled "Error" with the button "Ok".
    std::function<void(QWidget* parent, const QString& text)> showError;
    // True for Yes.
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> askYesNo;
    static NmeaAlarmUi standard();
};

class QOV_EXPORT ThresholdStore {
public:
    virtual ~ThresholdStore();
    virtual double threshold(int bit) const = 0;
    virtual void setThreshold(int bit, double value) = 0;
    // False when the thresholds did not reach their file, with the reason in
    // `error`.
    virtual bool save(QString& error) = 0;
};

// Thresholds kept in the process-wide settings snapshot (a changed copy is
// installed) and saved with the options file.
QOV_EXPORT std::shared_ptr<ThresholdStore> settingsThresholdStore();

// One entry row: a number read in a chosen unit, converted to metres (depth)
// or metres per second (wind speed). Depths are shown as a length entry
// shows them.
class QOV_EXPORT ThresholdEntryRow {
public:
    // kind 0: "ft", "m", "fathom"; kind 1: "mph", "kph", "knots". Starts with
    // `value` shown in `unit` (one of those texts).
    ThresholdEntryRow(int kind, double value, const QString& unit, QWidget* parent);
    QHBoxLayout* layout() const { return layout_; }
    QLineEdit* edit() const { return edit_; }
    QComboBox* unitBox() const { return units_; }
    // The entered value in metres or m/s; false with "Not a valid number" or
    // "Not a valid number:" + the reason, and the last valid value shown.
    // The value as shown (rounded) and not edited, in the unit it was shown
    // in, gives the starting value unchanged.
    bool parseValue(double& value, QString& message);

    // The unit an alarm dialog opens in: the user's depth unit for depth
    // (kind 0), the wind speed unit of the distance unit for wind (kind 1).
    static QString userUnit(int kind);

private:
    void show(double value);

    int kind_;
    double lastValid_;
    QString shownText_;
    int shownUnit_ = -1;
    QHBoxLayout* layout_;
    QLineEdit* edit_;
    QComboBox* units_;
};

class QOV_EXPORT NmeaAlarmController : public QDialog {
public:
    NmeaAlarmController(QWidget* parent, int kind, NmeaAlarmEnabledListener* listener,
                        NmeaInstrumentsSerivce* service, std::shared_ptr<ThresholdStore> store,
                        NmeaAlarmUi ui = NmeaAlarmUi::standard());
    ~NmeaAlarmController() override;

    static int alarmBit(int kind, bool maximum);
    static QString enableLabel(int kind, bool maximum);
    // Validates both limits, then stores the enabled ones and switches their
    // alarms on; false (nothing stored) with an error box when a limit does
    // not parse or neither is enabled. Thresholds that cannot be written to
    // the options file hold for this run: an error box says why, and the
    // alarms are switched on all the same.
    bool applyAlarms();
    // Forgets the listener (its owner is going away).
    void clearListener() { listener_ = nullptr; }

    QCheckBox* minimumBox() const { return minBox_; }
    QCheckBox* maximumBox() const { return maxBox_; }
    ThresholdEntryRow* minimumRow() const { return minRow_.get(); }
    ThresholdEntryRow* maximumRow() const { return maxRow_.get(); }

private:
    bool readLimit(bool maximum, bool& enabled, double& value);

    int kind_;
    NmeaAlarmEnabledListener* listener_;
    QCheckBox* minBox_ = nullptr;
    std::shared_ptr<ThresholdEntryRow> minRow_;
    QCheckBox* maxBox_ = nullptr;
    std::shared_ptr<ThresholdEntryRow> maxRow_;
    NmeaInstrumentsSerivce* service_;
    std::shared_ptr<ThresholdStore> store_;
    NmeaAlarmUi ui_;
};

class QOV_EXPORT NmeaAlarmToggler : public QObject {
public:
    NmeaAlarmToggler(QWidget* parent, NmeaAlarmEnabledListener* listener, NmeaInstrumentsSerivce* service,
                     std::shared_ptr<ThresholdStore> store = settingsThresholdStore(),
                     NmeaAlarmUi ui = NmeaAlarmUi::standard());
    ~NmeaAlarmToggler() override;
    void toggle(int kind);
    int currentKind() const { return kind_; }
    // The dialog the last toggle opened, if it is still open.
    NmeaAlarmController* openDialog() const { return dialog_; }

private:
    void terminate(int kind);

    QWidget* parent_;
    NmeaAlarmEnabledListener* listener_;
    int kind_ = -1;
    NmeaInstrumentsSerivce* service_;
    std::shared_ptr<ThresholdStore> store_;
    NmeaAlarmUi ui_;
    QPointer<NmeaAlarmController> dialog_;
};

} // namespace nmea
