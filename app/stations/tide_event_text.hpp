#pragma once

// The words of a tide graph: the text of every predicted event, the event
// table under the chart, and the texts of the call-outs that show the value
// under a click or under the pointer.

#include "engine/base/export.hpp"
#include "tides/db/report_record.hpp"

#include <QPointF>
#include <QString>
#include <QTimeZone>

#include <memory>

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
// and the display zone and offset (seconds) of the chart's time axis.
struct QOV_EXPORT TideGraphTexts {
    std::shared_ptr<const tidedb::StationRow> row;
    std::shared_ptr<const tidedb::StationPredictionVals> prediction;
    QTimeZone displayZone;
    int32_t displayOffset = 0;

    // Seconds since 1970 UTC of a chart x value (shifted milliseconds), truncated.
    int64_t secondsOfChartX(double x) const;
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
