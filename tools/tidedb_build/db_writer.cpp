/*
 * Turns the parsed JSON into an SQLite file, adding node factors and arguments computed per year
 * and per day. buildDatabase drives it: it settles the year range, runs checkInput, then calls the
 * write functions in turn inside one transaction on a temporary file. They prepare Insert
 * statements on the shared Db and bind values strictly in column order. Problems met while writing
 * travel as exceptions and come out as the returned message. A Db has to outlive the Insert
 * objects made from it, and it is closed before the file is renamed.
 */
#include "tools/tidedb_build/db_writer.hpp"

#include "tools/tidedb_build/astro.hpp"
#include "tools/tidedb_build/input_check.hpp"
#include "engine/base/civil_date.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tidedbbuild {

namespace {

// Most inserts below name no columns, so the column order here is a contract: moving or adding a
// column means changing the matching chain of bind calls too. The table ukho_streams_hourly_hw is
// absent here because writeUkTables generates its 41 columns.
const char* const schema = R"SQL(
create table stations (stationId text primary key, stationName text, longitude real, latitude real,
  datum real, localTimeZone text, amplitudeUnits text, stationType text, zoneOffset integer,
  referenceStationId text, minTimeAdd integer, minLevelAdd real, minLevelMultiply real,
  maxTimeAdd integer, maxLevelAdd real, maxLevelMultiply real, floodBeginsOffset integer,
  ebbBeginsOffset integer, ebbDir real, floodDir real, countryCode text);
create table constituents (name text primary key, speed real, start_year integer,
  number_of_years integer, node_factors text, equilibriums text);
create table constants (stationId text, constituent_name text, amplitude real, epoch real);
create index constants_station on constants (stationId);
create table ukho_tidal_coeffs (stationId text primary key, m2_g real, m2_h real, s2_g real,
  s2_h real, k1_g real, k1_h real, o1_g real, o1_h real, f4_g real, f4_h real, f6_g real,
  f6_h real, levelcorr_refid integer);
create table ukho_level_scs (levelcorr_refid integer primary key, january real, february real,
  march real, april real, may real, june real, july real, august real, september real,
  october real, november real, december real);
create table ukho_daily_tidal_afs (year integer, month integer, day integer, M2_g real,
  M2_h real, S2_g real, S2_h real, K1_g real, K1_h real, O1_g real, O1_h real,
  primary key (year, month, day));
create table ukho_fortnightly_variations (stationId text, ML real);
create table ukho_seasonal_constants (stationId text, value_name text, january real,
  february real, march real, april real, may real, june real, july real, august real,
  september real, october real, november real, december real);
create table standard_port_refs_mean_ranges (stationId text primary key,
  mean_spring_range integer, mean_neap_range integer);
create table full_tide_predictions (int_stationid integer, event_time integer,
  event_value integer, event_type integer);
create index full_tide_predictions_station on full_tide_predictions (int_stationid, event_time);
)SQL";

// The order matches the "hours" array of a stream row: element 0 is minus_6, element 6 is zero and
// element 12 is plus_6. The names become column name prefixes.
const char* const hourNames[13] = {"minus_6", "minus_5", "minus_4", "minus_3", "minus_2",
                                   "minus_1", "zero",    "plus_1",  "plus_2",  "plus_3",
                                   "plus_4",  "plus_5",  "plus_6"};

// Carries a message for the user up to the catch block in buildDatabase, which returns its text
// unchanged.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A whole number for an integer column. The input was checked before
// anything is written; this only keeps an unchecked value from becoming
// undefined behaviour.
int64_t toInt64(double v) {
    // NaN and the infinities are refused here as well, since llround has no defined value for
    // them.
    if (!fitsInt64(v))
        throw Failure("a number does not fit its integer column");
    // Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3. The checker's std::round
    // follows the same rule, so both judge the same integer.
    return int64_t(std::llround(v));
}

