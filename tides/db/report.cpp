/*
 * Builds tide and tidal-stream reports from the rows a TideDbReader supplies. A report runs inside
 * one read transaction, is routed by station type to the harmonic engine, the UK simplified method
 * or the stream tables, and ends as a null pointer when it fails. The UK path samples heights
 * every five minutes, picks out the turns, refines them to the second and then converts units. The
 * stream path first runs the UK path for a reference port and hangs hourly rates on its high
 * waters. Times are seconds since 1970 UTC.
 */
#include "tides/db/report.hpp"

#include "tides/core/station.hpp"
#include "tides/core/trig.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <limits>
#include <map>

namespace tidedb {

using namespace tidecore;

namespace {

// Marks a mean level or an M2 or S2 coefficient whose real value lies in another table. It is
// exactly representable as a double, so the == and != tests against it are reliable.
constexpr double varying = 32768.0;
// Stands for "no height". It compares unequal to everything, itself included, so test for it with
// std::isnan.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double pi = 3.141592653589793;

// The constructor installs this as the clock. Fractions of a second are cut off.
int64_t systemNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// A UTC calendar day; midnight is the second at which it starts and is a multiple of 86400.
struct Date {
    int32_t year;
    int32_t month;
    int32_t day;
    int64_t midnight;
};

// Floor division puts times before 1970 on the right day: t = -1 gives day -1 with midnight
// -86400, where plain division would give day 0.
Date dateOf(int64_t t) {
    const int64_t days = floorDiv(t, 86400);
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    return {int32_t(y), int32_t(m), int32_t(d), days * 86400};
}

// Whole hours and the remainder are converted apart: 5400 seconds after midnight give 1 +
// 1800/3600 = 1.5. Callers pass the midnight of t's own day, so the result lies from 0 up to but
// not including 24.
double hoursSinceMidnight(int64_t t, int64_t midnight) {
    const int64_t secs = t - midnight;
    return double(secs / 3600) + double(secs % 3600) / 3600.0;
}

// The UK coefficients whose M2 or S2 value varies by month.
struct Seasonal {
    // A null pointer means the coefficient does not vary, and monthCoefficients then keeps the
    // value of the station's row.
    std::shared_ptr<MonthlyValues> m2_g, m2_h, s2_g, s2_h;
};

// Reads the seasonal rows of every varying M2 and S2 value; false (after a
// message) when one is missing, so no month's value is read from nothing.
bool readSeasonal(TideDbReader& reader, const StationRow& station, const UkhoStationRow& c, Seasonal& out) {
    // Ties each coefficient to the name its seasonal row is stored under and to the field of `out`
    // that receives it. A further varying coefficient also needs a line in monthCoefficients.
    struct Want {
        double value;
        const char* name;
        std::shared_ptr<MonthlyValues>* slot;
    } wants[] = {{c.m2_g, "m2_g", &out.m2_g}, {c.m2_h, "m2_h", &out.m2_h},
                 {c.s2_g, "s2_g", &out.s2_g}, {c.s2_h, "s2_h", &out.s2_h}};
    for (const Want& w : wants) {
        if (w.value != varying)
            continue;
        *w.slot = reader.seasonalConstants(station.stationId, w.name);
        if (!*w.slot) {
            std::fprintf(stderr, "Could not find seasonal constants %s for station %s in ukho_seasonal_constants\n",
                         w.name, station.stationId.c_str());
            return false;
        }
    }
    return true;
}

// Returns a copy of the coefficients with the varying ones replaced by the month's value; without
// this the marker 32768 would enter the formula as a phase or an amplitude. Month runs from 1 to
// 12, so March reads index 2. Call it after readSeasonal has returned true.
UkhoStationRow monthCoefficients(const UkhoStationRow& c, const Seasonal& s, int32_t month) {
    UkhoStationRow r = c;
    const std::size_t i = std::size_t(month - 1);
    if (s.m2_g)
        r.m2_g = (*s.m2_g)[i];
    if (s.m2_h)
        r.m2_h = (*s.m2_h)[i];
    if (s.s2_g)
        r.s2_g = (*s.s2_g)[i];
    if (s.s2_h)
        r.s2_h = (*s.s2_h)[i];
    return r;
}

// The month's addition to the mean level, 0 for a station without a correction table. Month runs
// from 1 to 12.
double levelCorrection(const UkhoStationRow& c, int32_t month) {
    return c.levelCorrections ? (*c.levelCorrections)[std::size_t(month - 1)] : 0.0;
}

// The mean level of a UK station; NaN after a message when it varies and
// has no fortnightly value.
double meanLevelOf(TideDbReader& reader, const StationRow& station, const UkhoStationRow& c) {
    if (c.meanLevel != varying)
        return c.meanLevel;
    // The marker is not a level, so the lookup replaces it. Callers test the result with
    // std::isnan and give up the height or the report.
    const double ml = reader.fortnightlyMeanLevel(station.stationId);
    if (std::isnan(ml))
        std::fprintf(stderr,
                     "This station has a datum that changes fortnightly. But ML not found in "
                     "ukho_fortnightly_variations:%s\n",
                     station.stationId.c_str());
    return ml;
}

// Time offsets of a station row are hours in practice; a value beyond a year
// is damaged data, and near the ends of the 64-bit range it would overflow
// the time arithmetic.
constexpr int64_t maxTimeOffset = 366 * 86400;

// Checks the zone offset, or for a subordinate station its own offsets (its
// zone offset is not used).
bool timeOffsetsInRange(const StationRow& row, bool subordinateOffsets) {
    // An absent offset passes, because the code that uses it takes it as zero or as a null
    // interval. Both limits are inclusive, 31622400 seconds either way.
    auto ok = [](const std::shared_ptr<int64_t>& v) { return !v || (*v >= -maxTimeOffset && *v <= maxTimeOffset); };
    const bool good = subordinateOffsets ? ok(row.minTimeAdd) && ok(row.maxTimeAdd) &&
                                               ok(row.floodBeginsOffset) && ok(row.ebbBeginsOffset)
                                         : ok(row.zoneOffset);
    if (!good)
        std::fprintf(stderr, "Station %s has a time offset out of range\n", row.stationId.c_str());
    return good;
}

void missingDaily(const Date& d) {
    std::fprintf(stderr, "Could not find daily constant for %d-%d-%d\n", int(d.year), int(d.month), int(d.day));
}

// What the heights of one UK station read from the database: the mean
// level and seasonal rows (read once by the caller) and the daily constants,
// each found row read once per report. A missing row is asked for again,
// with its message, every time, as a lone height would.
struct UkInputs {
    // The three references are borrowed: the reader, the coefficients and the seasonal rows must
    // outlive this object.
    TideDbReader& reader;
    const UkhoStationRow& coeffs;
    double meanLevel;
    const Seasonal& seasonal;
    // Found rows by day number since 1970. Neighbouring instants share their days, so refining a
    // turn costs few queries.
    std::map<int64_t, std::shared_ptr<DailyConstant>> days;

