/*
 * Lets the user set the minimum and maximum threshold of a depth or wind alarm and switch those
 * alarms on or off. A click reaches the toggler, which asks the service whether an alarm of that
 * kind is on: if not it shows the dialog, otherwise it asks before terminating. The dialog reads
 * both limits first, then stores and saves the thresholds, enables the bits in the service and
 * tells the listener last. Values pass between the parts in metres or metres per second; other
 * units exist only inside the entry rows. The listener and the service are plain pointers that are
 * not owned here.
 */
#include "app/nmeaui/nmea_alarm_controls.hpp"

#include "app/core/app_log.hpp"
#include "app/core/file_utils.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/dialogs/length_entry.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "app/core/units.hpp"

#include "app/core/app_options.hpp"
#include "app/nmea/nav_support.hpp"
#include "app/nmea/nmea_tracking.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace nmea {

// Defined out of line, as is the next one, so that the interface's virtual table has one home in
// this library.
NmeaAlarmEnabledListener::~NmeaAlarmEnabledListener() = default;
ThresholdStore::~ThresholdStore() = default;

NmeaAlarmUi NmeaAlarmUi::standard() {
    NmeaAlarmUi ui;
    ui.showError = [](QWidget* parent, const QString& text) { qov::showErrorBox(parent, text); };
    ui.askYesNo = [](QWidget* parent, const QString& title, const QString& text) {
        return qov::askYesNo(title, text, parent);
    };
    return ui;
}

namespace {
// Holds no state of its own: each instance reads and writes the same process-wide settings. A
// threshold that is set counts for the running program at once, while only save() writes the
// options file.
class SettingsThresholdStore : public ThresholdStore {
public:
    double threshold(int bit) const override { return nmeaAlarmThreshold(bit); }
    void setThreshold(int bit, double value) override { qov::AppOptions::instance().setNmeaAlarmThreshold(bit, value); }
    bool save(QString& error) override { return qov::AppOptions::instance().trySave(&error); }
};

// Metres or m/s per one of each unit.
double unitFactor(int kind, const QString& unit) {
    if (kind == 0) {
        if (unit == QLatin1String("ft")) return feetToMetres(1.0);
        if (unit == QLatin1String("fathom")) return fathomsToMetres(1.0);
        return 1.0;
    }
    // One mile per hour is 1609.344 m in 3600 s, so 0.44704 m/s.
    if (unit == QLatin1String("mph")) return 1609.344 / 3600.0;
    if (unit == QLatin1String("kph")) return kmhToMetresPerSecond(1.0);
    return knotsToMetresPerSecond(1.0);
}
} // namespace

std::shared_ptr<ThresholdStore> settingsThresholdStore() { return std::make_shared<SettingsThresholdStore>(); }

ThresholdEntryRow::ThresholdEntryRow(int kind, double value, const QString& unit, QWidget* parent)
    : kind_(kind), lastValid_(value), layout_(new QHBoxLayout), edit_(new QLineEdit(parent)),
      units_(new QComboBox(parent)) {
    const QStringList units = kind == 0 ? QStringList{"ft", "m", "fathom"} : QStringList{"mph", "kph", "knots"};
    units_->addItems(units);
    // A unit that is not in the list falls back to the last entry, fathom or knots. The unit must
    // be chosen before show() below, which converts the value to whatever the box has selected.
    units_->setCurrentText(units.contains(unit) ? unit : units.last());
    layout_->addWidget(new QLabel(QString(), parent));
    layout_->addWidget(edit_, 1);
    layout_->addWidget(units_);
    show(value);
}

QString ThresholdEntryRow::userUnit(int kind) {
    const qov::AppOptions& options = qov::AppOptions::instance();
    if (kind == 0) {
        // The stored unit is an index into the choices; one outside the list gives metres instead
        // of reading past its end.
        const QStringList depthUnits = qov::AppOptions::depthUnitChoices();
        const int unit = options.depthUnit();
        return unit >= 0 && unit < depthUnits.size() ? depthUnits[unit] : QStringLiteral("m");
    }
    return options.speedUnitLabel(); // "kph", "mph" or "knots"
}

