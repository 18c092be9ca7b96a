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

// What the texts of one drawn graph need: the station row, its prediction,
// and the display zone of the chart's time axis, the tables and call-outs.
//
// The date-time axis formats its values in the computer's own zone, so the
// chart shows a time t at x = (t + displayOffset(t)) * 1000, the moment at
// which the computer's clock reads what the display zone's clock reads at t.
// The shift is taken at each time, so a graph across a clock change of
// either zone keeps showing the display zone's clock. Where the display
// clock turns back, an hour of x values stands for two times.
struct QOV_EXPORT TideGraphTexts {
    std::shared_ptr<const tidedb::StationRow> row;
    std::shared_ptr<const tidedb::StationPredictionVals> prediction;
    QTimeZone displayZone;

    // The display zone's offset from UTC at a time, in seconds (an invalid
    // zone counts as UTC).
    int32_t zoneOffset(int64_t seconds) const;
    // The chart's shift of a time, in seconds: the display zone's offset
    // less the computer's, both where the time is shown.
    int32_t displayOffset(int64_t seconds) const;
    // Chart x value (shifted milliseconds) of a time, seconds since 1970 UTC.
    double chartX(int64_t seconds) const;
    // Seconds since 1970 UTC of a chart x value, truncated: the earlier time
    // where two times share the x value; inside an hour that the display
    // clock skips, the moment of the change (0 for an x beyond any date).
    int64_t secondsOfChartX(double x) const;
    // Every time of a chart x value, ascending: one, or two where the
    // display clock turns back.
    std::vector<int64_t> timesOfChartX(double x) const;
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