    std::shared_ptr<DailyConstant> daily(const Date& d) {
        // Exact for days before 1970 too, since midnight is a multiple of 86400.
        const int64_t key = d.midnight / 86400;
        auto it = days.find(key);
        if (it != days.end())
            return it->second;
        auto row = reader.dailyTidalFactors(d.year, d.month, d.day);
        if (row)
            days.emplace(key, row);
        return row;
    }

    // Height in metres at t; NaN after a message when a daily row is missing.
    double heightAt(int64_t t) {
        const Date date = dateOf(t);
        auto today = daily(date);
        if (!today) {
            missingDaily(date);
            return nan;
        }
        // The formula interpolates towards the following day, so two daily rows are needed even
        // for an instant just after midnight. At 23:00 on 31 January the second row is that of 1
        // February.
        const Date nextDate = dateOf(date.midnight + 86400);
        auto next = daily(nextDate);
        if (!next) {
            missingDaily(nextDate);
            return nan;
        }
        // Month values follow the day of t: late on 31 January they are still January's, although
        // the second daily row belongs to February.
        const UkhoStationRow c = monthCoefficients(coeffs, seasonal, date.month);
        return today->harmonicHeight(*next, c, hoursSinceMidnight(t, date.midnight), meanLevel,
                                     levelCorrection(coeffs, date.month));
    }
};

// Moves a high or low water to the most extreme of the instants 1 to 4
// minutes after and before it, then second by second to the most extreme
// second. The five-minute samples of a report's first day start with the
// report, so the minute found depends on when the report is asked for; the
// second found is the turn itself, the same however the report starts.
template <class HeightAt>
void refineWith(HeightAt&& heightAt, PredictionEvent& event) {
    // The minute probes are measured from this fixed start, because event.time moves whenever a
    // better instant is found.
    const int64_t T = event.time;
    for (int64_t off : {60, 120, 180, 240, -60, -120, -180, -240}) {
        const double h = heightAt(T + off);
        // Kind 0 is a high water and seeks larger heights; any other kind seeks smaller ones. A
        // NaN height fails both comparisons, so a missing daily row leaves the event where it is.
        if (event.kind == 0 ? h > event.value : h < event.value) {
            event.time = T + off;
            event.value = h;
        }
    }
    // The turn lies within half a minute of the minute found.
    constexpr int kMostSeconds = 90;
    // Forwards first, then backwards. If the forward walk moved the event, the first step back
    // meets the less extreme height it came from and stops at once.
    for (int64_t step : {1, -1}) {
        for (int i = 0; i < kMostSeconds; ++i) {
            const double h = heightAt(event.time + step);
            // Written as a negation so that an equal height and a NaN both end the walk.
            if (!(event.kind == 0 ? h > event.value : h < event.value))
                break;
            event.time += step;
            event.value = h;
        }
    }
}

} // namespace

// Runs the batch with a single instant, so both entry points share one formula.
double DailyConstant::harmonicHeight(const DailyConstant& N, const UkhoStationRow& C, double x,
                                     double meanLevel, double levelCorrectionValue) const {
    double h;
    harmonicHeights(N, C, &x, 1, meanLevel, levelCorrectionValue, &h);
    return h;
}

// M2 and S2 are added as vectors into one semidiurnal tide of length W and phase Y, from which the
// two shallow-water terms are derived; K1, O1, the mean level and the correction are then added. C
// must already hold the month's values in place of the varying marker. The caller provides room
// for n results in `out`; n = 0 writes nothing.
void DailyConstant::harmonicHeights(const DailyConstant& N, const UkhoStationRow& C, const double* xs,
                                    std::size_t n, double meanLevel, double levelCorrectionValue,
                                    double* out) const {
    // Degrees a phase runs through from this day to the next. The stored phases have lost their
    // full turns, so 360 is added until the difference passes the threshold: 100 today and 124
    // tomorrow give -24, 336, then 696, the first above 600. The limit of 64 rounds ends the loop
    // even for a hugely negative difference.
    auto advance = [](double tg, double ng, double threshold) {
        double a = tg - ng;
        for (int k = 0; k < 64 && a <= threshold; ++k)
            a += 360.0;
        return a;
    };
    auto rad = [](double deg) { return deg * pi / 180.0; };
    // The semidiurnal pair turns nearly twice a day and the diurnal pair about once, hence
    // thresholds a little below 720 and 360 degrees.
    const double aM2 = advance(M2_g, N.M2_g, 600.0), aS2 = advance(S2_g, N.S2_g, 600.0);
    const double aK1 = advance(K1_g, N.K1_g, 300.0), aO1 = advance(O1_g, N.O1_g, 300.0);
    // Blocks of instants: the sines and cosines of the four phases of every
    // instant in one batch, then those of the shallow-water terms.
    constexpr std::size_t block = 64;
    // The four groups lie m apart, not 64 apart, so that a short last block is still one unbroken
    // run for sinCos: M2 from 0, S2 from m, K1 from 2m, O1 from 3m.
    double phases[4 * block], sines[4 * block], cosines[4 * block];
    double W[block];
    for (std::size_t at = 0; at < n; at += block) {
        // The last block takes what is left: 100 instants are done as 64 and 36.
        const std::size_t m = std::min(block, n - at);
        for (std::size_t i = 0; i < m; ++i) {
            const double x = xs[at + i];
            // At x = 24 the phase has fallen by the whole daily advance and equals the next day's
            // phase less full turns, so the curve joins up at midnight.
            phases[i] = rad(M2_g + C.m2_g - aM2 / 24.0 * x);
            phases[m + i] = rad(S2_g + C.s2_g - aS2 / 24.0 * x);
            phases[2 * m + i] = rad(K1_g + C.k1_g - aK1 / 24.0 * x);
            phases[3 * m + i] = rad(O1_g + C.o1_g - aO1 / 24.0 * x);
        }
        sinCos(phases, sines, cosines, 4 * m);
        double shallow[2 * block], shallowSines[2 * block], shallowCosines[2 * block];
        double rest[block];
        for (std::size_t i = 0; i < m; ++i) {
            const double x = xs[at + i];
            // The daily amplitude factors run linearly from this day's value at x = 0 to the next
            // day's at x = 24; at x = 6 a quarter of the change is in.
            const double fM2 = M2_h + x * (N.M2_h - M2_h) / 24.0;
            const double fS2 = S2_h + x * (N.S2_h - S2_h) / 24.0;
            const double fK1 = K1_h + x * (N.K1_h - K1_h) / 24.0;
            const double fO1 = O1_h + x * (N.O1_h - O1_h) / 24.0;
            const double R = fM2 * C.m2_h;
            const double Q = fS2 * C.s2_h;
            // P and S are the sine and cosine parts of M2 and S2 together. S is also the height
            // they contribute, and it goes into the sum below.
            const double P = R * sines[i] + Q * sines[m + i];
            const double S = R * cosines[i] + Q * cosines[m + i];
            W[i] = std::sqrt(P * P + S * S);
            // The phase of the combined semidiurnal tide in its proper
            // quadrant, so that the shallow-water terms do not jump where S
            // changes sign.
            const double Y = std::atan2(P, S) * 180.0 / pi;
            const double K = fK1 * C.k1_h * cosines[2 * m + i];
            const double O = fO1 * C.o1_h * cosines[3 * m + i];
            rest[i] = O + K + S + (meanLevel + levelCorrectionValue);
            // The shallow-water phases are multiples of Y, which needs the first batch of sines
            // and cosines. That is why they form a second batch.
            shallow[i] = rad(2.0 * Y + C.f4_g);
            shallow[m + i] = rad(3.0 * Y + C.f6_g);
        }
        sinCos(shallow, shallowSines, shallowCosines, 2 * m);
        for (std::size_t i = 0; i < m; ++i) {
            // This term grows with the square of W and the next with its cube: twice the
            // semidiurnal tide makes them four and eight times as large.
            const double F4 = C.f4_h * W[i] * W[i] * shallowCosines[i];
            const double F6 = C.f6_h * W[i] * W[i] * W[i] * shallowCosines[m + i];
            out[at + i] = F4 + rest[i] + F6;
        }
    }
}

TideReportFromDb::~TideReportFromDb() = default;

// The reader is shared with whoever supplied it. It must not be null, because the methods use it
// unchecked; makeTideReportFromDb makes sure of that.
TideReportFromDbImpl::TideReportFromDbImpl(std::shared_ptr<TideDbReader> reader)
    : _reader(std::move(reader)), _now(systemNow) {}

TideReportFromDbImpl::~TideReportFromDbImpl() = default;

// A null reader yields a null report object rather than one that would dereference it later.
std::shared_ptr<TideReportFromDb> makeTideReportFromDb(std::shared_ptr<TideDbReader> reader) {
    if (!reader)
        return nullptr;
    return std::make_shared<TideReportFromDbImpl>(std::move(reader));
}

// The guarded entry point. A null result can mean an unknown or refused station as well as a
// failure. _outsideTables is cleared at the start of each call, so it describes the latest report
// alone.
std::shared_ptr<StationPredictionVals> TideReportFromDbImpl::report(const std::string& stationId, uint32_t days,
                                                                    int32_t outputType, std::string referencePort) {
    // A corrupt or truncated database, or data the engine refuses, ends this
    // report only: the caller gets an empty result, the reason goes to
    // standard error.
    _outsideTables = false;
    try {
        // Every query of the report in one read transaction.
        struct Reads {
            // Pairs beginReads with endReads on every way out, exceptions included, and does so
            // before a handler below runs. If beginReads itself throws, the destructor does not
            // run and no unmatched endReads is made.
            TideDbReader& reader;
            explicit Reads(TideDbReader& r) : reader(r) { reader.beginReads(); }
            ~Reads() { reader.endReads(); }
            Reads(const Reads&) = delete;
            Reads& operator=(const Reads&) = delete;
        } reads(*_reader);
        return reportUnchecked(stationId, days, outputType, referencePort);
    } catch (const SqliteError& e) {
        std::fprintf(stderr, "Tide report for station %s failed: %s\n", stationId.c_str(), e.what());
    } catch (const tidecore::TideError& e) {
        // Separates a date beyond the yearly tables from other engine errors; the result is null
        // either way.
        _outsideTables = e.code() == Global::YEAR_NOT_IN_TABLE;
        std::fprintf(stderr, "Tide report for station %s failed:\n%s\n", stationId.c_str(), e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tide report for station %s failed: %s\n", stationId.c_str(), e.what());
    }
    return nullptr;
}

// First and last year, both included, taken from M2 on behalf of all constituents. A start of 1970
// with 68 years gives 1970 and 2037. A missing row, an empty table or a failed read gives no value
// and prints nothing.
std::optional<std::pair<int, int>> TideReportFromDbImpl::tableYears() {
    try {
        const std::shared_ptr<ConstituentInfo> m2 = _reader->constituent("M2");
        if (!m2 || m2->numberOfYears < 1) return std::nullopt;
        return std::make_pair(int(m2->startYear), int(m2->startYear + m2->numberOfYears - 1));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Chooses the method by station type. TN, CN and AN are refused, TU takes the UK method, CU the
// stream tables, and every other type, whatever its length, the harmonic engine. Exceptions pass
// through to report().
std::shared_ptr<StationPredictionVals> TideReportFromDbImpl::reportUnchecked(const std::string& stationId,
                                                                             uint32_t days, int32_t outputType,
                                                                             const std::string& referencePort) {
    std::shared_ptr<StationRow> row = _reader->station(stationId);
    if (!row) {
        std::fprintf(stderr, "Could not find station %s in stations table\n", stationId.c_str());
        return nullptr;
    }
    const std::string& type = row->stationType;
    if (type.size() == 2) {
        if (type == "TN" || type == "CN" || type == "AN") {
            std::fprintf(stderr, "This method should only be called for offline station %s\n", stationId.c_str());
            return nullptr;
        }
        if (type == "TU") {
            std::shared_ptr<StationPredictionVals> out;
            // Six hours back, as harmonicReport also starts, and calculated rather than taken from
            // the stored predictions. `out` stays null if the calculation gives up.
            ukHarmonicReport(out, row, days, outputType, 6, false);
            return out;
        }
        if (type == "CU") {
            std::shared_ptr<StationPredictionVals> out;
            tidalStreamReport(out, row, days, outputType, referencePort);
            return out;
        }
    }
    return harmonicReport(row, days, outputType);
}

// Turns a station's stored constants into the engine's constituent set. A null row makes it read
// the row itself, as is done for a reference station; a row passed in must be that of stationId.
// Missing or unusable data gives null after a message, while reader errors are thrown.
std::unique_ptr<ConstituentSet> loadConstituentSet(const std::string& stationId, std::shared_ptr<StationRow> row,
                                                   const std::shared_ptr<TideDbReader>& reader) {
    if (!row) {
        row = reader->station(stationId);
        if (!row) {
            std::fprintf(stderr, "Could not find reference station %s in stations table\n", stationId.c_str());
            return nullptr;
        }
    }
    // Comes before the zone offset is negated below: the lowest 64-bit value has no positive
    // counterpart.
    if (!timeOffsetsInRange(*row, false))
        return nullptr;
    const UnitsT units = Units::parse(Dstr(row->amplitudeUnits));
    auto constants = reader->constants(stationId);
    if (!constants) {
        std::fprintf(stderr, "Could not find constants for station %s int table constants\n", stationId.c_str());
        return nullptr;
    }
    SafeVector<Constituent> cs;
    for (const StationConstituent& c : *constants) {
        // A constituent without a positive amplitude is skipped before its lookup, so an unknown
        // name or a short table does not matter for it.
        if (c.amplitude <= 0.0f)
            continue;
        std::string name = c.name;
        // Two names are translated before the lookup among the constituents; the others are looked
        // up as they stand.
        if (name == "LAM2")
            name = "LDA2";
        else if (name == "RHO")
            name = "RHO1";
        auto info = reader->constituent(name);
        if (!info) {
            std::fprintf(stderr, "Unknown constituent:%s\n", name.c_str());
            return nullptr;
        }
        // Each list needs at least one number per year; longer ones are accepted. Start year and
        // count of at least 1 also keep the casts to unsigned below from wrapping.
        if (info->numberOfYears < 1 || info->startYear < 1 ||
            info->nodeFactors.size() < std::size_t(info->numberOfYears) ||
            info->equilibriums.size() < std::size_t(info->numberOfYears)) {
            std::fprintf(stderr, "Constituent %s has incomplete yearly tables\n", name.c_str());
            return nullptr;
        }
        // The equilibriums go before the node factors, the reverse of their order in
        // ConstituentInfo. Both are vectors of float, so the compiler would not notice an
        // exchange.
        cs.push_back(Constituent(double(info->speed), unsigned(info->startYear), unsigned(info->numberOfYears),
                                 info->equilibriums, info->nodeFactors, Amplitude(units, double(c.amplitude)),
                                 c.epoch));
    }
    // Reached when there are no rows or when every amplitude was skipped.
    if (cs.empty()) {
        std::fprintf(stderr, "Could not find constants for station %s int table constants\n", stationId.c_str());
        return nullptr;
    }
    // The datum is a plain level or speed, so it takes the unsquared form of units that may be
    // squares. An absent datum counts as 0.
    const PredictionValue datum(Units::unsquared(units), row->datum ? double(*row->datum) : 0.0);
    // The zone offset goes in with its sign reversed: 3600 becomes a shift of -3600 seconds.
    // Levels are left alone, with nothing added and a factor of 1.
    const TimeLevelOffsets adjustments(Interval(row->zoneOffset ? -*row->zoneOffset : 0), PredictionValue(), 1.0);
    return std::make_unique<ConstituentSet>(cs, datum, adjustments);
}

// Builds an engine station, from its own constants or from those of its reference plus offsets,
// and lets it fill in the predictions. Null means that data was missing, after a message; a bad
// reference chain throws.
std::shared_ptr<StationPredictionVals> TideReportFromDbImpl::harmonicReport(const std::shared_ptr<StationRow>& row,
                                                                            uint32_t days, int32_t outputType) {
    const bool isCurrent = row->stationType == "CH" || row->stationType == "CS";
    // The presence of a reference id decides this, not the station type.
    const bool isReference = !row->referenceStationId;
    const Dstr source("");
    const StationHeader header(source, 0, Dstr(row->stationName), Coordinates(row->latitude, row->longitude),
                               Dstr(row->localTimeZone), isReference, isCurrent);
    const CurrentBearing ebb = row->ebbDir ? makeBearing(*row->ebbDir) : CurrentBearing();
    const CurrentBearing flood = row->floodDir ? makeBearing(*row->floodDir) : CurrentBearing();

    std::unique_ptr<Station> station;
    if (isReference) {
        auto set = loadConstituentSet(row->stationId, row, _reader);
        if (!set)
            return nullptr;
        station = std::make_unique<Station>(Dstr(row->stationName), header, *set, Dstr(""), ebb, flood,
                                            MetaFieldVector());
    } else {
        // For a subordinate station its own offsets are checked here; the zone offset checked and
        // applied later is that of the reference row.
        if (!timeOffsetsInRange(*row, true))
            return nullptr;
        const UnitsT units = Units::parse(Dstr(row->amplitudeUnits));
        // An absent slack offset stays null instead of becoming zero, so the engine can tell "not
        // given" from "no difference". The time additions below do default to zero.
        const NullableInterval floodBegins =
            row->floodBeginsOffset ? NullableInterval(Interval(*row->floodBeginsOffset)) : NullableInterval();
        const NullableInterval ebbBegins =
            row->ebbBeginsOffset ? NullableInterval(Interval(*row->ebbBeginsOffset)) : NullableInterval();
        // The defaults change nothing: no time, no level, a factor of 1.
        const TimeLevelOffsets minSide(Interval(row->minTimeAdd ? *row->minTimeAdd : 0),
                                       PredictionValue(units, row->minLevelAdd ? *row->minLevelAdd : 0.0),
                                       row->minLevelMultiply ? *row->minLevelMultiply : 1.0);
        const TimeLevelOffsets maxSide(Interval(row->maxTimeAdd ? *row->maxTimeAdd : 0),
                                       PredictionValue(units, row->maxLevelAdd ? *row->maxLevelAdd : 0.0),
                                       row->maxLevelMultiply ? *row->maxLevelMultiply : 1.0);
        // The maximum side is the first argument although it is built second. Both sides have the
        // same type, so an exchange would compile and swap high and low waters.
        const Offsets offsets(maxSide, minSide, floodBegins, ebbBegins);
        // The reference must be a harmonic station itself: a chain of
        // subordinates (or one that comes back round) has no constants.
        const std::string& refId = *row->referenceStationId;
        // A reference that is not found passes this test; loadConstituentSet then reports it and
        // returns null.
        if (const auto ref = _reader->station(refId); ref && ref->referenceStationId) {
            const std::string& next = *ref->referenceStationId;
            // A naming B and B naming A is reported as circular, and so is a station that names
            // itself. A to B to C gets the other message.
            if (next == row->stationId)
                throw std::runtime_error("station " + row->stationId + ": circular reference " + row->stationId +
                                         " -> " + refId + " -> " + next);
            throw std::runtime_error("station " + row->stationId + ": its reference station " + refId +
                                     " is itself subordinate to " + next);
        }
        auto set = loadConstituentSet(refId, nullptr, _reader);
        if (!set)
            return nullptr;
        station = std::make_unique<SubordinateStation>(Dstr(row->stationName), header, *set, Dstr(""), ebb,
                                                       flood, MetaFieldVector(), offsets);
    }
    // Output type 0 asks for feet. All others start from metres, and type 2 is converted once the
    // values are filled in.
    if (!isCurrent)
        station->setUnits(outputType != 0 ? Units::meters : Units::feet);

    // The window opens six hours ago and its length counts from there: one day ends 18 hours from
    // now.
    const Timestamp start(now() - 21600);
    const Timestamp end = start + Interval(int64_t(days) * 86400);
    auto vals = std::make_shared<StationPredictionVals>();
    vals->timeZone = row->localTimeZone;
    vals->stationName = row->stationName;
    station->fillPredictionVals(*vals, start, end);
    station.reset();
    // The first argument is the unit the values are in: 4 for currents and 1 for heights. Height
    // types other than 2 were already settled by setUnits.
    if (isCurrent && outputType != 4)
        vals->convertUnits(4, outputType);
    else if (!isCurrent && outputType == 2)
        vals->convertUnits(1, 2);
    return vals;
}

// ---------------------------------------------------------------------------
// UK simplified harmonic method

double TideReportFromDbImpl::ukHeightAt(const StationRow& station, const UkhoStationRow& coeffs, int64_t t) {
    // Reads the mean level, the seasonal rows and two daily rows afresh for each call, which suits
    // a lone height. Loops over many instants go through one UkInputs instead.
    const double ml = meanLevelOf(*_reader, station, coeffs);
    if (std::isnan(ml))
        return nan;
    Seasonal seasonal;
    if (!readSeasonal(*_reader, station, coeffs, seasonal))
        return nan;
    UkInputs inputs{*_reader, coeffs, ml, seasonal, {}};
    return inputs.heightAt(t);
}

// Each probe is a full ukHeightAt with its own queries, up to 8 by the minute and then more by the
// second. The event's value must be in metres, since it is compared with fresh heights.
void TideReportFromDbImpl::refineExtreme(const StationRow& station, const UkhoStationRow& coeffs,
                                         PredictionEvent& event) {
    refineWith([&](int64_t t) { return ukHeightAt(station, coeffs, t); }, event);
}

// An event whose value is NaN, such as a rise or set, does not move, because no comparison with it
// holds.
void TideReportFromDbImpl::refineExtremes(const StationRow& station, const UkhoStationRow& coeffs,
                                          StationPredictionVals& vals) {
    for (auto& e : vals.events)
        refineExtreme(station, coeffs, e);
}

// For a TU station the extremes come from its high and low waters, for a CU station from its
// samples. Other types, and an empty list, clear both pointers. Call it after the unit conversion,
// so that the extremes are in the same unit as the values.
void setHighestAndLowest(const StationRow& station, StationPredictionVals& vals) {
    double highest = -std::numeric_limits<double>::infinity();
    double lowest = std::numeric_limits<double>::max();
    bool any = false;
    auto take = [&](double v) {
        any = true;
        if (v > highest)
            highest = v;
        if (v < lowest)
            lowest = v;
    };
    if (station.stationType == "TU") {
        for (const auto& e : vals.events)
            if (e.kind == 0 || e.kind == 1)
                take(e.value);
    } else if (station.stationType == "CU") {
        for (const auto& s : vals.samples)
            take(s.value);
    }
    if (any) {
        vals.maxValue = std::make_shared<double>(highest);
        vals.minValue = std::make_shared<double>(lowest);
    } else {
        vals.maxValue.reset();
        vals.minValue.reset();
    }
}

// The variant that adds sun and moon events to a calculated report.
void TideReportFromDbImpl::ukHarmonicReport(std::shared_ptr<StationPredictionVals>& out,
                                            const std::shared_ptr<StationRow>& station, uint32_t days,
                                            int32_t outputType, uint32_t hoursBack, bool usePrecomputed) {
    ukReport(out, station, days, outputType, hoursBack, usePrecomputed, true);
}

// Sets `out` on success; every early return leaves it as it was, so callers start from a null
// pointer and test it. The order of steps matters: turns are refined in metres, the samples take
// over the refined turns, and conversion comes after both.
void TideReportFromDbImpl::ukReport(std::shared_ptr<StationPredictionVals>& out,
                                    const std::shared_ptr<StationRow>& station, uint32_t days, int32_t outputType,
                                    uint32_t hoursBack, bool usePrecomputed, bool sunAndMoon) {
    const int64_t nowT = now();
    const std::string& id = station->stationId;
    if (!timeOffsetsInRange(*station, false))
        return;
    // For a TU row minTimeAdd is passed on as the number under which stored predictions are looked
    // up, with -1 for none. It is not used as a time here, which is why the check above covers the
    // zone offset alone.
    if (usePrecomputed && station->stationType == "TU" && station->minTimeAdd && *station->minTimeAdd != -1) {
        auto vals = std::make_shared<StationPredictionVals>();
        _reader->fullPredictions(*station->minTimeAdd, nowT - int64_t(hoursBack) * 3600,
                                 nowT + int64_t(days) * 86400, vals->events);
        // An empty answer is no failure: the report is then calculated below. The stored path
        // supplies events without samples.
        if (!vals->events.empty()) {
            if (outputType != 1)
                vals->convertUnits(1, outputType);
            setHighestAndLowest(*station, *vals);
            out = vals;
            return;
        }
    }
    auto coeffs = _reader->ukhoCoefficients(*station);
    if (!coeffs) {
        std::fprintf(stderr, "Could not find station %s in ukho_tidal_coeffs table\n", id.c_str());
        return;
    }
    const double ml = meanLevelOf(*_reader, *station, *coeffs);
    if (std::isnan(ml))
        return;
    Seasonal seasonal;
    if (!readSeasonal(*_reader, *station, *coeffs, seasonal))
        return;
    UkInputs inputs{*_reader, *coeffs, ml, seasonal, {}};

    const int64_t start = nowT - int64_t(hoursBack) * 3600;
    // The first day is that of the start, which may be yesterday: at 03:00 with six hours back it
    // is the day before, with x0 = 21.
    Date day = dateOf(start);
    const double x0 = hoursSinceMidnight(start, day.midnight);
    std::vector<PredictionSample> fiveMinute;
    std::shared_ptr<DailyConstant> today;
    // `days` counts UTC calendar days including the first, partial one. With a start at 21:00 and
    // days = 1 the samples cover just three hours.
    for (uint32_t d = 0; d < days; ++d) {
        if (d == 0) {
            today = inputs.daily(day);
            if (!today) {
                missingDaily(day);
                return;
            }
        }
        const Date nextDay = dateOf(day.midnight + 86400);
        auto next = inputs.daily(nextDay);
        if (!next) {
            // A gap on the first day leaves nothing to report. A later gap ends the sampling, and
            // the report is made from the days before it.
            missingDaily(nextDay);
            if (d == 0)
                return;
            break;
        }
        const double corr = levelCorrection(*coeffs, day.month);
        const UkhoStationRow c = monthCoefficients(*coeffs, seasonal, day.month);
        // The instants of the day every five minutes, then their heights.
        double xs[287], heights[287];
        std::size_t count = 0;
        // The step is a twelfth of an hour. The first day starts at the report's own start time,
        // later days at 00:00.
        for (double x = d == 0 ? x0 : 0.0; x < 24.0; x += 0.08333333333333333) {
            xs[count] = x;
            // Guards the two arrays: a full day fills all 287 places, from 00:00 to 23:50, and the
            // next sample is 00:00 of the following day.
            if (++count == 287)
                break;
        }
        today->harmonicHeights(*next, c, xs, count, ml, corr, heights);
        for (std::size_t i = 0; i < count; ++i)
            fiveMinute.push_back({day.midnight + int64_t(xs[i] * 3600.0), heights[i]});
        // The next day's row becomes today's, so each later day adds one lookup.
        today = next;
        day = nextDay;
    }
    // The search for turns needs two samples to know whether the water is rising.
    if (fiveMinute.size() < 2) {
        std::fprintf(stderr, "Too few samples to find high and low water for station %s\n", id.c_str());
        return;
    }

    auto vals = std::make_shared<StationPredictionVals>();
    std::vector<PredictionEvent>& events = vals->events;
    // Level or falling water at the start means a low is sought first.
    bool seekHigh = fiveMinute[1].value > fiveMinute[0].value;
    // Starts at the far end of the range, so that the first sample becomes the candidate.
    double candValue = seekHigh ? -1.7976931348623157e308 : 1.7976931348623157e308;
    int64_t candTime = 0;
    bool remembered = false;
    PredictionEvent last;
    // Beyond `b` the way the water is sought: above it for a high water,
    // below it for a low.
    const auto beyond = [&seekHigh](double a, double b) { return seekHigh ? a > b : a < b; };
    for (const PredictionSample& s : fiveMinute) {
        // Seconds from the last accepted turn to the candidate. Before the first turn it is the
        // candidate's time since 1970, which for present dates is far above the limit below, so
        // the first turn needs no waiting time.
        const int64_t since = candTime - (remembered ? last.time : 0);
        if (beyond(s.value, candValue)) {
            candValue = s.value;
            candTime = s.time;
        } else if (remembered && beyond(last.value, s.value)) {
            // Back past the last turn: that turn was no turn.
            if (!events.empty())
                events.pop_back();
            // Example: a low of 1.0 is accepted, the water reaches 1.2 twenty minutes later and
            // then falls to 0.9. The low at 1.0 has been removed, 0.9 becomes the candidate and
            // the search is for a low again.
            candValue = s.value;
            candTime = s.time;
            seekHigh = !seekHigh;
        } else if (since >= 5400) {
            // The candidate is accepted once a sample fails to beat it and it lies at least 90
            // minutes after the last turn. The current sample then opens the search the other way.
            // Within the 90 minutes such a sample is passed over, so small wiggles make no turns.
            last = {seekHigh ? 0 : 1, candTime, candValue};
            events.push_back(last);
            remembered = true;
            candValue = s.value;
            candTime = s.time;
            seekHigh = !seekHigh;
        }
    }
    // The last turn is left out: with more samples the branch above could still have cancelled it.
    // A single turn therefore leaves no events.
    if (!events.empty())
        events.pop_back();

    // Uses the same inputs as the sampling, so daily rows already read are not queried again. The
    // values are still in metres, as heightAt returns them.
    for (auto& e : events)
        refineWith([&](int64_t t) { return inputs.heightAt(t); }, e);

    std::vector<PredictionSample>& samples = vals->samples;
    // The first and last samples are kept in any case. Those between are thinned to 24 minutes or
    // more apart: four steps are 1200 seconds and too few, five are 1500 and enough.
    samples.push_back(fiveMinute.front());
    for (std::size_t i = 1; i + 1 < fiveMinute.size(); ++i)
        if (std::llabs(fiveMinute[i].time - samples.back().time) >= 1440)
            samples.push_back(fiveMinute[i]);
    samples.push_back(fiveMinute.back());
    // The refined turns join the curve, so that it reaches the heights listed as events.
    for (const auto& e : events)
        if (e.kind == 0 || e.kind == 1)
            samples.push_back({e.time, e.value});
    // The turns were appended at the end; sorting puts them in their place in time.
    std::stable_sort(samples.begin(), samples.end(),
                     [](const PredictionSample& a, const PredictionSample& b) { return a.time < b.time; });

    if (outputType != 1)
        vals->convertUnits(1, outputType);
    // Runs before the rises and sets are added and after the conversion.
    setHighestAndLowest(*station, *vals);

    if (!events.empty()) {
        // The position is checked (a bad one ends the report) whether or not
        // sun and moon events are wanted.
        const Coordinates position(station->latitude, station->longitude);
        if (!sunAndMoon) {
            out = vals;
            return;
        }
        // The search window is moved by the zone offset and each time found is moved back by the
        // same amount, so the stored times match those of the tides.
        const int64_t z = station->zoneOffset ? *station->zoneOffset : 0;
        const Timestamp windowStart(events.front().time + z);
        const Timestamp windowEnd(events.back().time + z);
        std::vector<PredictionEvent> sky;
        // Each body is searched from the start of the window, the first turn, up to the last turn.
        // The end itself is excluded.
        for (Skycal::Body body : {Skycal::sun, Skycal::moon}) {
            Timestamp t = windowStart;
            TideEvent e;
            bool any = false;
            TideEvent last;
            while (Skycal::nextRiseOrSet(t, position, body, e, windowEnd) && e.time < windowEnd) {
                // A search that ended a hair before the crossing finds it
                // again from just after: one event of a kind within the
                // duplicate interval, as the harmonic stations' organizer
                // keeps.
                const bool again = any && e.kind == last.kind && e.time - last.time <= Global::duplicateEventInterval;
                // A rise or set has no height, hence the NaN.
                if (!again)
                    sky.push_back({int32_t(e.kind), e.time.timet() - z, nan});
                any = true;
                // Also updated for a repeat, so the next event is compared with the one found just
                // before it, kept or not. Moving t on is what lets the search advance.
                last = e;
                t = e.time;
            }
        }
        // Added after the sun and moon search has read the first and last turn. The stable sort
        // keeps a tide before the sun, and the sun before the moon, at equal times.
        events.insert(events.end(), sky.begin(), sky.end());
        std::stable_sort(events.begin(), events.end(),
                         [](const PredictionEvent& a, const PredictionEvent& b) { return a.time < b.time; });
    }
    out = vals;
}

// ---------------------------------------------------------------------------
// Tidal streams

void addTidalStreamSamples(bool hasPrevious, const HwLwTransition& previous, const HwLwTransition& transition,
                           bool hasNext, const HwLwTransition& next, const TidalStreamStationPred& row,
                           const StandardPortRefRange& ranges, std::vector<StreamSample>& samples) {
    // A transition holds one high and one low water in either order; this picks the time of the
    // high, to which the hourly table refers.
    auto hwTime = [](const HwLwTransition& t) { return t.first.kind == 0 ? t.first.time : t.second.time; };
    const int64_t e = hwTime(transition);
    // Each tide keeps the samples up to halfway to the neighbouring high water, so that successive
    // tides do not overlap. With highs 12 h 24 min apart the limit is 6 h 12 min: the sample at +6
    // h stays, the one at +6 h 30 min goes. Without a neighbour that side is unlimited.
    const int64_t lower = hasPrevious ? (e + hwTime(previous)) / 2 : std::numeric_limits<int64_t>::min();
    const int64_t upper = hasNext ? (e + hwTime(next)) / 2 : std::numeric_limits<int64_t>::max();

    // The range is taken without sign, since the transition may rise or fall.
    const double r = std::fabs(transition.second.value - transition.first.value);
    const double S = ranges.meanSpringRange, N = ranges.meanNeapRange;
    const double third = (S - N) / 3.0;
    // Splits the span between neap and spring range into thirds. With S = 6 and N = 3 a range up
    // to 4 counts as neap, from 5 as spring, and between them the average of both rates is used.
    enum { neap, spring, mean } cls = N + third >= r ? neap : (r >= S - third ? spring : mean);

    for (int h = 0; h < 13; ++h) {
        const TidalStreamHour& hour = row.hours[std::size_t(h)];
        const double rate = cls == neap     ? hour.meanNeapRate
                            : cls == spring ? hour.meanSpringRate
                                            : (hour.meanNeapRate + hour.meanSpringRate) * 0.5;
        // Entries 0 to 12 stand for six hours before to six hours after high water.
        const int n = h - 6;
        int64_t times[2];
        // Each entry gives two samples half an hour apart on the side away from high water: n = -2
        // gives -2.5 h and -2 h, n = 2 gives +2 h and +2.5 h. Entry 0 gives half an hour either
        // way. The times therefore come out in ascending order.
        if (n < 0) {
            times[0] = e - int64_t((-n + 0.5) * 3600.0);
            times[1] = e - int64_t(-n) * 3600;
        } else if (n == 0) {
            times[0] = e - 1800;
            times[1] = e + 1800;
        } else {
            times[0] = e + int64_t(n) * 3600;
            times[1] = e + int64_t((n + 0.5) * 3600.0);
        }
        for (int64_t t : times)
            if (t >= lower && t <= upper)
                samples.push_back({hour.bearing, rate, t});
    }
}

void TideReportFromDbImpl::tidalStreamReport(std::shared_ptr<StationPredictionVals>& out,
                                             const std::shared_ptr<StationRow>& station, uint32_t days,
                                             int32_t outputType, const std::string& referencePort) {
    // Every early return below leaves `out` null, in most cases without a message.
    auto rows = _reader->tidalStreams(station->stationId);
    if (!rows || rows->empty())
        return;
    const TidalStreamStationPred* chosen = nullptr;
    // Without a requested port the first row is used. A requested port that has no row ends the
    // report instead of falling back to the first.
    if (referencePort.empty()) {
        chosen = &rows->front();
    } else {
        for (const auto& r : *rows)
            if (r.reference_port == referencePort) {
                chosen = &r;
                break;
            }
    }
    if (!chosen)
        return;
    auto port = _reader->station(chosen->reference_port);
    if (!port)
        return;
    // Only the high and low waters of the port are used: no sun and moon.
    std::shared_ptr<StationPredictionVals> reference;
    // Asks for metres, the unit in which the range is compared with the mean ranges, and goes back
    // twelve hours so that a turn before the present can be found. Stored predictions are used
    // when there are some.
    ukReport(reference, port, days, 1, 12, true, false);
    if (!reference)
        return;
    auto ranges = _reader->meanRanges(chosen->reference_port);
    if (!ranges)
        return;

    const int64_t nowT = now();
    std::vector<HwLwTransition> transitions;
    bool made = false;
    bool hasPending = false;
    PredictionEvent pending;
    // The first pair is the last turn up to now and the first one after it. Later turns pair off
    // without overlap: with high 10:00, low 16:00, high 22:00, low 04:00 and now at 12:00 the
    // pairs are 10:00 with 16:00 and 22:00 with 04:00. Each high water is thus used once, and an
    // odd turn at the end is dropped.
    for (const PredictionEvent& e : reference->events) {
        if (e.kind != 0 && e.kind != 1)
            continue;
        if (!made) {
            if (e.time <= nowT) {
                pending = e;
                hasPending = true;
            } else {
                // Nothing lies at or before the present, so no transition contains it.
                if (!hasPending) {
                    std::fprintf(stderr, "Unabelt to find the LW->HW or HW->LW transtion for currentTime\n");
                    return;
                }
                transitions.push_back({pending, e});
                made = true;
                hasPending = false;
            }
        } else if (!hasPending) {
            pending = e;
            hasPending = true;
        } else {
            transitions.push_back({pending, e});
            hasPending = false;
        }
    }

    std::vector<StreamSample> samples;
    const std::size_t n = transitions.size();
    // At either end the transition itself fills the neighbour's place; it is ignored because the
    // matching flag is false.
    for (std::size_t j = 0; j < n; ++j)
        addTidalStreamSamples(j > 0, transitions[j > 0 ? j - 1 : j], transitions[j], j + 1 < n,
                              transitions[j + 1 < n ? j + 1 : j], *chosen, *ranges, samples);

    auto vals = std::make_shared<StationPredictionVals>();
    // Samples and bearings are parallel lists: entry i of one belongs to entry i of the other, so
    // sorting or thinning one alone would break the match.
    for (const StreamSample& s : samples) {
        vals->samples.push_back({s.time, s.rate});
        vals->bearings.push_back(s.bearing);
    }
    // The table rates count as unit 4, the same code harmonicReport uses for currents.
    if (outputType != 4)
        vals->convertUnits(4, outputType);
    setHighestAndLowest(*station, *vals);
    auto info = std::make_shared<RefStationInfo>();
    info->referencePort = _reader->station(chosen->reference_port);
    // Lists the ports of all rows, the chosen one included; each can be passed back as
    // referencePort.
    for (const auto& r : *rows)
        info->referencePorts.push_back(r.reference_port);
    vals->refStationInfo = info;
    out = vals;
}

} // namespace tidedb
