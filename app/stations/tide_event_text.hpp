#pragma once

// The words of a tide graph: the text of every predicted event, the event
// table under the chart, and the texts of the call-outs that show the value
// under a click or under the pointer.

#include "engine/base/export.hpp"
#include "tides/db/report_record.hpp"

#include <QPointF>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <memory>
#include <vector>

class QTableWidget;

namespace qov {

// "CH", "CS", "CN" or "CU".
QOV_EXPORT bool isCurrentStationType(const std::string& stationType);
// "CU".
QOV_EXPORT bool isTidalStreamStationType(const std::string& stationType);

// The unit of a report's values: the speed unit for a current station, else
// the depth unit.
QOV_EXPORT QString tideValueUnit(const tidedb::StationRow& row);

QOV_EXPORT QString eventText(const tidedb::PredictionEvent& event, const tidedb::StationRow& row);

// One labelled tick of the chart's time axis: where it stands (seconds
// since 1970 UTC) and the display zone's clock there.
struct TimeAxisTick {
    int64_t seconds = 0;
    QString label;
};

// What the texts of one drawn graph need: the station row, its prediction,
// and the display zone of the chart's time axis, the tables and call-outs.
//
// The chart's x is the time itself, in milliseconds since 1970 UTC, so the
// curve runs evenly through every clock change (a 25-hour day is 25 hours
// wide) and a distance on the chart is a duration. The display zone's clock
// is written only in labels, each taken at its own time: the time axis is
// labelled at round readings of that clock (timeTicks), the tables and
// call-outs at the time they show.
struct QOV_EXPORT TideGraphTexts {
    std::shared_ptr<const tidedb::StationRow> row;
    std::shared_ptr<const tidedb::StationPredictionVals> prediction;
    QTimeZone displayZone;

    // The display zone's offset from UTC at a time, in seconds (an invalid
    // zone counts as UTC).
    int32_t zoneOffset(int64_t seconds) const;
    // Chart x value (milliseconds) of a time, seconds since 1970 UTC.
    double chartX(int64_t seconds) const;
    // Seconds since 1970 UTC of a chart x value, rounded down (0 for an x
    // beyond any date).
    int64_t secondsOfChartX(double x) const;
    // Every time at which the display clock reads `reading` (the reading
    // written as seconds since 1970 on a UTC clock), ascending: one; two
    // where the clock turns back over it; none where the clock skips it.
    std::vector<int64_t> timesOfReading(int64_t reading) const;
    // The time axis's ticks from `from` to `to` (seconds, both included):
    // the round readings of the display clock in that span, every 1, 2, 3,
    // 6 or 12 hours or at midnight every 1, 2, 4, 7 or 14 days, the shortest
    // step that gives at most `most` ticks (one or two more where a clock
    // change shortens the span's days). A reading the clock skips has no
    // tick; one it shows twice has a tick at its first time.
    std::vector<TimeAxisTick> timeTicks(int64_t from, int64_t to, int most = 8) const;
    // "MM/dd hh:mm a" in the display zone.
    QString timeText(int64_t seconds) const;
    QString lineCalloutText(const QPointF& p) const;
    QString streamCalloutText(const QPointF& p) const;
    QString nearestEventText(const QPointF& p) const;
};

// Fills the event table: one row per event (per sample for a tidal-stream
// station), two read-only columns "Date-Time" and "Event".
QOV_EXPORT void fillEventTable(QTableWidget* table, const TideGraphTexts& graph);

} // namespace qov
