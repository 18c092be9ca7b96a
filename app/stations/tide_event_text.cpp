/*
 * Turns predictions into the words shown on the tide graph: event names, time labels, call-outs
 * and the event table. Chart positions are first converted back to UTC seconds, then matched to a
 * sample or event, and the display zone enters only when a time is written out. Labels on the time
 * axis go the other way, from round clock readings to the UTC times that show them. Station type
 * decides between heights, current speeds, and the rate with bearing of a tidal stream.
 */
#include "app/stations/tide_event_text.hpp"

#include "app/core/app_options.hpp"
#include "app/core/units.hpp"

#include <QDateTime>
#include <QLocale>
#include <QFont>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace qov {

namespace {

const QChar kDegree(0x00B0);

QString fixed(double value, int decimals) { return fixedText(value, decimals); }

QString directionText(const std::shared_ptr<double>& dir) {
    if (!dir) return QString();
    return fixed(*dir, 1) + QLatin1Char(' ') + kDegree + QStringLiteral(" T");
}

// The value keeps its sign, so an ebb shows a negative speed. Without a direction nothing follows
// the comma.
QString flowText(const QString& word, double value, const QString& unit, const std::shared_ptr<double>& dir) {
    return word + QStringLiteral(" (") + fixed(value, 2) + QLatin1Char(' ') + unit + QStringLiteral(", ") +
           directionText(dir) + QStringLiteral(") ");
}

QString speedUnit() { return AppOptions::instance().unitAbbreviation(true); }

} // namespace

bool isCurrentStationType(const std::string& t) { return t == "CH" || t == "CS" || t == "CN" || t == "CU"; }

bool isTidalStreamStationType(const std::string& t) { return t == "CU"; }

QString tideValueUnit(const tidedb::StationRow& row) {
    return AppOptions::instance().unitAbbreviation(isCurrentStationType(row.stationType));
}

// For a current, the sign of the value tells flood (positive) from ebb (negative), and the kind
// tells which way the curve is turning or crossing. Tide heights use the kind alone.
QString eventText(const tidedb::PredictionEvent& event, const tidedb::StationRow& row) {
    const bool current = isCurrentStationType(row.stationType);
    const double v = event.value;
    switch (event.kind) {
    case 0:
        if (!current) return fixed(v, 2) + QLatin1Char(' ') + tideValueUnit(row) + QStringLiteral(" H");
        // A high point of the curve can lie below zero, where the stream still ebbs but at its
        // weakest: 0.30 reads "Flood", -0.30 reads "Min Ebb" with the ebb direction.
        return v >= 0 ? flowText(QStringLiteral("Flood"), v, tideValueUnit(row), row.floodDir)
                      : flowText(QStringLiteral("Min Ebb"), v, tideValueUnit(row), row.ebbDir);
    case 1:
        if (!current) return fixed(v, 2) + QLatin1Char(' ') + tideValueUnit(row) + QStringLiteral(" L");
        // The mirror case: a low point above zero is the weakest moment of a continuing flood.
        // Exactly zero counts as "Ebb" here and as "Flood" for kind 0.
        return v <= 0 ? flowText(QStringLiteral("Ebb"), v, tideValueUnit(row), row.ebbDir)
                      : flowText(QStringLiteral("Min Flood"), v, tideValueUnit(row), row.floodDir);
    case 2: return QStringLiteral("Slack, Flood Begins");
    case 3: return QStringLiteral("Slack, Ebb Begins");
    case 4:
        if (!current) return QStringLiteral("Mark Rising");
        // The curve is rising here, so a negative value is moving towards zero and the ebb
        // weakens; for kind 5 the same value means that the ebb grows.
        if (v < 0) return QStringLiteral("Mark, Ebb Decreasing");
        if (v > 0) return QStringLiteral("Mark, Flood Increasing");
        return QStringLiteral("Mark, Flood Begins");
    case 5:
        if (!current) return QStringLiteral("Mark Falling");
        if (v < 0) return QStringLiteral("Mark, Ebb Increasing");
        if (v > 0) return QStringLiteral("Mark, Flood Decreasing");
        return QStringLiteral("Mark, Ebb Begins");
    case 6: return QStringLiteral("Sunrise");
    case 7: return QStringLiteral("Sunset");
    case 8: return QStringLiteral("Moonrise");
    case 9: return QStringLiteral("Moonset");
    case 10: return QStringLiteral("New moon");
    case 11: return QStringLiteral("First Quarter");
    case 12: return QStringLiteral("Full Moon");
    case 13: return QStringLiteral("Last Quarter");
    case 14: return current ? fixed(v, 2) : fixed(v, 2) + QStringLiteral(" H");
    default: return QString();
    }
}

