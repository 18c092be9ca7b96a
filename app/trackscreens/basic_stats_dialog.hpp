#pragma once

// The figures of an analysed route or track: distance, and with speed data
// its time, maximum speed and pace; then estimates of time, pace and fuel
// from a cruising speed and a consumption that the user can change.
// Figures that cannot be computed (no distance, no duration, a cruising
// speed that is zero, negative or not a number) read "Unknown" rather than
// a number made from a division by zero.

#include "app/tracks/track_analysis.hpp"
#include "engine/base/export.hpp"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class QGridLayout;
class QLabel;

namespace qov {

class FuelCruisingSpeedHelper;

class QOV_EXPORT BasicStatsDialog : public QDialog {
    Q_OBJECT
public:
    using LabelPair = std::pair<QLabel*, QLabel*>; // value, name

    BasicStatsDialog(QWidget* parent, TrackAnalysisEntrySharedPtr analysis);
    ~BasicStatsDialog() override;

    // "Unknown" unless the distance is positive and the duration at least
    // one millisecond; else the pace, " ( ", the average speed and its unit,
    // " ) ".
    static QString paceText(double metres, int64_t milliseconds);
    // "Unknown" for a negative or non-finite time, else hh:mm:ss.
    static QString durationText(double milliseconds);
    static bool hasSpeedData(const TrackAnalysisEntry& analysis) { return analysis.maxSpeed > 0.001; }

    FuelCruisingSpeedHelper* speedEntries() const { return speed.get(); }
    QLabel* estimatedFuelValue() const { return fuel.first; }
    QLabel* estimatedTimeValue() const { return time.first; }
    QLabel* estimatedPaceValue() const { return pace.first; }
    // The value label of a figure above the line ("Distance", "Time", ...);
    // null when the dialog does not show it.
    QLabel* figureValue(const QString& name) const;

    // Where input errors go; an "Error" warning box by default.
    void setInputErrorReporter(std::function<void(const QString&)> reporter) { inputError = std::move(reporter); }

public slots:
    void reEstimate();

private:
    void estimateTime();
    void estimatePace();
    void estimateFuel();
    LabelPair addStatRow(QGridLayout* grid, const QString& name, const QString& value, int& row);
    LabelPair makeStatLabels(const QString& name, const QString& value);
    void showInputError(const QString& text);

    TrackAnalysisEntrySharedPtr analysis;
    std::shared_ptr<FuelCruisingSpeedHelper> speed;
    LabelPair fuel{nullptr, nullptr};
    LabelPair time{nullptr, nullptr};
    LabelPair pace{nullptr, nullptr};
    double estimatedSeconds = -1.0;
    bool speedValid = false;
    std::function<void(const QString&)> inputError;
};

} // namespace qov
