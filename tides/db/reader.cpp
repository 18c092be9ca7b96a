/*
 * Reads stations, constituents, constants and prediction tables from a read-only SQLite database
 * into plain row objects. Each table query takes its compiled statement from a per-slot cache,
 * binds the parameters, steps through the rows and copies the columns by position. Constituents
 * are also kept in memory and dropped when the database's data version changes. beginReads and
 * endReads bracket several queries in one transaction and can be nested. A process-wide reader is
 * opened on first request from a stored path.
 */
#include "tides/db/reader.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

namespace tidedb {

namespace {

// Indexed by Slot, so the order must match that enum. The readers take columns by number: adding,
// removing or moving a selected column means renumbering the code that reads it.
const char* const statementTexts[] = {
    // station
    "select  \n\tstationName,\n\tlongitude,\n\tlatitude,\n\tdatum,\n\tlocalTimeZone,\n\tamplitudeUnits,"
    "\n\tstationType,\n\tzoneOffset,\n\treferenceStationId,\n        minTimeAdd,\n        minLevelAdd,"
    "\n        minLevelMultiply,\n        maxTimeAdd,\n        maxLevelAdd,\n        maxLevelMultiply,"
    "\n        floodBeginsOffset,\n        ebbBeginsOffset,\n\tebbDir,\n\tfloodDir,\n\tcountryCode "
    "\n\tfrom stations\t\twhere stationId=?",
    // constituent
    "select  \n\tspeed,\n\tstart_year,\n\tnumber_of_years,\n\tnode_factors,\n\tequilibriums\n\tfrom "
    "constituents\t\twhere name=?",
    // constants
    "select  \n\tconstituent_name,\n\tamplitude,\n\tepoch\n\tfrom constants\t\twhere stationId=?",
    // UK coefficients
    "select  \n\t\tm2_g,\n\t\tm2_h,\n\t\ts2_g,\n\t\ts2_h,\n\t\tk1_g,\n\t\tk1_h,\n\t\to1_g,\n\t\to1_h,"
    "\n\t\tf4_g,\n\t\tf4_h,\n\t\tf6_g,\n\t\tf6_h,\n\t\tlevelcorr_refid\n\n\tfrom ukho_tidal_coeffs\t\twhere "
    "stationId=?",
    // level corrections
    "select  \n\t\tjanuary,\n\t\tfebruary,\n\t\tmarch,\n\t\tapril,\n\t\tmay,\n\t\tjune,\n\t\tjuly,"
    "\n\t\taugust,\n\t\tseptember,\n\t\toctober,\n\t\tnovember,\n\t\tdecember\n\tfrom ukho_level_scs\t\twhere "
    "levelcorr_refid=?",
    // daily tidal factors
    "select  \n\t\t\tM2_g,\n\t\t\tM2_h,\n\t\t\tS2_g,\n\t\t\tS2_h,\n\t\t\tK1_g,\n\t\t\tK1_h,\n\t\t\tO1_g,"
    "\n\t\t\tO1_h\n\tfrom ukho_daily_tidal_afs\t\twhere year=? and month=? and day=?",
    // fortnightly mean level
    "select  \n\tML\n\tfrom ukho_fortnightly_variations\t\twhere stationId=?",
    // seasonal constants
    "select  \n\t\tjanuary,\n\t\tfebruary,\n\t\tmarch,\n\t\tapril,\n\t\tmay,\n\t\tjune,\n\t\tjuly,"
    "\n\t\taugust,\n\t\tseptember,\n\t\toctober,\n\t\tnovember,\n\t\tdecember\n\tfrom "
    "ukho_seasonal_constants\t\twhere stationId=? AND value_name=?",
    // tidal streams
    "select  \nstationId, reference_port, minus_6_bearing, minus_6_mean_spring_rate, minus_6_mean_neap_rate, "
    "minus_5_bearing, minus_5_mean_spring_rate, minus_5_mean_neap_rate, minus_4_bearing, "
    "minus_4_mean_spring_rate, minus_4_mean_neap_rate, minus_3_bearing, minus_3_mean_spring_rate, "
    "minus_3_mean_neap_rate, minus_2_bearing, minus_2_mean_spring_rate, minus_2_mean_neap_rate, "
    "minus_1_bearing, minus_1_mean_spring_rate, minus_1_mean_neap_rate, zero_bearing, "
    "zero_mean_spring_rate, zero_mean_neap_rate, plus_1_bearing, plus_1_mean_spring_rate, "
    "plus_1_mean_neap_rate, plus_2_bearing, plus_2_mean_spring_rate, plus_2_mean_neap_rate, "
    "plus_3_bearing, plus_3_mean_spring_rate, plus_3_mean_neap_rate, plus_4_bearing, "
    "plus_4_mean_spring_rate, plus_4_mean_neap_rate, plus_5_bearing, plus_5_mean_spring_rate, "
    "plus_5_mean_neap_rate, plus_6_bearing, plus_6_mean_spring_rate, plus_6_mean_neap_rate\n\tfrom "
    "ukho_streams_hourly_hw\t\twhere stationId=?",
    // mean ranges
    "select  \n\tmean_spring_range,\n\tmean_neap_range\n\tfrom standard_port_refs_mean_ranges\t\twhere "
    "stationId=?",
    // full predictions
    "select  \n\t\tevent_time ,\n\t\tevent_value ,\n\t\tevent_type \n\tfrom full_tide_predictions\t\twhere "
    "int_stationid=? and event_time>=? and event_time<=? order by event_time",
};
// Catches a missing or extra text, but not two texts in the wrong order.
static_assert(sizeof statementTexts / sizeof statementTexts[0] == 11, "one statement per slot");

// For calls whose one good result is SQLITE_OK. Stepping has two normal results and goes through
// step instead.
void check(int rc) {
    if (rc != SQLITE_OK)
        throw SqliteError(rc);
}

void bindText(sqlite3_stmt* s, int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away before the statement
    // is stepped.
    check(sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
}
void bindInt(sqlite3_stmt* s, int i, int64_t v) { check(sqlite3_bind_int64(s, i, v)); }

// Steps once: true for a row, false when done; throws otherwise.
bool step(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE || rc == SQLITE_OK)
        return false;
    throw SqliteError(rc);
}

// Ask this before reading the column: the read functions turn NULL into 0 or an empty string, and
// a conversion can disturb the reported type.
bool isNull(sqlite3_stmt* s, int c) { return sqlite3_column_type(s, c) == SQLITE_NULL; }

std::string text(sqlite3_stmt* s, int c) {
    // The text is fetched before its length because fetching may convert the column, and the
    // length must be that of the converted text. NULL comes back as an empty string; use optional
    // where the difference matters.
    const unsigned char* p = sqlite3_column_text(s, c);
    const int n = sqlite3_column_bytes(s, c);
    return p ? std::string(reinterpret_cast<const char*>(p), std::size_t(n)) : std::string();
}

// A null pointer stands for SQL NULL, which keeps a missing offset apart from an offset of 0.
template <class T>
std::shared_ptr<T> optional(sqlite3_stmt* s, int c, T (*read)(sqlite3_stmt*, int)) {
    if (isNull(s, c))
        return nullptr;
    return std::make_shared<T>(read(s, c));
}
int64_t readInt(sqlite3_stmt* s, int c) { return sqlite3_column_int64(s, c); }
double readDouble(sqlite3_stmt* s, int c) { return sqlite3_column_double(s, c); }
std::string readText(sqlite3_stmt* s, int c) { return text(s, c); }
float readFloat(sqlite3_stmt* s, int c) { return float(sqlite3_column_double(s, c)); }

// Expects the twelve months as columns 0 to 11, January first. A NULL month reads as 0.0.
MonthlyValues months(sqlite3_stmt* s) {
    MonthlyValues m{};
    for (int i = 0; i < 12; ++i)
        m[std::size_t(i)] = sqlite3_column_double(s, i);
    return m;
}

// One element as std::stof reads it: leading white space skipped, trailing
// characters ignored; independent of the C locale.
float toFloat(const char* b, const char* e) {
    while (b != e && (*b == ' ' || (*b >= '\t' && *b <= '\r')))
        ++b;
    // std::from_chars does not accept a leading plus sign, which std::stof does, so it is skipped
    // here.
    if (b != e && *b == '+')
        ++b;
    float v = 0.0f;
    auto r = std::from_chars(b, e, v);
    // Nothing numeric at the start of the piece, which includes an empty piece. By contrast "
    // 1.5x" gives 1.5, since parsing stops at the x.
    if (r.ec == std::errc::invalid_argument || r.ptr == b)
        throw std::invalid_argument("invalid stof argument");
    if (r.ec == std::errc::result_out_of_range)
        throw std::out_of_range("stof argument out of range");
    return v;
}

} // namespace

SqliteError::SqliteError(int code)
    : _code(code), _text("SQLite error " + std::to_string(code) + ": " + sqlite3_errstr(code)) {}

std::vector<float> splitOnSpaces(const std::string& textValue) {
    // Pieces as a stream split on ' ' gives them: one space at the very end
    // closes the last piece and adds none.
    std::vector<float> out;
    // An empty text means no numbers; without this return the loop would try to parse an empty
    // piece and throw.
    if (textValue.empty())
        return out;
    const char* p = textValue.data();
    const char* const end = p + textValue.size();
    std::size_t spaces = 0;
    // Counting the spaces first gives an upper bound on the number of pieces, so the vector is
    // allocated once.
    for (const char* q = p; q != end; ++q)
        spaces += *q == ' ';
    out.reserve(spaces + 1);
    for (;;) {
        const void* found = std::memchr(p, ' ', std::size_t(end - p));
        const char* q = found ? static_cast<const char*>(found) : end;
        out.push_back(toFloat(p, q));
        // "1 2 " gives two numbers because the space is the last character. Two spaces in a row,
        // or one at the start, leave an empty piece, which toFloat rejects with invalid_argument.
        if (q == end || q + 1 == end)
            break;
        p = q + 1;
    }
    return out;
}

TideDbReader::~TideDbReader() = default;

TideDbReaderSqlite::TideDbReaderSqlite(const std::string& path) : _path(path) {
    // Opened read-only, so a missing file is an error and is not created.
    const int rc = sqlite3_open_v2(_path.c_str(), &_db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and the destructor does not run
        // for an object whose constructor throws, so the handle is closed here.
        sqlite3_close(_db);
        _db = nullptr;
        throw SqliteError(rc);
    }
}

TideDbReaderSqlite::~TideDbReaderSqlite() {
    // Statements go before the connection, since sqlite3_close refuses to close while any are
    // left. Finalizing an unused, null slot does nothing.
    for (int i = slotCount - 1; i >= 0; --i)
        sqlite3_finalize(statementCache[std::size_t(i)]);
    sqlite3_close(_db);
}

// Only the outermost call opens a transaction and looks for changed data; nested calls just raise
// the depth. Pair each successful call with one endReads.
void TideDbReaderSqlite::beginReads() {
    if (_readDepth == 0) {
        check(sqlite3_exec(_db, "begin", nullptr, nullptr, nullptr));
        try {
            forgetChangedData();
        } catch (...) {
            // The depth is still 0 at this point, so the transaction is ended here: a caller whose
            // beginReads threw must not call endReads.
            sqlite3_exec(_db, "rollback", nullptr, nullptr, nullptr);
            throw;
        }
    }
    ++_readDepth;
}

// Empties the constituent cache when the database has changed. SQLite's data_version takes a new
// value after another connection commits a change, so comparing it with the last one seen is
// enough and no table has to be read.
void TideDbReaderSqlite::forgetChangedData() {
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(_db, "pragma data_version", -1, &s, nullptr));
    int64_t version = -1;
    try {
        if (step(s))
            version = sqlite3_column_int64(s, 0);
    } catch (...) {
        sqlite3_finalize(s);
        throw;
    }
    sqlite3_finalize(s);
    // A version of -1 means that none was read; the cache is then dropped as a precaution, even if
    // the previous version was also -1.
    if (version != _dataVersion || version < 0)
        _constituents.clear();
    _dataVersion = version;
}