int32_t TideGraphTexts::zoneOffset(int64_t seconds) const {
    return displayZone.isValid() ? displayZone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)) : 0;
}

// Multiplied as integers and then converted: milliseconds of present-day dates, about 1.8e12, are
// far below 2^53, so the double is exact.
double TideGraphTexts::chartX(int64_t seconds) const { return static_cast<double>(seconds * 1000); }

// The negated comparison also catches NaN, whose cast to an integer would be undefined. Flooring
// keeps times before 1970 rounding the same way as later ones: -1500 ms gives -2 s, where a plain
// cast would give -1.
int64_t TideGraphTexts::secondsOfChartX(double x) const {
    // No chart point lies outside the years a date can show.
    if (!(std::fabs(x) < 1.0e16)) return 0;
    return static_cast<int64_t>(std::floor(x / 1000.0));
}

std::vector<int64_t> TideGraphTexts::timesOfReading(int64_t reading) const {
    // A clock reads `reading` at reading - offset, for an offset the zone
    // holds then. Zone offsets lie between -12 and +14 hours, so every
    // candidate offset is one the zone has somewhere in that window: the
    // one at its start and those of the changes inside it (probed every
    // half hour for a zone that lists no changes).
    const int64_t lo = reading - 15 * 3600;
    // The time is the reading minus the offset, so +14 hours puts it 14 hours before the reading
    // and -12 hours puts it 12 hours after. One hour is added at each end.
    const int64_t hi = reading + 13 * 3600;
    // The transitions list only the changes inside the window, so the offset already in force at
    // its start has to be added separately.
    std::vector<int32_t> offsets{zoneOffset(lo)};
    if (displayZone.isValid() && displayZone.hasTransitions()) {
        for (const QTimeZone::OffsetData& change :
             displayZone.transitions(QDateTime::fromSecsSinceEpoch(lo, Qt::UTC), QDateTime::fromSecsSinceEpoch(hi, Qt::UTC)))
            offsets.push_back(change.offsetFromUtc);
    } else if (displayZone.isValid()) {
        for (int64_t t = lo; t <= hi; t += 1800) offsets.push_back(zoneOffset(t));
    }
    std::vector<int64_t> times;
    // An offset counts only if the zone really holds it at the resulting time. Take a change at
    // 01:00 UTC and the reading 02:30. Going back from +2 to +1 hours, 00:30 and 01:30 UTC both
    // pass; going forward from +1 to +2, neither does, as the clock skips that reading.
    for (const int32_t o : offsets)
        if (zoneOffset(reading - o) == o) times.push_back(reading - o);
    // Different changes can lead to the same offset and so to the same time. Sorting lets unique()
    // drop the repeats and puts the earliest time in front, where timeTicks takes it.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

std::vector<TimeAxisTick> TideGraphTexts::timeTicks(int64_t from, int64_t to, int most) const {
    std::vector<TimeAxisTick> ticks;
    if (to < from) return ticks;
    const int stepsHours[] = {1, 2, 3, 6, 12, 24, 48, 96, 168, 336};
    // Kept for spans that even the longest step cannot cover in `most` ticks.
    int step = 336;
    // The first step that covers the span wins. For 48 hours and 8 ticks, 3 hours reach only 24
    // while 6 hours reach 48, so the step is 6. A `most` below 1 counts as 1.
    for (const int h : stepsHours)
        if (to - from <= int64_t(std::max(most, 1)) * h * 3600) {
            step = h;
            break;
        }
    // The display clock's dates of the span, a day more either side, each
    // day's round readings turned into the times that show them.
    const QDate first = QDateTime::fromSecsSinceEpoch(from + zoneOffset(from), Qt::UTC).date().addDays(-1);
    const QDate last = QDateTime::fromSecsSinceEpoch(to + zoneOffset(to), Qt::UTC).date().addDays(1);
    // An invalid date sorts before valid ones and stays invalid after addDays, so without the
    // isValid test the loop would not end.
    for (QDate d = first; d.isValid() && d <= last; d = d.addDays(1)) {
        // Days apart: midnights of the days whose number the step divides,
        // so that the ticks of one span stay on the same days when it moves.
        if (step >= 24 && d.toJulianDay() % (step / 24) != 0) continue;
        // This is a clock reading written as if on a UTC clock, the form timesOfReading expects,
        // and not yet a real time.
        const int64_t midnight = QDateTime(d, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
        // The hour steps divide 24, so the ticks fall on the same readings each day: a step of 6
        // gives 0, 6, 12 and 18. Steps of a day or more run once, at midnight.
        for (int h = 0; h < 24; h += std::min(step, 24)) {
            const std::vector<int64_t> times = timesOfReading(midnight + int64_t(h) * 3600);
            if (times.empty() || times.front() < from || times.front() > to) continue;
            ticks.push_back({times.front(), timeText(times.front())});
        }
    }
    std::sort(ticks.begin(), ticks.end(), [](const TimeAxisTick& a, const TimeAxisTick& b) { return a.seconds < b.seconds; });
    return ticks;
}

QString TideGraphTexts::timeText(int64_t seconds) const {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds, displayZone.isValid() ? displayZone : QTimeZone::utc());
    // The C locale keeps digits and am/pm the same on every computer, as in "07/04 02:30 pm".
    return QLocale::c().toString(t, QStringLiteral("MM/dd hh:mm a"));
}

QString TideGraphTexts::lineCalloutText(const QPointF& p) const {
    // Tested first because "CU" is also a current station type and would otherwise get the plain
    // speed text.
    if (row && isTidalStreamStationType(row->stationType)) return streamCalloutText(p);
    const bool current = row && isCurrentStationType(row->stationType);
    return fixed(p.y(), 2) + QLatin1Char(' ') + AppOptions::instance().unitAbbreviation(current) +
           QStringLiteral(" at ") + timeText(secondsOfChartX(p.x()));
}

// Only the x of the point is used. The pointer may be on the bearing line, whose y is no speed, so
// rate and bearing are both worked out from the samples at that time.
QString TideGraphTexts::streamCalloutText(const QPointF& p) const {
    const int64_t t = secondsOfChartX(p.x());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double rate = nan;
    double bearing = nan;
    if (prediction) {
        const auto& samples = prediction->samples;
        const auto& bearings = prediction->bearings;
        // Bearings may be fewer than samples. The NaN given for a missing one carries through the
        // arithmetic below and ends as "Unk".
        auto bearingAt = [&](size_t i) { return i < bearings.size() ? bearings[i] : nan; };
        for (size_t i = 0; i < samples.size(); ++i) {
            // Stops at the first sample at or after t, which relies on samples in ascending time.
            // A time before the first sample takes that sample's values; one after the last leaves
            // both NaN.
            if (samples[i].time < t) continue;
            if (i == 0) {
                rate = samples[0].value;
                bearing = bearingAt(0);
            } else {
                const double t0 = static_cast<double>(samples[i - 1].time);
                const double t1 = static_cast<double>(samples[i].time);
                if (std::fabs(t1 - t0) > 0.00001) {
                    // The share of the interval that has passed, above 0 and at most 1, since the
                    // previous sample lies before t.
                    const double f = (static_cast<double>(t) - t0) / (t1 - t0);
                    rate = samples[i - 1].value + f * (samples[i].value - samples[i - 1].value);
                    // Along the shorter turn: 350 to 10 passes through 0, not 180.
                    const double from = bearingAt(i - 1);
                    // Gives a turn from -180 up to, but not including, 180 degrees. From 350 to
                    // 10: 10 - 350 + 540 = 200, less 180 is +20. From 10 to 350: 880 mod 360 =
                    // 160, less 180 is -20.
                    const double turn = std::fmod(bearingAt(i) - from + 540.0, 360.0) - 180.0;
                    // Adding 360 keeps fmod's argument positive when the turn runs back through
                    // north: 10 - 20 + 360 gives 350.
                    bearing = std::fmod(from + f * turn + 360.0, 360.0);
                }
            }
            break;
        }
    }
    const QString unit = speedUnit();
    const QString rateText = std::isnan(rate) ? QStringLiteral("Unk ") + unit : fixed(rate, 2) + QLatin1Char(' ') + unit;
    const QString bearingText = (std::isnan(bearing) ? QStringLiteral("Unk") : fixed(bearing, 1)) + kDegree + QStringLiteral(" T");
    return rateText + QStringLiteral(", ") + bearingText + QStringLiteral(" at ") + timeText(t);
}

QString TideGraphTexts::nearestEventText(const QPointF& p) const {
    if (!prediction || prediction->events.empty() || !row) return QString();
    const int64_t t = secondsOfChartX(p.x());
    const tidedb::PredictionEvent* best = nullptr;
    int64_t bestDistance = 0;
    // Compares times only, so the height of the pointer does not matter. On a tie the event
    // earlier in the list stays, and the text carries the event's own time, not the pointer's.
    for (const auto& e : prediction->events) {
        const int64_t d = std::llabs(e.time - t);
        if (!best || d < bestDistance) {
            best = &e;
            bestDistance = d;
        }
    }
    return eventText(*best, *row) + QStringLiteral(" at ") + timeText(best->time);
}

void fillEventTable(QTableWidget* table, const TideGraphTexts& graph) {
    // With nothing to show, the table keeps its present contents.
    if (!table || !graph.prediction || !graph.row) return;
    const bool stream = isTidalStreamStationType(graph.row->stationType);
    // This removes the header items as well as the cells, so the labels and their font are set
    // again at the end.
    table->clear();
    table->setColumnCount(2);
    // Makes a cell the user cannot edit; setItem then hands its ownership to the table.
    auto readOnly = [](const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        return item;
    };
    if (stream) {
        const auto& samples = graph.prediction->samples;
        const auto& bearings = graph.prediction->bearings;
        const QString unit = speedUnit();
        table->setRowCount(static_cast<int>(samples.size()));
        for (size_t i = 0; i < samples.size(); ++i) {
            const double bearing = i < bearings.size() ? bearings[i] : std::numeric_limits<double>::quiet_NaN();
            const QString text = fixed(samples[i].value, 2) + QLatin1Char(' ') + unit + QStringLiteral(", ") +
                                 fixed(bearing, 1) + QLatin1Char(' ') + kDegree + QStringLiteral(" T");
            table->setItem(static_cast<int>(i), 0, readOnly(graph.timeText(samples[i].time)));
            table->setItem(static_cast<int>(i), 1, readOnly(text));
        }
    } else {
        const auto& events = graph.prediction->events;
        table->setRowCount(static_cast<int>(events.size()));
        for (size_t i = 0; i < events.size(); ++i) {
            table->setItem(static_cast<int>(i), 0, readOnly(graph.timeText(events[i].time)));
            table->setItem(static_cast<int>(i), 1, readOnly(eventText(events[i], *graph.row)));
        }
    }
    table->setHorizontalHeaderLabels({QStringLiteral("Date-Time"), QStringLiteral("Event")});
    // Runs after the labels are set, because that call creates the header items whose font is
    // changed here.
    for (int c = 0; c < 2; ++c) {
        if (QTableWidgetItem* h = table->horizontalHeaderItem(c)) {
            QFont f = h->font();
            f.setWeight(75);
            h->setData(Qt::FontRole, f);
        }
    }
}

} // namespace qov
