/*
 * Examines the whole JSON input before anything is written and returns a list of faults, one per
 * line, or an empty string. checkInput first gathers the usable station ids, then checks those
 * stations and finally the separate tables. A single Checker is passed through all steps and
 * collects messages instead of stopping at the first. The accepted ranges and roundings mirror
 * what the database writer does with the same fields, so a change on one side usually needs the
 * matching change on the other.
 */
#include "tools/tidedb_build/input_check.hpp"

#include "tools/tidedb_build/astro.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <cmath>
#include <set>
#include <string>

namespace tidedbbuild {

// The upper bound is strict because 2^63 is itself a double but one more than the largest int64_t.
// NaN and the infinities give false.
bool fitsInt64(double v) {
    // 2^63 is exact in a double; llround of anything in [-2^63, 2^63) fits.
    return std::isfinite(v) && v >= -9223372036854775808.0 && v < 9223372036854775808.0;
}

namespace {

// Limit on the messages kept; further faults are just counted. With 43 faults the report has 40
// lines and then "... and 3 more".
const int kMaxReported = 40;

// A JSON value as the input wrote it, shortened, for a message.
QString shown(const QJsonValue& v) {
    // An absent key arrives as undefined, which is different from an explicit null; null is shown
    // as "null".
    if (v.isUndefined())
        return QStringLiteral("nothing");
    QString text;
    if (v.isObject())
        text = QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    else if (v.isArray())
        text = QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    else {
        // A lone value is written as the only element of an array.
        text = QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
        // Removes the brackets of the wrapping array: the number 5 is serialized as [5] and shown
        // as 5, while text keeps its quotes.
        text = text.mid(1, text.size() - 2);
    }
    // 57 characters and three dots keep the total at 60.
    if (text.size() > 60)
        text = text.left(57) + QStringLiteral("...");
    return text;
}

// An id or name for a message: control characters escaped.
QString named(const QString& id) {
    // A line feed in a name becomes the four characters \x0a, so a message cannot break over two
    // lines of a report that has one fault per line.
    QString out;
    for (QChar c : id) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Its methods note what is wrong and return normally, so one run can report many faults together.
class Checker {
public:
    // Without faults this joins an empty list and gives an empty string, which buildDatabase takes
    // as permission to write.
    QString result() const {
        QStringList lines = faults;
        if (dropped > 0)
            lines << QStringLiteral("... and %1 more").arg(dropped);
        return lines.join(QLatin1Char('\n'));
    }

    void fault(const QString& where, const QString& field, const QString& expected, const QJsonValue& got) {
        if (faults.size() >= kMaxReported) {
            ++dropped;
            return;
        }
        // The arg() call with several strings fills all places in one pass, so a "%1" inside the
        // input's own text is not replaced by a later argument.
        faults << QStringLiteral("%1: %2: expected %3, got %4").arg(where, field, expected, shown(got));
    }
    // For faults that do not fit the "expected, got" pattern. It shares the limit and the dropped
    // count with the other overload.
    void fault(const QString& where, const QString& text) {
        if (faults.size() >= kMaxReported) {
            ++dropped;
            return;
        }
        faults << where + QStringLiteral(": ") + text;
    }

    // A number in [lo, hi]; absent or null allowed when `optional`.
    void number(const QString& where, const QJsonObject& o, const char* field, bool optional, double lo = -HUGE_VAL,
                double hi = HUGE_VAL) {
        const QJsonValue v = o.value(QLatin1String(field));
        if (optional && (v.isUndefined() || v.isNull()))
            return;
        // The infinite defaults mean no limit, and the message then leaves out the range.
        const bool bounded = std::isfinite(lo) || std::isfinite(hi);
        const QString expected = bounded ? QStringLiteral("a number from %1 to %2").arg(lo).arg(hi)
                                         : QStringLiteral("a number");
        // Both ends are included: a latitude of 90 passes and 90.5 is reported. A required field
        // that is absent fails isDouble() and is shown as "nothing".
        if (!v.isDouble() || !std::isfinite(v.toDouble()) || v.toDouble() < lo || v.toDouble() > hi)
            fault(where, QLatin1String(field), expected, v);
    }
    // A number stored in an integer column, after multiplying by `scale`.
    void integer(const QString& where, const QJsonObject& o, const char* field, bool optional, double scale = 1.0) {
        const QJsonValue v = o.value(QLatin1String(field));
        if (optional && (v.isUndefined() || v.isNull()))
            return;
        // Scaling and rounding come before the test, as in the writer's toInt64 and hundredths, so
        // a value accepted here does not throw there. With scale 100 a value of 1e17 is refused,
        // since 1e19 exceeds the 64-bit range.
        if (!v.isDouble() || !fitsInt64(std::round(v.toDouble() * scale)))
            fault(where, QLatin1String(field),
                  scale == 1.0 ? QStringLiteral("a whole number that fits a 64-bit integer")
                               : QStringLiteral("a number whose hundredths fit a 64-bit integer"),
                  v);
    }
    void text(const QString& where, const QJsonObject& o, const char* field, bool optional) {
        const QJsonValue v = o.value(QLatin1String(field));
        // Unlike number() and integer(), an explicit null is not taken as absent here and is
        // reported.
        if (optional && v.isUndefined())
            return;
        if (!v.isString())
            fault(where, QLatin1String(field), QStringLiteral("a text"), v);
    }
    // Twelve monthly numbers.
    void months(const QString& where, const QJsonObject& o) {
        const QJsonValue v = o.value(QLatin1String("months"));
        // The type is tested before the size, and the elements are looked at only if both are
        // right. A bad list gives one fault, not one per month.
        bool ok = v.isArray() && v.toArray().size() == 12;
        if (ok)
            for (const auto& m : v.toArray())
                ok = ok && m.isDouble();
        if (!ok)
            fault(where, QStringLiteral("months"), QStringLiteral("twelve monthly numbers"), v);
    }
    // A table: absent, or an array of objects.
    QJsonArray table(const QJsonObject& root, const char* name) {
        // Returns just the rows that are objects, so callers can use toObject() on them directly.
        // An absent table is no fault and yields no rows; null or another type is reported.
        const QJsonValue v = root.value(QLatin1String(name));
        if (v.isUndefined())
            return {};
        if (!v.isArray()) {
            fault(QLatin1String(name), QStringLiteral("expected an array of rows, got %1").arg(shown(v)));
            return {};
        }
        QJsonArray rows;
        int index = 0;
        for (const auto& row : v.toArray()) {
            if (row.isObject())
                rows.append(row);
            else
                fault(QStringLiteral("%1 row %2").arg(QLatin1String(name)).arg(index),
                      QStringLiteral("expected an object, got %1").arg(shown(row)));
            ++index;
        }
        return rows;
    }

private:
    QStringList faults;
    int dropped = 0;
};

// Built on the first call and shared afterwards. The message in checkStation spells out the same
// codes and has to change with them.
const std::set<QString>& stationTypes() {
    static const std::set<QString> types = {QStringLiteral("TH"), QStringLiteral("TS"), QStringLiteral("TU"),
                                            QStringLiteral("TN"), QStringLiteral("CH"), QStringLiteral("CS"),
                                            QStringLiteral("CU"), QStringLiteral("CN"), QStringLiteral("AN")};
    return types;
}

// Has to agree with knownUnits in writeStations, which throws on a unit missing from its own list.
const std::set<QString>& unitNames() {
    static const std::set<QString> units = {QStringLiteral("feet"),  QStringLiteral("ft"),
                                            QStringLiteral("meters"), QStringLiteral("m"),
                                            QStringLiteral("knots"), QStringLiteral("kt"),
                                            QStringLiteral("knots^2"), QStringLiteral("kt^2")};
    return units;
}

// A station may leave the list out, but a null or any other non-array is reported. One bad entry
// does not keep the following ones from being checked.
void checkConstituents(Checker& c, const QString& where, const QJsonObject& s) {
    const QJsonValue list = s.value(QLatin1String("constituents"));
    if (list.isUndefined())
        return;
    if (!list.isArray()) {
        c.fault(where, QStringLiteral("constituents"), QStringLiteral("an array of constituents"), list);
        return;
    }
    // A name enters the set after it has been recognized, so an unknown name given twice is
    // reported as unknown both times and not as a repeat.
    std::set<std::string> seen;
    int index = 0;
    for (const auto& cv : list.toArray()) {
        const QString at = QStringLiteral("%1: constituents[%2]").arg(where).arg(index++);
        if (!cv.isObject()) {
            c.fault(at, QStringLiteral("expected an object, got %1").arg(shown(cv)));
            continue;
        }
        const QJsonObject k = cv.toObject();
        const QJsonValue name = k.value(QLatin1String("name"));
        if (!name.isString()) {
            c.fault(at, QStringLiteral("name"), QStringLiteral("a constituent name"), name);
        } else {
            const std::string n = name.toString().toStdString();
            if (!tideastro::isKnown(n))
                c.fault(at, QStringLiteral("unknown constituent ") + named(name.toString()));
            else if (!seen.insert(n).second)
                c.fault(at, QStringLiteral("constituent ") + named(name.toString()) + QStringLiteral(" given twice"));
        }
        // Checked even when the name was faulty, so both problems of an entry show up in one run.
        c.number(at, k, "amplitude", false);
        c.number(at, k, "phase", false);
    }
}

// Checks one station whose id has already been accepted. The set ids holds the accepted ids of the
// whole input, so a reference may point to a station further down.
void checkStation(Checker& c, const QString& where, const QJsonObject& s, const QString& id,
                  const std::set<QString>& ids) {
    c.text(where, s, "name", true);
    c.number(where, s, "latitude", false, -90.0, 90.0);
    c.number(where, s, "longitude", false, -180.0, 180.0);
    c.number(where, s, "datum", true);
    c.text(where, s, "timezone", true);
    c.text(where, s, "countryCode", true);
    const QJsonValue units = s.value(QLatin1String("units"));
    // An absent value passes because the writer fills in "meters"; null does not. The type below
    // is treated the same way, with "TH" as its fallback.
    if (!units.isUndefined() && !(units.isString() && unitNames().count(units.toString())))
        c.fault(where, QStringLiteral("units"), QStringLiteral("one of feet, ft, meters, m, knots, kt, knots^2, kt^2"),
                units);
    const QJsonValue type = s.value(QLatin1String("type"));
    if (!type.isUndefined() && !(type.isString() && stationTypes().count(type.toString())))
        c.fault(where, QStringLiteral("type"), QStringLiteral("one of TH, TS, TU, TN, CH, CS, CU, CN, AN"), type);
    // These columns may be NULL, so absent and null both pass.
    for (const char* f : {"zoneOffset", "minTimeAdd", "maxTimeAdd", "floodBeginsOffset", "ebbBeginsOffset"})
        c.integer(where, s, f, true);
    for (const char* f : {"minLevelAdd", "minLevelMultiply", "maxLevelAdd", "maxLevelMultiply"})
        c.number(where, s, f, true);
    c.number(where, s, "ebbDir", true);
    c.number(where, s, "floodDir", true);
    const QJsonValue ref = s.value(QLatin1String("referenceStationId"));
    if (!ref.isUndefined() && !ref.isNull()) {
        // The comparison with the station's own id comes before the lookup, because that id is in
        // the set too and the lookup would accept it.
        if (!ref.isString())
            c.fault(where, QStringLiteral("referenceStationId"), QStringLiteral("a station id"), ref);
        else if (ref.toString() == id)
            c.fault(where, QStringLiteral("referenceStationId: a station cannot be its own reference"));
        else if (!ids.count(ref.toString()))
            c.fault(where, QStringLiteral("referenceStationId: no station ") + named(ref.toString()));
    }
    checkConstituents(c, where, s);
    const QJsonValue uk = s.value(QLatin1String("ukho"));
    // A null is reported rather than skipped: the writer tests with contains(), which is true for
    // null, and would store twelve zeros as coefficients.
    if (!uk.isUndefined()) {
        if (!uk.isObject()) {
            c.fault(where, QStringLiteral("ukho"), QStringLiteral("an object of UK coefficients"), uk);
        } else {
            const QString at = where + QStringLiteral(": ukho");
            for (const char* k : {"m2_g", "m2_h", "s2_g", "s2_h", "k1_g", "k1_h", "o1_g", "o1_h", "f4_g", "f4_h",
                                  "f6_g", "f6_h"})
                c.number(at, uk.toObject(), k, false);
            // May be absent here, since a station need not refer to a row of ukho_level_scs.
            c.integer(at, uk.toObject(), "levelcorr_refid", true);
        }
    }
}

// Goes through the six optional tables. Rows that are not objects have been reported and removed
// by table(), so what remains can be read as objects.
void checkTables(Checker& c, const QJsonObject& root) {
    const auto rowName = [](const char* table, int i) { return QStringLiteral("%1 row %2").arg(QLatin1String(table)).arg(i); };
    int i = 0;
    for (const auto& v : c.table(root, "ukho_level_scs")) {
        const QString at = rowName("ukho_level_scs", i++);
        // Required in this table, where it is the primary key.
        c.integer(at, v.toObject(), "levelcorr_refid", false);
        c.months(at, v.toObject());
    }
    i = 0;
    for (const auto& v : c.table(root, "ukho_fortnightly_variations")) {
        const QString at = rowName("ukho_fortnightly_variations", i++);
        c.text(at, v.toObject(), "stationId", false);
        c.number(at, v.toObject(), "ML", false);
    }
    i = 0;
    for (const auto& v : c.table(root, "ukho_seasonal_constants")) {
        const QString at = rowName("ukho_seasonal_constants", i++);
        c.text(at, v.toObject(), "stationId", false);
        const QJsonValue name = v.toObject().value(QLatin1String("value_name"));
        // Names are compared exactly, so "M2_g" in capitals is refused.
        static const std::set<QString> names = {QStringLiteral("m2_g"), QStringLiteral("m2_h"),
                                                QStringLiteral("s2_g"), QStringLiteral("s2_h")};
        if (!name.isString() || !names.count(name.toString()))
            c.fault(at, QStringLiteral("value_name"), QStringLiteral("one of m2_g, m2_h, s2_g, s2_h"), name);
        c.months(at, v.toObject());
    }
    i = 0;
    for (const auto& v : c.table(root, "standard_port_refs_mean_ranges")) {
        const QString at = rowName("standard_port_refs_mean_ranges", i++);
        c.text(at, v.toObject(), "stationId", false);
        // The factor 100.0 matches the writer's hundredths(), so the limit applies to the stored
        // integer.
        c.integer(at, v.toObject(), "mean_spring_range", false, 100.0);
        c.integer(at, v.toObject(), "mean_neap_range", false, 100.0);
    }
    i = 0;
    for (const auto& v : c.table(root, "ukho_streams_hourly_hw")) {
        const QString at = rowName("ukho_streams_hourly_hw", i++);
        c.text(at, v.toObject(), "stationId", false);
        c.text(at, v.toObject(), "reference_port", false);
        const QJsonValue hours = v.toObject().value(QLatin1String("hours"));
        bool ok = hours.isArray() && hours.toArray().size() == 13;
        // A value that is not an array converts to an empty one, so the loop does nothing and ok
        // stays false. Once ok is false, the && skips the remaining tests, and the row yields a
        // single fault.
        for (const auto& h : hours.toArray()) {
            ok = ok && h.isArray() && h.toArray().size() == 3;
            // Null stands for a missing reading and is stored as NULL; text or a boolean is
            // refused.
            for (const auto& x : h.toArray())
                ok = ok && (x.isNull() || (x.isDouble() && fitsInt64(std::round(x.toDouble() * 100.0))));
        }
        if (!ok)
            c.fault(at, QStringLiteral("hours"),
                    QStringLiteral("thirteen hours of bearing, spring and neap rate (numbers or null)"), hours);
    }
    i = 0;
    for (const auto& v : c.table(root, "full_tide_predictions")) {
        const QString at = rowName("full_tide_predictions", i++);
        c.integer(at, v.toObject(), "int_stationid", false);
        c.integer(at, v.toObject(), "event_time", false);
        c.integer(at, v.toObject(), "event_value", false, 100.0);
        c.integer(at, v.toObject(), "event_type", false);
    }
}

} // namespace

// Returns an empty string when nothing is wrong.
QString checkInput(const QJsonObject& root) {
    Checker c;
    const QJsonValue stations = root.value(QLatin1String("stations"));
    // With no stations to work on, the report ends with this one fault and the other tables are
    // not examined.
    if (!stations.isArray() || stations.toArray().isEmpty()) {
        c.fault(QStringLiteral("stations"), QStringLiteral("expected a non-empty array of stations, got %1")
                                                .arg(shown(stations)));
        return c.result();
    }
    // The ids first, so that references can be checked in any order.
    std::set<QString> ids;
    // Accepted ids with their objects, in input order. A station left out by the tests below gets
    // just that one message, and its other fields are not checked.
    std::vector<std::pair<QString, QJsonObject>> valid;
    int index = 0;
    for (const auto& sv : stations.toArray()) {
        const QString at = QStringLiteral("stations[%1]").arg(index++);
        if (!sv.isObject()) {
            c.fault(at, QStringLiteral("expected a station object, got %1").arg(shown(sv)));
            continue;
        }
        const QJsonValue id = sv.toObject().value(QLatin1String("id"));
        // Without an id the message can name the station by its index alone.
        if (!id.isString() || id.toString().isEmpty()) {
            c.fault(at, QStringLiteral("id"), QStringLiteral("a non-empty text"), id);
            continue;
        }
        bool control = false;
        // The writer puts ids unescaped into its own messages, and control characters would garble
        // those.
        for (QChar ch : id.toString())
            control = control || ch.unicode() < 0x20 || ch.unicode() == 0x7f;
        if (control) {
            c.fault(at, QStringLiteral("id"), QStringLiteral("a text without control characters"), id);
            continue;
        }
        // The first station with an id is kept and checked; a later one with the same id is
        // reported and skipped.
        if (!ids.insert(id.toString()).second) {
            c.fault(QStringLiteral("station ") + named(id.toString()), QStringLiteral("appears twice"));
            continue;
        }
        valid.emplace_back(id.toString(), sv.toObject());
    }
    // Runs after the loop above has finished, so ids is complete: station 0 may refer to station
    // 5.
    for (const auto& [id, s] : valid)
        checkStation(c, QStringLiteral("station ") + named(id), s, id, ids);
    // Runs even if stations had faults, so one report covers both.
    checkTables(c, root);
    return c.result();
}

} // namespace tidedbbuild