void TideDbReaderSqlite::endReads() noexcept {
    // A call without a matching beginReads is ignored, and a nested one only lowers the depth. The
    // work below is done when the depth reaches 0.
    if (_readDepth == 0 || --_readDepth > 0)
        return;
    // No statement may hold the transaction open; a failed query may have
    // ended it already.
    for (sqlite3_stmt* s : statementCache)
        if (s)
            sqlite3_reset(s);
    // Autocommit is on when no transaction is open, and a commit would then fail. If the commit
    // itself fails, the rollback ends the transaction, so that the next beginReads can open one.
    if (!sqlite3_get_autocommit(_db) && sqlite3_exec(_db, "commit", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(_db, "rollback", nullptr, nullptr, nullptr);
}

// Compiles the statement of a slot at its first use and hands out the same one afterwards. Two
// queries on the same slot therefore cannot be interleaved; queries on different slots can.
sqlite3_stmt* TideDbReaderSqlite::prepared(Slot slot) {
    sqlite3_stmt*& s = statementCache[slot];
    if (!s) {
        sqlite3_stmt* fresh = nullptr;
        const int rc = sqlite3_prepare_v2(_db, statementTexts[slot], -1, &fresh, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(fresh);
            throw SqliteError(rc);
        }
        // Stored only after it compiled, so a failed slot stays empty and is tried again at the
        // next call.
        s = fresh;
    }
    // The statement may still stand on a row from its last use, and SQLite refuses to bind
    // parameters in that state. Reset keeps the old bindings, so callers bind every parameter
    // anew.
    check(sqlite3_reset(s));
    return s;
}

namespace {

// Bounds of real tide data, with a wide margin: amplitudes reach about 8 m
// (26 ft) at the Bay of Fundy and currents some 16 knots; phases and
// equilibrium arguments are angles of 0 to 360 degrees; constituent speeds
// run from 0 (Z0) to some 350 degrees an hour (the highest shallow-water
// terms); node factors stay near 1.
double amplitudeLimit(const std::string& units) {
    if (units == "meters" || units == "m") return 30.0;
    if (units == "feet" || units == "ft") return 100.0;
    if (units == "knots" || units == "kt") return 30.0;
    if (units == "knots^2" || units == "kt^2") return 900.0;
    return 100.0;
}
// One full turn is allowed on either side of 0 to 360, so angles that were not normalized still
// pass.
constexpr double kAngleMin = -360.0, kAngleMax = 720.0;
constexpr double kSpeedMax = 400.0;     // degrees per hour
constexpr double kNodeFactorMax = 10.0;

std::string number(double v) {
    // "%g" as the C locale writes it, whatever the process locale is.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[32];
    // to_chars writes no terminating zero; the returned pointer marks the end. Six significant
    // digits with sign and exponent fit well within 32 characters.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

} // namespace

// Returns null when the station is not in the table. Columns that may be missing become null
// pointers, while NULL in the plain fields reads as 0 or an empty string.
std::shared_ptr<StationRow> TideDbReaderSqlite::station(const std::string& stationId) {
    sqlite3_stmt* s = prepared(stationSlot);
    bindText(s, 1, stationId);
    std::shared_ptr<StationRow> row;
    if (step(s)) {
        row = std::make_shared<StationRow>();
        row->stationId = stationId;
        row->stationName = text(s, 0);
        row->longitude = sqlite3_column_double(s, 1);
        row->latitude = sqlite3_column_double(s, 2);
        row->datum = optional<float>(s, 3, readFloat);
        row->localTimeZone = text(s, 4);
        // Drops the colon that may precede a zone name: ":Europe/London" becomes "Europe/London".
        // A lone ":" is left as it is.
        if (row->localTimeZone.size() > 1 && row->localTimeZone[0] == ':')
            row->localTimeZone.erase(0, 1);
        row->amplitudeUnits = text(s, 5);
        row->stationType = text(s, 6);
        row->zoneOffset = optional<int64_t>(s, 7, readInt);
        row->referenceStationId = optional<std::string>(s, 8, readText);
        row->minTimeAdd = optional<int64_t>(s, 9, readInt);
        row->minLevelAdd = optional<double>(s, 10, readDouble);
        row->minLevelMultiply = optional<double>(s, 11, readDouble);
        row->maxTimeAdd = optional<int64_t>(s, 12, readInt);
        row->maxLevelAdd = optional<double>(s, 13, readDouble);
        row->maxLevelMultiply = optional<double>(s, 14, readDouble);
        row->floodBeginsOffset = optional<int64_t>(s, 15, readInt);
        row->ebbBeginsOffset = optional<int64_t>(s, 16, readInt);
        row->ebbDir = optional<double>(s, 17, readDouble);
        row->floodDir = optional<double>(s, 18, readDouble);
        row->countryCode = text(s, 19);
    }
    // Reset comes before the checks below, so that their exceptions leave no statement standing on
    // a row.
    check(sqlite3_reset(s));
    if (row) {
        // A missing datum is accepted; one that is present must be finite.
        if (row->datum && !std::isfinite(*row->datum))
            throw std::runtime_error("station " + stationId + ": the datum is not a finite number");
        if (row->referenceStationId && *row->referenceStationId == stationId)
            throw std::runtime_error("station " + stationId + " names itself as its reference station");
    }
    return row;
}

// Looks in the memory cache first, then in the table, and returns null for an unknown name.
// Unknown names are not remembered, so asking again runs the query again.
std::shared_ptr<ConstituentInfo> TideDbReaderSqlite::constituent(const std::string& name) {
    // Within a read transaction the version was looked at when it began.
    if (_readDepth == 0)
        forgetChangedData();
    auto known = _constituents.find(name);
    // The caller gets its own copy and can change it without touching the cached one.
    if (known != _constituents.end())
        return std::make_shared<ConstituentInfo>(*known->second);
    sqlite3_stmt* s = prepared(constituentSlot);
    bindText(s, 1, name);
    std::shared_ptr<ConstituentInfo> c;
    if (step(s)) {
        c = std::make_shared<ConstituentInfo>();
        c->name = name;
        c->speed = float(sqlite3_column_double(s, 0));
        c->startYear = sqlite3_column_int(s, 1);
        c->numberOfYears = sqlite3_column_int(s, 2);
        // Follows the column being parsed, so that the handlers below can name the damaged one.
        const char* column = "node_factors";
        try {
            c->nodeFactors = splitOnSpaces(text(s, 3));
            column = "equilibriums";
            c->equilibriums = splitOnSpaces(text(s, 4));
        } catch (const std::invalid_argument&) {
            // The exceptions thrown from here on bypass the reset at the end, so each path resets
            // the statement itself.
            sqlite3_reset(s);
            throw std::invalid_argument("constituent " + name + ": damaged number in column " + column);
        } catch (const std::out_of_range&) {
            sqlite3_reset(s);
            throw std::out_of_range("constituent " + name + ": number out of range in column " + column);
        }
        const double speed = sqlite3_column_double(s, 0);
        // isfinite is needed beside the range: NaN compares false with both bounds and would pass.
        // The test uses the column's double, not the value narrowed to float.
        if (!std::isfinite(speed) || speed < 0.0 || speed > kSpeedMax) {
            sqlite3_reset(s);
            throw std::out_of_range("constituent " + name + ": speed " + number(speed) +
                                    " is outside 0 .. 400 degrees an hour");
        }
        for (float f : c->nodeFactors) {
            if (!std::isfinite(f) || f < 0.0f || f > kNodeFactorMax) {
                sqlite3_reset(s);
                throw std::out_of_range("constituent " + name + ": node factor " + number(f) +
                                        " is outside 0 .. 10");
            }
        }
        for (float e : c->equilibriums) {
            if (!std::isfinite(e) || e < kAngleMin || e > kAngleMax) {
                sqlite3_reset(s);
                throw std::out_of_range("constituent " + name + ": equilibrium argument " + number(e) +
                                        " is outside -360 .. 720 degrees");
            }
        }
    }
    check(sqlite3_reset(s));
    // Reached after the checks have passed, so a damaged row does not enter the cache and is
    // reported again at the next request. The cache holds a separate copy from the one returned.
    if (c)
        _constituents.emplace(name, std::make_shared<const ConstituentInfo>(*c));
    return c;
}

// Returns null, not an empty list, for a station without constants. Duplicates are caught while
// reading; the ranges are checked afterwards, because the amplitude limit depends on the station's
// units.
std::shared_ptr<std::vector<StationConstituent>> TideDbReaderSqlite::constants(const std::string& stationId) {
    sqlite3_stmt* s = prepared(constantsSlot);
    bindText(s, 1, stationId);
    std::shared_ptr<std::vector<StationConstituent>> out;
    // A constituent given twice has no meaning, and a damaged table that
    // repeats rows by the thousand would make every report crawl.
    std::unordered_set<std::string> names;
    while (step(s)) {
        if (!out)
            out = std::make_shared<std::vector<StationConstituent>>();
        out->push_back({text(s, 0), float(sqlite3_column_double(s, 1)), float(sqlite3_column_double(s, 2))});
        // insert reports false in its second member when the name was already there, so the second
        // occurrence stops the reading at once.
        if (!names.insert(out->back().name).second) {
            sqlite3_reset(s);
            throw std::runtime_error("station " + stationId + ": constituent " + out->back().name +
                                     " appears more than once in table constants");
        }
    }
    check(sqlite3_reset(s));
    if (out) {
        // Runs a query on another slot, after this one was reset. It also applies the checks of
        // station, so a damaged station row makes this method throw too. A missing row leaves the
        // units empty and the limit at 100.
        const auto row = station(stationId);
        const std::string units = row ? row->amplitudeUnits : std::string();
        const double limit = amplitudeLimit(units);
        for (const StationConstituent& c : *out) {
            // Checked against the station's own units: an amplitude of 50 passes in feet (limit
            // 100) and is refused in meters (limit 30).
            if (!std::isfinite(c.amplitude) || c.amplitude < 0.0f || c.amplitude > limit)
                throw std::out_of_range("station " + stationId + ": constituent " + c.name + " amplitude " +
                                        number(c.amplitude) + " is outside 0 .. " + number(limit) + " " +
                                        (units.empty() ? std::string("(units unknown)") : units));
            if (!std::isfinite(c.epoch) || c.epoch < kAngleMin || c.epoch > kAngleMax)
                throw std::out_of_range("station " + stationId + ": constituent " + c.name + " phase " +
                                        number(c.epoch) + " is outside -360 .. 720 degrees");
        }
    }
    return out;
}

// Combines the coefficient row with the datum of the station passed in, which becomes the mean
// level, or 0 when the datum is null. Returns null when the station has no coefficients.
std::shared_ptr<UkhoStationRow> TideDbReaderSqlite::ukhoCoefficients(const StationRow& station) {
    sqlite3_stmt* s = prepared(ukhoSlot);
    bindText(s, 1, station.stationId);
    std::shared_ptr<UkhoStationRow> row;
    std::shared_ptr<int64_t> refid;
    if (step(s)) {
        row = std::make_shared<UkhoStationRow>();
        row->meanLevel = station.datum ? double(*station.datum) : 0.0;
        // The pointers stand in the order of the first twelve selected columns; a change in one
        // needs the same change in the other.
        double* fields[] = {&row->m2_g, &row->m2_h, &row->s2_g, &row->s2_h, &row->k1_g, &row->k1_h,
                            &row->o1_g, &row->o1_h, &row->f4_g, &row->f4_h, &row->f6_g, &row->f6_h};
        for (int i = 0; i < 12; ++i)
            *fields[i] = sqlite3_column_double(s, i);
        refid = optional<int64_t>(s, 12, readInt);
    }
    check(sqlite3_reset(s));
    // Looked up after the reset, since the reference number has already been copied out. Without a
    // reference, or without a matching row, the corrections stay null.
    if (row && refid)
        row->levelCorrections = levelCorrections(*refid);
    return row;
}

std::shared_ptr<MonthlyValues> TideDbReaderSqlite::levelCorrections(int64_t levelcorrRefid) {
    sqlite3_stmt* s = prepared(levelCorrectionsSlot);
    bindInt(s, 1, levelcorrRefid);
    std::shared_ptr<MonthlyValues> m;
    if (step(s))
        m = std::make_shared<MonthlyValues>(months(s));
    check(sqlite3_reset(s));
    return m;
}

// Returns the factors of one calendar day, or null when the table does not have that day.
std::shared_ptr<DailyConstant> TideDbReaderSqlite::dailyTidalFactors(int32_t year, int32_t month, int32_t day) {
    sqlite3_stmt* s = prepared(dailySlot);
    bindInt(s, 1, year);
    bindInt(s, 2, month);
    bindInt(s, 3, day);
    std::shared_ptr<DailyConstant> d;
    if (step(s)) {
        d = std::make_shared<DailyConstant>();
        // Same order as the selected columns, a _g before its _h.
        double* fields[] = {&d->M2_g, &d->M2_h, &d->S2_g, &d->S2_h, &d->K1_g, &d->K1_h, &d->O1_g, &d->O1_h};
        for (int i = 0; i < 8; ++i)
            *fields[i] = sqlite3_column_double(s, i);
    }
    check(sqlite3_reset(s));
    return d;
}

// NaN stands for a station without a row, so test with std::isnan: NaN compares unequal even to
// itself. A row whose ML is NULL gives 0.0.
double TideDbReaderSqlite::fortnightlyMeanLevel(const std::string& stationId) {
    sqlite3_stmt* s = prepared(fortnightlySlot);
    bindText(s, 1, stationId);
    if (step(s))
        return sqlite3_column_double(s, 0);
    return std::numeric_limits<double>::quiet_NaN();
}

// A station has one row of twelve months for each value name, so both parameters are needed to
// pick one. Returns null when there is no such row.
std::shared_ptr<MonthlyValues> TideDbReaderSqlite::seasonalConstants(const std::string& stationId,
                                                                     const std::string& valueName) {
    sqlite3_stmt* s = prepared(seasonalSlot);
    bindText(s, 1, stationId);
    bindText(s, 2, valueName);
    std::shared_ptr<MonthlyValues> m;
    if (step(s))
        m = std::make_shared<MonthlyValues>(months(s));
    check(sqlite3_reset(s));
    return m;
}

std::shared_ptr<std::vector<TidalStreamStationPred>> TideDbReaderSqlite::tidalStreams(const std::string& stationId) {
    sqlite3_stmt* s = prepared(streamsSlot);
    bindText(s, 1, stationId);
    std::shared_ptr<std::vector<TidalStreamStationPred>> out;
    while (step(s)) {
        if (!out)
            out = std::make_shared<std::vector<TidalStreamStationPred>>();
        TidalStreamStationPred p;
        p.stationId = text(s, 0);
        p.reference_port = text(s, 1);
        // The columns hold whole hundredths: 235 becomes 2.35. NULL becomes NaN, which keeps a
        // missing rate apart from slack water at 0.
        auto hundredths = [&](int c) {
            return isNull(s, c) ? std::numeric_limits<double>::quiet_NaN()
                                : double(sqlite3_column_int64(s, c)) / 100.0;
        };
        for (int h = 0; h < 13; ++h) {
            // Two leading columns, then bearing, spring rate and neap rate for each hour from -6
            // to +6. Index 6 is hour zero and starts at column 20, zero_bearing.
            const int c = 2 + 3 * h;
            p.hours[std::size_t(h)] = {hundredths(c), hundredths(c + 1), hundredths(c + 2)};
        }
        out->push_back(p);
    }
    check(sqlite3_reset(s));
    return out;
}

std::shared_ptr<StandardPortRefRange> TideDbReaderSqlite::meanRanges(const std::string& stationId) {
    sqlite3_stmt* s = prepared(rangesSlot);
    bindText(s, 1, stationId);
    std::shared_ptr<StandardPortRefRange> r;
    if (step(s)) {
        r = std::make_shared<StandardPortRefRange>();
        // Stored in hundredths as well, but NULL reads as 0 here and not as NaN.
        r->meanSpringRange = double(sqlite3_column_int64(s, 0)) / 100.0;
        r->meanNeapRange = double(sqlite3_column_int64(s, 1)) / 100.0;
    }
    check(sqlite3_reset(s));
    return r;
}

// Appends to out without clearing it, in order of time. Both time limits are included, so two
// adjoining windows that share a limit would return an event at that instant twice. If a step
// fails, the events read before it stay in out.
void TideDbReaderSqlite::fullPredictions(int64_t stationNumber, int64_t firstTime, int64_t lastTime,
                                         std::vector<PredictionEvent>& out) {
    sqlite3_stmt* s = prepared(fullPredictionsSlot);
    bindInt(s, 1, stationNumber);
    bindInt(s, 2, firstTime);
    bindInt(s, 3, lastTime);
    while (step(s)) {
        PredictionEvent e;
        e.time = sqlite3_column_int64(s, 0);
        e.value = double(sqlite3_column_int64(s, 1)) / 100.0;
        // The flag is turned round: a stored 0 becomes kind 1, and any other value becomes 0.
        e.kind = sqlite3_column_int64(s, 2) == 0 ? 1 : 0;
        out.push_back(e);
    }
    check(sqlite3_reset(s));
}

namespace {
// A static inside a function is built at its first use, so code that runs during the start-up of
// other source files can already call this.
std::string& storedPath() {
    static std::string path;
    return path;
}
std::shared_ptr<TideDbReader>& storedReader() {
    static std::shared_ptr<TideDbReader> reader;
    return reader;
}
} // namespace

// Affects the next opening only. A reader that is already open keeps its database until
// resetSharedTideDbReader is called.
void setSharedTideDbPath(const std::string& path) { storedPath() = path; }

std::shared_ptr<TideDbReader> sharedTideDbReader() {
    std::shared_ptr<TideDbReader>& r = storedReader();
    if (!r) {
        try {
            r = std::make_shared<TideDbReaderSqlite>(std::string(storedPath()));
        } catch (const SqliteError&) {
            // Nothing was stored, so the next call tries to open the database again, for example
            // after the path has been set. Callers must be ready for a null result.
            return nullptr;
        }
    }
    return r;
}

// Gives up the shared hold only. Callers that still own the pointer keep the old connection open
// until they release it, while the next request opens a new one.
void resetSharedTideDbReader() { storedReader().reset(); }

} // namespace tidedb