// Takes metres or m/s and remembers the exact text and unit it puts on screen, which parseValue()
// compares with to tell an untouched entry from an edited one.
void ThresholdEntryRow::show(double value) {
    // Depths as a length entry shows them; wind speeds to a tenth.
    const int unit = units_->currentIndex();
    const QString unitText = units_->currentText();
    shownText_ = kind_ == 0 ? qov::lengthEntryText(value, unit)
                            : qov::roundedEntryText(value / unitFactor(kind_, unitText), 1);
    shownUnit_ = unit;
    edit_->setText(shownText_);
}

bool ThresholdEntryRow::parseValue(double& value, QString& message) {
    // The shown text is rounded, so parsing it again would shift a threshold nobody touched: 7 m/s
    // shows as 13.6 knots, which would read back as about 6.996 m/s.
    if (edit_->text() == shownText_ && units_->currentIndex() == shownUnit_) {
        value = lastValid_;
        return true;
    }
    bool ok = false;
    const QString text = edit_->text().trimmed();
    // QString::toDouble reads the C locale: a decimal point, never a comma;
    // the digits may be those of any script.
    const double v = qov::asciiDigitsText(text).toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        message = text.isEmpty() ? QStringLiteral("Not a valid number")
                                 : QStringLiteral("Not a valid number:") + QStringLiteral(" '") + text + "'" +
                                       qov::decimalCommaAdvice(text);
        // Puts the last good value back, in the unit selected now, so the refused text survives
        // only in the message.
        show(lastValid_);
        return false;
    }
    // The number is taken as being in the unit selected now: "10" gives 3.048 m with ft but 10 m
    // with m.
    value = v * unitFactor(kind_, units_->currentText());
    lastValid_ = value;
    return true;
}

// Other kinds give -1, so callers test for a bit above 0 before using it: as a mask, -1 would have
// all bits set.
int NmeaAlarmController::alarmBit(int kind, bool maximum) {
    if (kind == 0) return maximum ? MaxDepthAlarm : MinDepthAlarm;
    if (kind == 1) return maximum ? MaxWindSpeedAlarm : MinWindSpeedAlarm;
    return -1;
}

QString NmeaAlarmController::enableLabel(int kind, bool maximum) {
    return QStringLiteral("Enable ") + (maximum ? QStringLiteral("Maximum ") : QStringLiteral("Minimum ")) +
           QString::fromStdString(nmeaAlarmKindName(kind));
}

NmeaAlarmController::NmeaAlarmController(QWidget* parent, int kind, NmeaAlarmEnabledListener* listener,
                                         NmeaInstrumentsSerivce* service, std::shared_ptr<ThresholdStore> store,
                                         NmeaAlarmUi ui)
    : QDialog(parent), kind_(kind), listener_(listener), service_(service), store_(std::move(store)),
      ui_(std::move(ui)) {
    qov::SettingsPageBuilder page(this, QString::fromStdString(nmeaAlarmKindName(kind)) + QStringLiteral(" Alarm"));
    QVBoxLayout* column = page.entries();
    const QString unit = ThresholdEntryRow::userUnit(kind);
    auto addLimit = [&](bool maximum, QCheckBox*& box, std::shared_ptr<ThresholdEntryRow>& row) {
        box = new QCheckBox(enableLabel(kind, maximum), this);
        // Both limits start ticked whether or not their alarms are on; the user unticks the one
        // not wanted.
        box->setChecked(true);
        column->addWidget(box);
        const int bit = alarmBit(kind, maximum);
        row = std::make_shared<ThresholdEntryRow>(kind, bit > 0 && store_ ? store_->threshold(bit) : 0.0, unit, this);
        column->addLayout(row->layout());
    };
    addLimit(false, minBox_, minRow_);
    addLimit(true, maxBox_, maxRow_);
    column->addWidget(qov::createHorizontalLine());

    const qov::SettingsPageButtons buttons = page.finish(qov::PageScrolling::MouseDrag);
    buttons.save->setText(QStringLiteral("Set Alarm"));
    connect(buttons.box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons.box, &QDialogButtonBox::accepted, this, [this] {
        // Qt does not support exceptions leaving a slot, so they end here. The dialog then stays
        // open, as it does when applyAlarms() returns false.
        try {
            if (applyAlarms()) accept();
        } catch (...) {
            qov::warningText("NmeaAlarmController: applying the alarms failed");
        }
    });
}

