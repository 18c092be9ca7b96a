#pragma once

// Read-only access to the SQLite tide database: stations, harmonic constants,
// the UK simplified harmonic tables, tidal streams and stored predictions.

#include "engine/base/export.hpp"
#include "tides/db/report_record.hpp"

#include <array>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tidedb {

// A failed SQLite call; carries its result code. what() is "SQLite error",
// the code and SQLite's own text for it, for example
// "SQLite error 26: file is not a database".
class QOV_EXPORT SqliteError : public std::exception {
public:
    explicit SqliteError(int code);
    const char* what() const noexcept override { return _text.c_str(); }
    int code() const { return _code; }

private:
    int _code;
    std::string _text;
};

struct ConstituentInfo {
    std::string name;
    float speed = 0.0f;
    int32_t startYear = 0;
    int32_t numberOfYears = 0;
    std::vector<float> nodeFactors;
    std::vector<float> equilibriums;
};

struct StationConstituent {
    std::string name;
    float amplitude = 0.0f;
    float epoch = 0.0f;
};

using MonthlyValues = std::array<double, 12>;

struct UkhoStationRow {
    double meanLevel = 0.0;
    double m2_g = 0, m2_h = 0, s2_g = 0, s2_h = 0, k1_g = 0, k1_h = 0, o1_g = 0, o1_h = 0;
    double f4_g = 0, f4_h = 0, f6_g = 0, f6_h = 0;
    std::shared_ptr<MonthlyValues> levelCorrections;
};

struct DailyConstant {
    double M2_g = 0, M2_h = 0, S2_g = 0, S2_h = 0, K1_g = 0, K1_h = 0, O1_g = 0, O1_h = 0;

    // Height of the UK simplified harmonic method at x hours after 00:00 UTC
    // of this day; `next` holds the following day's constants.
    double harmonicHeight(const DailyConstant& next, const UkhoStationRow& coeffs, double x,
                          double meanLevel, double levelCorrection) const;
    // The same at n instants: out[i] is the height at xs[i].
    void harmonicHeights(const DailyConstant& next, const UkhoStationRow& coeffs, const double* xs,
                         std::size_t n, double meanLevel, double levelCorrection, double* out) const;
};

struct TidalStreamHour {
    double bearing = 0.0;
    double meanSpringRate = 0.0;
    double meanNeapRate = 0.0;
};

struct TidalStreamStationPred {
    std::string stationId;
    std::string reference_port;
    std::array<TidalStreamHour, 13> hours{};
};

struct StandardPortRefRange {
    double meanSpringRange = 0.0;
    double meanNeapRange = 0.0;
};

class QOV_EXPORT TideDbReader {
public:
    virtual ~TideDbReader();
    virtual std::shared_ptr<StationRow> station(const std::string& stationId) = 0;
    virtual std::shared_ptr<ConstituentInfo> constituent(const std::string& name) = 0;
    virtual std::shared_ptr<std::vector<StationConstituent>> constants(const std::string& stationId) = 0;
    virtual std::shared_ptr<UkhoStationRow> ukhoCoefficients(const StationRow& station) = 0;
    virtual std::shared_ptr<DailyConstant> dailyTidalFactors(int32_t year, int32_t month, int32_t day) = 0;
    virtual double fortnightlyMeanLevel(const std::string& stationId) = 0;
    virtual std::shared_ptr<MonthlyValues> seasonalConstants(const std::string& stationId,
                                                             const std::string& valueName) = 0;
    virtual std::shared_ptr<std::vector<TidalStreamStationPred>> tidalStreams(const std::string& stationId) = 0;
    virtual std::shared_ptr<StandardPortRefRange> meanRanges(const std::string& stationId) = 0;
    virtual void fullPredictions(int64_t stationNumber, int64_t firstTime, int64_t lastTime,
                                 std::vector<PredictionEvent>& out) = 0;

    // The reads between beginReads and the matching endReads may share one
    // read transaction (the dozens of queries of a report take the file's
    // lock once). The pairs nest; by default they do nothing.
    virtual void beginReads() {}
    virtual void endReads() noexcept {}
};

class QOV_EXPORT TideDbReaderSqlite : public TideDbReader {
public:
    // Opens the file read-only; throws SqliteError when it cannot.
    explicit TideDbReaderSqlite(const std::string& path);
    ~TideDbReaderSqlite() override;
    TideDbReaderSqlite(const TideDbReaderSqlite&) = delete;
    TideDbReaderSqlite& operator=(const TideDbReaderSqlite&) = delete;

    std::shared_ptr<StationRow> station(const std::string& stationId) override;
    std::shared_ptr<ConstituentInfo> constituent(const std::string& name) override;
    std::shared_ptr<std::vector<StationConstituent>> constants(const std::string& stationId) override;
    std::shared_ptr<UkhoStationRow> ukhoCoefficients(const StationRow& station) override;
    std::shared_ptr<DailyConstant> dailyTidalFactors(int32_t year, int32_t month, int32_t day) override;
    double fortnightlyMeanLevel(const std::string& stationId) override;
    std::shared_ptr<MonthlyValues> seasonalConstants(const std::string& stationId,
                                                     const std::string& valueName) override;
    std::shared_ptr<std::vector<TidalStreamStationPred>> tidalStreams(const std::string& stationId) override;
    std::shared_ptr<StandardPortRefRange> meanRanges(const std::string& stationId) override;
    void fullPredictions(int64_t stationNumber, int64_t firstTime, int64_t lastTime,
                         std::vector<PredictionEvent>& out) override;
    std::shared_ptr<MonthlyValues> levelCorrections(int64_t levelcorrRefid);
    // A read transaction from the outermost begin to its end; throws
    // SqliteError when it cannot begin.
    void beginReads() override;
    void endReads() noexcept override;

    const std::string& path() const { return _path; }

private:
    enum Slot {
        stationSlot,
        constituentSlot,
        constantsSlot,
        ukhoSlot,
        levelCorrectionsSlot,
        dailySlot,
        fortnightlySlot,
        seasonalSlot,
        streamsSlot,
        rangesSlot,
        fullPredictionsSlot,
        slotCount
    };
    sqlite3_stmt* prepared(Slot slot);
    // Empties the constituents read so far when another connection has
    // changed the database since they were read.
    void forgetChangedData();

    std::string _path;
    sqlite3* _db = nullptr;
    std::array<sqlite3_stmt*, slotCount> statementCache{};
    int _readDepth = 0;
    // The constituents read so far, by name (their number lists take long
    // to read, and every station has the same few dozen), valid for the
    // database version they were read in.
    std::unordered_map<std::string, std::shared_ptr<const ConstituentInfo>> _constituents;
    int64_t _dataVersion = -1;
};

// Space-separated decimal numbers, cut at every single space (an empty piece
// between two spaces is an element and fails to convert). Throws
// std::invalid_argument ("invalid stof argument") or std::out_of_range
// ("stof argument out of range").
QOV_EXPORT std::vector<float> splitOnSpaces(const std::string& text);

// The process-wide reader (GUI thread only).
QOV_EXPORT void setSharedTideDbPath(const std::string& path);
QOV_EXPORT std::shared_ptr<TideDbReader> sharedTideDbReader();
QOV_EXPORT void resetSharedTideDbReader();

} // namespace tidedb
