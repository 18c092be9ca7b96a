/*
 * Builds a dialog that shows the figures of an analysed track once and estimates below them that
 * can be recomputed. The constructor lays out the labels, runs the first estimate and connects the
 * button for later ones. Each run goes through reEstimate, which works out the time first; pace
 * and fuel then depend on the seconds and the validity flag it leaves behind. Values outside the
 * usable range become error texts instead of numbers.
 */
#include "app/trackscreens/basic_stats_dialog.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/units.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/dialogs/length_entry.hpp"
#include "app/dialogs/widget_builders.hpp"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <limits>

namespace qov {

namespace {

const QString kSpeedError = QStringLiteral("Unknown/Speed Error");

// Milliseconds that a uint64 holds exactly enough for hh:mm:ss.
bool usableMilliseconds(double ms) {
    // The limit lies below the largest int64 as well, which estimatePace relies on when it casts
    // the same milliseconds to a signed value. NaN and infinity fail the finite test.
    return std::isfinite(ms) && ms >= 0.0 && ms < 9.0e18;
}

} // namespace

// A null entry is replaced by a default one, so the other methods can use the analysis without
// checking it.
BasicStatsDialog::BasicStatsDialog(QWidget* parent, TrackAnalysisEntrySharedPtr entry)
    : QDialog(parent), analysis(entry ? std::move(entry) : std::make_shared<TrackAnalysisEntry>()),
      speed(std::make_shared<FuelCruisingSpeedHelper>()) {
    setWindowTitle(QStringLiteral("Stats/Summary"));
    if (parent) setMinimumSize(parent->width() / 2, parent->height() / 2);
    setWindowModality(Qt::WindowModal);
    // Closing the dialog deletes it, so it has to be created with new, and a plain pointer to it
    // must not be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);
    removeContextHelpButton(this);

    // The upper figures are formatted with the units in force now and are not written again by
    // this class, whereas the fuel and pace estimates read the options on each run.
    const AppOptions& options = AppOptions::instance();
    auto* figures = new QGridLayout;
    int row = 0;
    addStatRow(figures, QStringLiteral("Distance"),
               options.formatDistanceValue(analysis->distance) + QLatin1Char(' ') + options.distanceUnitLabel(), row);
    if (hasSpeedData(*analysis)) {
        addStatRow(figures, QStringLiteral("Time"), durationText(static_cast<double>(analysis->duration)), row);
        addStatRow(figures, QStringLiteral("Max Speed"),
                   options.formatSpeedValue(analysis->maxSpeed) + QLatin1Char(' ') + options.speedUnitLabel(), row);
        addStatRow(figures, QStringLiteral("Pace"), paceText(analysis->distance, analysis->duration), row);
    }

    auto* layout = new QVBoxLayout;
    layout->addLayout(figures);
    layout->addWidget(createHorizontalLine());
    auto* estimates = new QGridLayout;
    int estimateRow = 0;
    fuel = addStatRow(estimates, QStringLiteral("Est. Fuel:"), QString(), estimateRow);
    time = addStatRow(estimates, QStringLiteral("Est. Time:"), QString(), estimateRow);
    pace = addStatRow(estimates, QStringLiteral("Est. Pace:"), QString(), estimateRow);
    layout->addLayout(estimates);
    layout->addWidget(createHorizontalLine());
    speed->addRowsTo(layout);
    layout->addWidget(createHorizontalLine());
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    auto* again = new QPushButton(QStringLiteral("Re-Estimate"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(again);
    buttons->addStretch();
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(again, &QPushButton::clicked, this, &BasicStatsDialog::reEstimate);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);

    // The three estimate labels must exist by now, because the run writes into them. No reporter
    // can be installed yet, so an input error in this first run goes to the message box.
    reEstimate();
    setLayout(layout);
    speed->setFuelUnitRowVisible(false);
}

BasicStatsDialog::~BasicStatsDialog() { traceText("BasicStatsDialog::~BasicStatsDialog()"); }

QString BasicStatsDialog::durationText(double milliseconds) {
    if (!usableMilliseconds(milliseconds)) return QStringLiteral("Unknown");
    return formatDurationHms(static_cast<uint64_t>(milliseconds));
}

QString BasicStatsDialog::paceText(double metres, int64_t milliseconds) {
    // The negated test also catches NaN, for which a plain "metres <= 0" would be false.
    if (!(std::isfinite(metres) && metres > 0.0) || milliseconds <= 0) return QStringLiteral("Unknown");
    const AppOptions& options = AppOptions::instance();
    return options.formatPace(metres, milliseconds) + QStringLiteral(" ( ") +
           options.formatAverageSpeed(metres, milliseconds) + QLatin1Char(' ') + options.speedUnitLabel() +
           QStringLiteral(" ) ");
}

// Searches the grid layouts below the dialog, which become its children through setLayout. The
// estimate rows carry an "Est." prefix, so "Time" does not match "Est. Time:".
QLabel* BasicStatsDialog::figureValue(const QString& name) const {
    // Names and values sit side by side in the grid rows: find the name,
    // then the label in column 1 of its row.
    for (QGridLayout* grid : findChildren<QGridLayout*>()) {
        for (int r = 0; r < grid->rowCount(); ++r) {
            QLayoutItem* nameItem = grid->itemAtPosition(r, 0);
            QLayoutItem* valueItem = grid->itemAtPosition(r, 1);
            if (!nameItem || !valueItem) continue;
            auto* nameLabel = qobject_cast<QLabel*>(nameItem->widget());
            if (nameLabel && nameLabel->text() == name) return qobject_cast<QLabel*>(valueItem->widget());
        }
    }
    return nullptr;
}

BasicStatsDialog::LabelPair BasicStatsDialog::makeStatLabels(const QString& name, const QString& value) {
    auto* nameLabel = new QLabel(name);
    nameLabel->setWordWrap(true);
    QFont font = nameLabel->font();
    font.setWeight(75);
    font.setPointSize(16);
    nameLabel->setFont(font);
    auto* valueLabel = new QLabel(value);
    valueLabel->setWordWrap(true);
    return {valueLabel, nameLabel};
}

// The pair holds the value first, but the name goes into column 0, where figureValue looks for it.
// The row counter is advanced for the next call.
BasicStatsDialog::LabelPair BasicStatsDialog::addStatRow(QGridLayout* grid, const QString& name, const QString& value,
                                                         int& row) {
    LabelPair labels = makeStatLabels(name, value);
    grid->addWidget(labels.second, row, 0);
    grid->addWidget(labels.first, row, 1);
    ++row;
    return labels;
}

void BasicStatsDialog::showInputError(const QString& text) {
    if (inputError) {
        inputError(text);
        return;
    }
    showMessageBox(QStringLiteral("Error"), text, QStringLiteral("Ok"), this, true);
}

// The reset comes first so that a failed run cannot leave an earlier time for pace and fuel to
// use. An exception skips the remaining estimates and is logged here instead of leaving the slot.
void BasicStatsDialog::reEstimate() {
    try {
        speedValid = false;
        estimatedSeconds = -1.0;
        estimateTime();
        estimatePace();
        estimateFuel();
    } catch (const std::exception& e) {
        warningFormatted("Estimating failed: %s", e.what());
    }
}

// On success 9000 m at 5 m/s gives 1800 s, shown as half an hour, and sets speedValid. On a
// rejected entry or an unusable speed the flag stays false and the seconds stay at -1.
void BasicStatsDialog::estimateTime() {
    double metresPerSecond = 0.0;
    QString error;
    if (!speed->validatedCruisingSpeed(metresPerSecond, error)) {
        showInputError(error);
        return;
    }
    // Only a positive, finite speed over a usable distance gives a time.
    const double seconds = analysis->distance / metresPerSecond;
    // The division above may already have produced infinity or NaN from a zero speed; this test
    // keeps such a value away from the integer cast, where it would be undefined behaviour.
    if (!(std::isfinite(metresPerSecond) && metresPerSecond > 0.0) || !usableMilliseconds(seconds * 1000.0)) {
        time.first->setText(kSpeedError);
        return;
    }
    estimatedSeconds = seconds;
    time.first->setText(formatDurationHms(static_cast<uint64_t>(estimatedSeconds * 1000.0)));
    speedValid = true;
}

void BasicStatsDialog::estimatePace() {
    if (!speedValid) {
        pace.first->setText(kSpeedError);
        return;
    }
    const int64_t ms = static_cast<int64_t>(estimatedSeconds * 1000.0);
    const QString text = paceText(analysis->distance, ms);
    // A valid speed can still give no pace: a distance of 0 m, or a time below one millisecond
    // that the cast cuts to 0, makes paceText answer "Unknown".
    pace.first->setText(text == QLatin1String("Unknown") ? kSpeedError : text);
}

void BasicStatsDialog::estimateFuel() {
    double gallonsPerHour = 0.0;
    QString error;
    if (!speed->validatedFuelConsumption(gallonsPerHour, error)) {
        showInputError(error);
        return;
    }
    // Consumption is per hour and the time in seconds: 8 per hour over 1800 s gives 4.
    const double amount = gallonsPerHour * estimatedSeconds / 3600.0;
    // The flag has to be tested as well, because the placeholder of -1 seconds would give a finite
    // but negative amount.
    if (!speedValid || !std::isfinite(amount)) {
        fuel.first->setText(QStringLiteral("Unknown/Error"));
        return;
    }
    fuel.first->setText(AppOptions::instance().formatFuel(amount));
}

} // namespace qov