NmeaAlarmController::~NmeaAlarmController() {
    qov::traceText("NmeaAlarmController::~NmeaAlarmController()");
}

// An unticked limit succeeds with NaN and its text is not parsed, so a bad entry there does not
// block the other limit.
bool NmeaAlarmController::readLimit(bool maximum, bool& enabled, double& value) {
    QCheckBox* box = maximum ? maxBox_ : minBox_;
    ThresholdEntryRow* row = maximum ? maxRow_.get() : minRow_.get();
    enabled = box->isChecked();
    value = std::nan("");
    if (!enabled) return true;
    QString message;
    if (row->parseValue(value, message)) return true;
    if (ui_.showError)
        ui_.showError(this, (maximum ? QStringLiteral("Invalid Max Value:") : QStringLiteral("Invalid Min Value:")) +
                                message);
    return false;
}

bool NmeaAlarmController::applyAlarms() {
    bool minOn = false, maxOn = false;
    double minValue = 0, maxValue = 0;
    // Both limits are read before anything is stored, so a bad maximum cannot leave a new minimum
    // behind. A bad minimum stops the reading, which keeps it to one error box at a time.
    if (!readLimit(false, minOn, minValue) || !readLimit(true, maxOn, maxValue)) return false;
    if (!minOn && !maxOn) {
        if (ui_.showError) ui_.showError(this, QStringLiteral("Neither Min nor Max alarm enabled"));
        return false;
    }
    int bits = 0;
    if (minOn && !std::isnan(minValue) && store_) {
        store_->setThreshold(alarmBit(kind_, false), minValue);
        bits |= alarmBit(kind_, false);
    }
    if (maxOn && !std::isnan(maxValue) && store_) {
        store_->setThreshold(alarmBit(kind_, true), maxValue);
        bits |= alarmBit(kind_, true);
    }
    // One save covers both thresholds. They are already set when the service switches the alarms
    // on, and the listener hears of it after the service has been told.
    if (bits != 0) {
        QString writeError;
        if (!store_->save(writeError) && ui_.showError)
            ui_.showError(this, QStringLiteral("The settings could not be saved. ") + writeError);
        if (service_) service_->enableAlarms(bits);
        if (listener_) listener_->onAlarmEnabledChanged(kind_, true);
    }
    return true;
}

NmeaAlarmToggler::NmeaAlarmToggler(QWidget* parent, NmeaAlarmEnabledListener* listener,
                                   NmeaInstrumentsSerivce* service, std::shared_ptr<ThresholdStore> store,
                                   NmeaAlarmUi ui)
    : parent_(parent), listener_(listener), service_(service), store_(std::move(store)), ui_(std::move(ui)) {}

NmeaAlarmToggler::~NmeaAlarmToggler() {
    // The listener goes with the view that owns this toggler; an open dialog
    // must not tell it anything afterwards.
    if (dialog_) dialog_->clearListener();
}

void NmeaAlarmToggler::toggle(int kind) {
    kind_ = kind;
    const int minBit = NmeaAlarmController::alarmBit(kind, false), maxBit = NmeaAlarmController::alarmBit(kind, true);
    // Each limit is asked about separately, so one of them being on is enough to get the question
    // instead of the dialog.
    const bool anyOn =
        service_ && minBit > 0 && (service_->areAlarmsEnabled(minBit) || service_->areAlarmsEnabled(maxBit));
    if (!anyOn) {
        dialog_ = new NmeaAlarmController(parent_, kind, listener_, service_, store_, ui_);
        // show() returns at once; the alarms are switched on later, when the user accepts the
        // dialog.
        dialog_->show();
        return;
    }
    const QString title = QString::fromStdString(nmeaAlarmKindName(kind)) + QStringLiteral(" Alarm");
    if (ui_.askYesNo &&
        ui_.askYesNo(parent_, "Terminate " + title + "?", "Do you wish to terminate " + title + "?. Continue?"))
        terminate(kind);
}

// Switches off both limits of the kind but leaves the stored thresholds alone, so the next dialog
// opens with them.
void NmeaAlarmToggler::terminate(int kind) {
    if (service_) service_->disableAlarms(nmeaAlarmKindBits(kind));
    if (listener_) listener_->onAlarmEnabledChanged(kind, false);
}

} // namespace nmea
