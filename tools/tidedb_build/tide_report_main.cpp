// tide_report --db FILE --station ID --from ISO8601 --days N [--units m|ft]
//
// Runs the tide report for one station of a tide database and prints it as
// JSON. The report window starts at --from (the report is asked for as if
// the time were six hours later, since reports start six hours before now).

#include "engine/base/text_escape.hpp"
#include "tides/db/report.hpp"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns a command line into one tide report and prints it as indented JSON on standard output.
// main checks the arguments first, opens the database, moves the report's clock so that the window
// starts at the requested time, then copies events and samples into JSON through the small helpers
// here. Refused arguments go through refused() and usage() and exit with 2; a database that can't
// be opened or a station without a report exits with 1. Event kinds index a fixed name table, so
// its order must match the numeric kinds, and numbers outside 0 to 14 print as "unknown".
const char* kindName(int kind) {
    static const char* const names[] = {"high",        "low",         "slack flood begins", "slack ebb begins",
                                        "mark rising", "mark falling", "sunrise",            "sunset",
                                        "moonrise",    "moonset",      "new moon",           "first quarter",
                                        "full moon",   "last quarter", "sample"};
    return kind >= 0 && kind <= 14 ? names[kind] : "unknown";
}

// Takes seconds since the epoch and formats them in UTC whatever the machine's zone: 0 gives
// 1970-01-01T00:00:00Z.
QString iso(int64_t t) { return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(Qt::ISODate); }

// JSON has no NaN or infinity, so a non-finite value becomes null and its key stays present.
QJsonValue number(double v) { return std::isfinite(v) ? QJsonValue(v) : QJsonValue(); }

// Upper bound for --days; it also keeps the later conversion to uint32_t from changing the value.
const long kMaxDays = 3660;

int usage() {
    std::fprintf(stderr, "usage: tide_report --db FILE --station ID --from ISO8601 --days N [--units m|ft]\n");
    return 2;
}

// A refused argument: names it and the value given, then the usage line.
int refused(const std::string& what) {
    std::fprintf(stderr, "tide_report: %s\n", what.c_str());
    return usage();
}

std::string quoted(const std::string& value) { return "'" + navgl::util::escapeForDisplay(value) + "'"; }

} // namespace

int main(int argc, char** argv) {
    std::string db, station, from, units = "m";
    // -1 marks "not given": an accepted value is at least 1, so the check after the loop can tell
    // them apart.
    long days = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (key != "--db" && key != "--station" && key != "--from" && key != "--days" && key != "--units")
            return refused("unknown argument " + quoted(key));
        if (i + 1 >= argc)
            return refused(key + ": a value is missing");
        // Consumes the next argument whatever it looks like, so "--db --station" takes "--station"
        // as the file name. A repeated option overwrites the earlier value.
        const std::string value = argv[++i];
        if (key == "--db")
            db = value;
        else if (key == "--station")
            station = value;
        else if (key == "--from")
            from = value;
        else if (key == "--days") {
            char* end = nullptr;
            // strtol sets errno on overflow but never clears it, so a stale ERANGE would otherwise
            // refuse a good number.
            errno = 0;
            days = std::strtol(value.c_str(), &end, 10);
            // *end catches trailing text: "7d" parses as 7 but stops at the "d" and is refused.
            if (value.empty() || !end || *end || errno == ERANGE || days < 1 || days > kMaxDays)
                return refused("--days: expected a whole number of days from 1 to " + std::to_string(kMaxDays) +
                               ", got " + quoted(value));
        } else if (key == "--units") {
            units = value;
            if (units != "m" && units != "ft")
                return refused("--units: expected m or ft, got " + quoted(value));
        }
    }
    for (const auto& [name, value] : {std::pair<const char*, const std::string&>{"--db", db},
                                      {"--station", station}, {"--from", from}})
        if (value.empty())
            return refused(std::string(name) + " is missing");
    if (days < 0)
        return refused("--days is missing");
    QDateTime start = QDateTime::fromString(QString::fromStdString(from), Qt::ISODate);
    if (!start.isValid())
        return refused("--from: expected an ISO 8601 time such as 2024-03-25T00:00:00Z, got " + quoted(from));
    // A time without an offset parses as local time. Changing the spec keeps the clock digits and
    // reads them as UTC, so 2024-03-25T00:00:00 means midnight UTC on every machine; converting
    // with toUTC() would shift it.
    if (start.timeSpec() == Qt::LocalTime)
        start.setTimeSpec(Qt::UTC);
    const int64_t startSecs = start.toSecsSinceEpoch();

    std::shared_ptr<tidedb::TideDbReader> reader;
    try {
        reader = std::make_shared<tidedb::TideDbReaderSqlite>(db);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tide_report: cannot open %s: %s\n", navgl::util::escapeForDisplay(db).c_str(), e.what());
        return 1;
    }
    auto impl = std::make_shared<tidedb::TideReportFromDbImpl>(reader);
    // 21600 s is six hours, cancelling the report's own six-hour look-back; it must be set before
    // report() is called.
    impl->setClock([startSecs] { return startSecs + 21600; });
    auto vals = impl->report(station, uint32_t(days), units == "ft" ? 0 : 1, std::string());
    if (!vals) {
        std::fprintf(stderr, "tide_report: no report for station %s\n", navgl::util::escapeForDisplay(station).c_str());
        return 1;
    }

    QJsonObject out;
    out["station"] = QString::fromStdString(station);
    out["name"] = QString::fromStdString(vals->stationName);
    out["timeZone"] = QString::fromStdString(vals->timeZone);
    QJsonArray events;
    for (const auto& e : vals->events) {
        QJsonObject o;
        o["time"] = iso(e.time);
        o["kind"] = kindName(e.kind);
        o["level"] = number(e.value);
        events.append(o);
    }
    out["events"] = events;
    QJsonArray samples;
    for (std::size_t i = 0; i < vals->samples.size(); ++i) {
        QJsonObject o;
        o["time"] = iso(vals->samples[i].time);
        o["value"] = number(vals->samples[i].value);
        // Bearings pair with samples by index; a sample beyond the end of the list gets no
        // "bearing" key.
        if (i < vals->bearings.size())
            o["bearing"] = number(vals->bearings[i]);
        samples.append(o);
    }
    out["samples"] = samples;
    // Without a maximum the key is left out, unlike a non-finite one, which prints as null; "min"
    // works the same way.
    if (vals->maxValue)
        out["max"] = number(*vals->maxValue);
    if (vals->minValue)
        out["min"] = number(*vals->minValue);
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Indented).constData(), stdout);
    return 0;
}