// Owns the connection. Insert objects keep the raw handle, and SQLite refuses to close a
// connection while statements are unfinalized; the write functions therefore hold them as locals
// that are gone before the Db is destroyed.
class Db {
public:
    explicit Db(const std::string& path) {
        const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_close(db); // the handle exists even when opening failed
            db = nullptr;
            // The destructor does not run when a constructor throws, hence the close above.
            // sqlite3_errstr needs just the result code, so it still works once the handle is
            // gone.
            throw Failure("cannot create " + path + ": " + sqlite3_errstr(rc));
        }
    }
    // If an exception left the transaction open, closing the connection rolls it back.
    ~Db() { sqlite3_close(db); }
    void exec(const std::string& sql) {
        char* msg = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
            // SQLite allocated the message, so it is copied first and then released with
            // sqlite3_free, which accepts a null pointer.
            std::string m = msg ? msg : "error";
            sqlite3_free(msg);
            throw Failure("SQLite: " + m);
        }
    }
    sqlite3* db = nullptr;
};

// One prepared insert with positional values.
class Insert {
public:
    // A failed prepare leaves stmt null, so throwing here leaks nothing even though the destructor
    // will not run.
    Insert(Db& d, const std::string& sql) : db(d.db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw Failure(std::string("SQLite: ") + sqlite3_errmsg(db));
    }
    ~Insert() { sqlite3_finalize(stmt); }
    Insert& text(const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes. Callers pass temporaries from
        // toStdString() and sometimes call run() in a later statement, when those strings no
        // longer exist. SQLite numbers parameters from 1, hence the increment before use.
        sqlite3_bind_text(stmt, ++i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Insert& real(double v) {
        sqlite3_bind_double(stmt, ++i, v);
        return *this;
    }
    Insert& integer(int64_t v) {
        sqlite3_bind_int64(stmt, ++i, v);
        return *this;
    }
    // Binding NULL explicitly still advances the position; skipping the call would shift the later
    // values one column to the left.
    Insert& null() {
        sqlite3_bind_null(stmt, ++i);
        return *this;
    }
    // A JSON value: null or absent gives NULL.
    Insert& realOrNull(const QJsonValue& v) { return v.isDouble() ? real(v.toDouble()) : null(); }
    // A fractional number is rounded by toInt64, and one outside the 64-bit range throws instead
    // of becoming NULL.
    Insert& intOrNull(const QJsonValue& v) { return v.isDouble() ? integer(toInt64(v.toDouble())) : null(); }
    Insert& textOrNull(const QJsonValue& v) { return v.isString() ? text(v.toString().toStdString()) : null(); }
    void run() {
        // An insert returns no rows, so anything but SQLITE_DONE is an error, for example a
        // repeated primary key.
        if (sqlite3_step(stmt) != SQLITE_DONE)
            throw Failure(std::string("SQLite: ") + sqlite3_errmsg(db));
        // Resetting makes the statement ready for another row but keeps its bindings, so these are
        // cleared separately. Setting i back to 0 lets the next row start at the first parameter.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        i = 0;
    }

private:
    sqlite3* db;
    sqlite3_stmt* stmt = nullptr;
    // Number of values bound so far in the current row.
    int i = 0;
};

// std::to_chars ignores the locale, so the separator is a point everywhere: fixed(1.5, 4) gives
// "1.5000". It writes no terminating zero, so the string is built from the end pointer.
std::string fixed(double v, int decimals) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

// placeholders(3) gives "?,?,?". The count has to equal the number of bind calls made for a row.
std::string placeholders(int n) {
    std::string s;
    for (int k = 0; k < n; ++k)
        s += k ? ",?" : "?";
    return s;
}

// Rounding matters because many decimals have no exact binary form: 4.35 * 100.0 comes out just
// below 435, and truncation would store 434.
int64_t hundredths(double v) { return toInt64(v * 100.0); }

// Writes one row per constituent, with the yearly values packed into two space-separated lists. A
// value's place in the list is its only link to a year: with a first year of 1970, the value for
// 2000 is at index 30. Both lists therefore need exactly last - first + 1 entries, the number
// stored beside them.
void writeConstituents(Db& db, int first, int last) {
    Insert ins(db, "insert into constituents values (?,?,?,?,?,?)");
    for (const std::string& name : tideastro::constituentNames()) {
        std::string nodes, args;
        for (int y = first; y <= last; ++y) {
            if (y > first) {
                nodes += ' ';
                args += ' ';
            }
            nodes += fixed(tideastro::yearNodeFactor(name, y), 6);
            args += fixed(tideastro::yearArgument(name, y), 4);
        }
        ins.text(name).real(tideastro::speed(name)).integer(first).integer(last - first + 1).text(nodes).text(args).run();
    }
}

// Writes one row per calendar day, evaluated at 00:00 because julianDate is called with its
// default hours. Three date columns and four pairs of angle and factor fill the eleven parameters.
void writeDailyFactors(Db& db, int first, int last) {
    Insert ins(db, "insert into ukho_daily_tidal_afs values (?,?,?,?,?,?,?,?,?,?,?)");
    // The order has to follow the column pairs of ukho_daily_tidal_afs.
    static const char* const names[] = {"M2", "S2", "K1", "O1"};
    for (int y = first; y <= last; ++y)
        for (int m = 1; m <= 12; ++m) {
            const int n = navgl::daysInMonth(y, m);
            for (int d = 1; d <= n; ++d) {
                const double jd = tideastro::julianDate(y, m, d);
                ins.integer(y).integer(m).integer(d);
                // The angle goes in before the factor, as the _g and _h columns require. If V + u
                // is 110 degrees, the negated angle is stored as 250.
                for (const char* c : names) {
                    double f, u;
                    tideastro::nodal(c, jd, f, u);
                    // The angle decreases with time: g = -(V + u).
                    ins.real(tideastro::reduce360(-(tideastro::equilibriumV(c, jd) + u))).real(f);
                }
                ins.run();
            }
        }
}

// Binds twelve columns of a row that the caller has begun and must still run. A value that is not
// an array converts to an empty one and fails the size test.
void writeMonths(Insert& ins, const QJsonValue& months, const std::string& what) {
    const QJsonArray a = months.toArray();
    if (a.size() != 12)
        throw Failure(what + ": twelve monthly values expected");
    for (const auto& v : a)
        ins.real(v.toDouble());
}

// Spreads a station over up to three tables, so three statements stay prepared side by side. Rows
// in constants and ukho_tidal_coeffs are tied to the station by its id alone.
void writeStations(Db& db, const QJsonArray& stations) {
    Insert st(db, "insert into stations values (" + placeholders(21) + ")");
    Insert cs(db, "insert into constants values (?,?,?,?)");
    Insert uk(db, "insert into ukho_tidal_coeffs values (" + placeholders(14) + ")");
    std::set<std::string> ids;
    for (const auto& sv : stations) {
        const QJsonObject s = sv.toObject();
        const std::string id = s.value("id").toString().toStdString();
        if (id.empty())
            throw Failure("a station without id");
        // Catching a repeat here names the station in the message; the primary key would otherwise
        // stop it with a general SQLite error.
        if (!ids.insert(id).second)
            throw Failure("station " + id + " appears twice");
        // The argument of toString is the fallback for an absent or non-text value: type becomes
        // "TH", units "meters", and further down the time zone "UTC" and the name the id itself.
        const std::string type = s.value("type").toString("TH").toStdString();
        std::string units = s.value("units").toString("meters").toStdString();
        // The same names are listed in unitNames() in the input checker; a new unit has to be
        // added in both places.
        static const std::set<std::string> knownUnits = {"feet", "ft", "meters", "m", "knots", "kt", "knots^2", "kt^2"};
        if (!knownUnits.count(units))
            throw Failure("station " + id + ": unknown units " + units);
        // The 21 values follow the columns of stations, with longitude ahead of latitude. Optional
        // fields go through the OrNull calls, so an absent offset is stored as NULL and stays
        // distinct from a real 0.
        st.text(id)
            .text(s.value("name").toString(QString::fromStdString(id)).toStdString())
            .real(s.value("longitude").toDouble())
            .real(s.value("latitude").toDouble())
            .realOrNull(s.value("datum"))
            .text(s.value("timezone").toString("UTC").toStdString())
            .text(units)
            .text(type)
            .intOrNull(s.value("zoneOffset"))
            .textOrNull(s.value("referenceStationId"))
            .intOrNull(s.value("minTimeAdd"))
            .realOrNull(s.value("minLevelAdd"))
            .realOrNull(s.value("minLevelMultiply"))
            .intOrNull(s.value("maxTimeAdd"))
            .realOrNull(s.value("maxLevelAdd"))
            .realOrNull(s.value("maxLevelMultiply"))
            .intOrNull(s.value("floodBeginsOffset"))
            .intOrNull(s.value("ebbBeginsOffset"))
            .realOrNull(s.value("ebbDir"))
            .realOrNull(s.value("floodDir"))
            .text(s.value("countryCode").toString("").toStdString())
            .run();
        for (const auto& cv : s.value("constituents").toArray()) {
            const QJsonObject c = cv.toObject();
            const std::string name = c.value("name").toString().toStdString();
            if (!tideastro::isKnown(name))
                throw Failure("station " + id + ": unknown constituent " + name);
            cs.text(id).text(name).real(c.value("amplitude").toDouble()).real(c.value("phase").toDouble()).run();
        }
        if (s.contains("ukho")) {
            const QJsonObject u = s.value("ukho").toObject();
            uk.text(id);
            // The keys are in column order. With the id before them and levelcorr_refid after,
            // they fill the 14 parameters.
            for (const char* k : {"m2_g", "m2_h", "s2_g", "s2_h", "k1_g", "k1_h", "o1_g", "o1_h", "f4_g",
                                  "f4_h", "f6_g", "f6_h"})
                uk.real(u.value(k).toDouble());
            uk.intOrNull(u.value("levelcorr_refid")).run();
        }
    }
}

// Each table has its own block, so its statement is finalized before the next begins. An absent
// JSON table converts to an empty array: the SQL table still exists but gets no rows.
void writeUkTables(Db& db, const QJsonObject& root) {
    {
        Insert ins(db, "insert into ukho_level_scs values (" + placeholders(13) + ")");
        for (const auto& v : root.value("ukho_level_scs").toArray()) {
            const QJsonObject o = v.toObject();
            ins.integer(toInt64(o.value("levelcorr_refid").toDouble()));
            writeMonths(ins, o.value("months"), "ukho_level_scs");
            ins.run();
        }
    }
    {
        Insert ins(db, "insert into ukho_fortnightly_variations values (?,?)");
        for (const auto& v : root.value("ukho_fortnightly_variations").toArray()) {
            const QJsonObject o = v.toObject();
            ins.text(o.value("stationId").toString().toStdString()).real(o.value("ML").toDouble()).run();
        }
    }
    {
        Insert ins(db, "insert into ukho_seasonal_constants values (" + placeholders(14) + ")");
        for (const auto& v : root.value("ukho_seasonal_constants").toArray()) {
            const QJsonObject o = v.toObject();
            ins.text(o.value("stationId").toString().toStdString()).text(o.value("value_name").toString().toStdString());
            writeMonths(ins, o.value("months"), "ukho_seasonal_constants");
            ins.run();
        }
    }
    {
        Insert ins(db, "insert into standard_port_refs_mean_ranges values (?,?,?)");
        for (const auto& v : root.value("standard_port_refs_mean_ranges").toArray()) {
            const QJsonObject o = v.toObject();
            ins.text(o.value("stationId").toString().toStdString())
                .integer(hundredths(o.value("mean_spring_range").toDouble()))
                .integer(hundredths(o.value("mean_neap_range").toDouble()))
                .run();
        }
    }
    {
        // Two leading columns and thirteen hours of three columns give 41, the number passed to
        // placeholders below. The loops for the column list and the create statement must produce
        // the same names.
        std::string cols = "stationId, reference_port";
        for (const char* h : hourNames)
            cols += std::string(", ") + h + "_bearing, " + h + "_mean_spring_rate, " + h + "_mean_neap_rate";
        std::string create = "create table ukho_streams_hourly_hw (stationId text, reference_port text";
        for (const char* h : hourNames)
            create += std::string(", ") + h + "_bearing integer, " + h + "_mean_spring_rate integer, " + h +
                      "_mean_neap_rate integer";
        // The table has to exist before the insert is prepared, because SQLite resolves table and
        // column names at that point.
        db.exec(create + ")");
        Insert ins(db, "insert into ukho_streams_hourly_hw (" + cols + ") values (" + placeholders(41) + ")");
        for (const auto& v : root.value("ukho_streams_hourly_hw").toArray()) {
            const QJsonObject o = v.toObject();
            const QJsonArray hours = o.value("hours").toArray();
            // This test and the one for triples keep the positions aligned; a short array would
            // otherwise put later values under the wrong hour.
            if (hours.size() != 13)
                throw Failure("ukho_streams_hourly_hw: thirteen hours expected");
            ins.text(o.value("stationId").toString().toStdString()).text(o.value("reference_port").toString().toStdString());
            for (const auto& hv : hours) {
                const QJsonArray triple = hv.toArray();
                if (triple.size() != 3)
                    throw Failure("ukho_streams_hourly_hw: bearing, spring and neap rate expected");
                // Bearings are scaled like the rates, so 90.5 is stored as 9050. A missing reading
                // becomes NULL without disturbing its neighbours.
                for (const auto& x : triple)
                    if (x.isDouble())
                        ins.integer(hundredths(x.toDouble()));
                    else
                        ins.null();
            }
            ins.run();
        }
    }
    {
        // The event value alone is stored in hundredths; the id, time and type are rounded to
        // whole numbers as they are.
        Insert ins(db, "insert into full_tide_predictions values (?,?,?,?)");
        for (const auto& v : root.value("full_tide_predictions").toArray()) {
            const QJsonObject o = v.toObject();
            ins.integer(toInt64(o.value("int_stationid").toDouble()))
                .integer(toInt64(o.value("event_time").toDouble()))
                .integer(hundredths(o.value("event_value").toDouble()))
                .integer(toInt64(o.value("event_type").toDouble()))
                .run();
        }
    }
}

} // namespace

// Nothing is created on disk until the JSON parses, the years are accepted and checkInput returns
// an empty string.
QString buildDatabase(const QByteArray& json, const QString& outPath) {
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &perr);
    if (doc.isNull() || !doc.isObject())
        return QStringLiteral("invalid JSON: ") + perr.errorString();
    const QJsonObject root = doc.object();
    // This range applies when the input has no "years" entry.
    int first = 1970, last = 2100;
    if (root.contains("years")) {
        // toInt() gives 0 for text or a fractional number, so such entries fail the range tests.
        // The size is tested first so that both elements exist when they are read. A single year,
        // such as [2024, 2024], is allowed.
        const QJsonArray y = root.value("years").toArray();
        if (y.size() != 2 || y[0].toInt() < 1 || y[1].toInt() < y[0].toInt() || y[1].toInt() > 3999)
            return QStringLiteral("years: [first, last] expected");
        first = y[0].toInt();
        last = y[1].toInt();
    }
    const QString faults = checkInput(root);
    if (!faults.isEmpty())
        return faults;
    const QString tmp = outPath + QStringLiteral(".tmp");
    // A file left by an interrupted run could already contain the tables, and "create table" would
    // then fail.
    QFile::remove(tmp);
    try {
        {
            // The inner block closes the database before the rename below. On an exception,
            // unwinding closes it before the handler removes the file.
            Db db(QFile::encodeName(tmp).toStdString());
            // One transaction around everything spares SQLite a commit to disk for each inserted
            // row.
            db.exec("begin");
            db.exec(schema);
            writeConstituents(db, first, last);
            // Anything but an explicit false writes the daily rows; with false the table is
            // created but stays empty.
            if (root.value("daily_factors").toBool(true))
                writeDailyFactors(db, first, last);
            writeStations(db, root.value("stations").toArray());
            writeUkTables(db, root);
            db.exec("commit");
        }
    } catch (const std::exception& e) {
        QFile::remove(tmp);
        return QString::fromStdString(e.what());
    }
    // rename() replaces an existing database in one step.
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(outPath).constData()) != 0) {
        QFile::remove(tmp);
        return QStringLiteral("cannot write ") + outPath;
    }
    return QString();
}

} // namespace tidedbbuild
