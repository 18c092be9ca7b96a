#pragma once

// The tide report: one station's predicted heights or current rates, events
// and extremes over a window starting six hours before now, by the method
// its station type calls for (harmonic reference or subordinate station, UK
// simplified harmonic method, tidal stream tables).

#include "engine/base/export.hpp"
#include "tides/core/constituents.hpp"
#include "tides/db/reader.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>

namespace tidedb {

class QOV_EXPORT TideReportFromDb {
public:
    virtual ~TideReportFromDb();
    // An empty result when no report can be made; the reason is written to
    // standard error. Database and engine failures never leave this call.
    virtual std::shared_ptr<StationPredictionVals> report(const std::string& stationId, uint32_t days,
                                                          int32_t outputType,
                                                          std::string referencePort) = 0;
};

class QOV_EXPORT TideReportFromDbImpl : public TideReportFromDb {
public:
    explicit TideReportFromDbImpl(std::shared_ptr<TideDbReader> reader);
    ~TideReportFromDbImpl() override;

    std::shared_ptr<StationPredictionVals> report(const std::string& stationId, uint32_t days,
                                                  int32_t outputType, std::string referencePort) override;

    // The clock the report windows start from (seconds since 1970, UTC);
    // the system clock unless replaced.
    void setClock(std::function<int64_t()> now) { _now = std::move(now); }
    int64_t now() const { return _now(); }

    // True when the last report came back empty because its window needs a
    // year beyond the database's constituent tables.
    bool lastReportOutsideTables() const { return _outsideTables; }
    // The first and last year of the database's constituent tables (those
    // of M2, which every table holds); nothing when they cannot be read.
    std::optional<std::pair<int, int>> tableYears();

    void ukHarmonicReport(std::shared_ptr<StationPredictionVals>& out, const std::shared_ptr<StationRow>& station,
                          uint32_t days, int32_t outputType, uint32_t hoursBack, bool usePrecomputed);
    double ukHeightAt(const StationRow& station, const UkhoStationRow& coeffs, int64_t t);
    void refineExtremes(const StationRow& station, const UkhoStationRow& coeffs, StationPredictionVals& vals);
    void refineExtreme(const StationRow& station, const UkhoStationRow& coeffs, PredictionEvent& event);
    void tidalStreamReport(std::shared_ptr<StationPredictionVals>& out, const std::shared_ptr<StationRow>& station,
                           uint32_t days, int32_t outputType, const std::string& referencePort);

private:
    std::shared_ptr<StationPredictionVals> reportUnchecked(const std::string& stationId, uint32_t days,
                                                           int32_t outputType, const std::string& referencePort);
    // ukHarmonicReport, with or without the sun and moon events.
    void ukReport(std::shared_ptr<StationPredictionVals>& out, const std::shared_ptr<StationRow>& station,
                  uint32_t days, int32_t outputType, uint32_t hoursBack, bool usePrecomputed, bool sunAndMoon);
    std::shared_ptr<StationPredictionVals> harmonicReport(const std::shared_ptr<StationRow>& row,
                                                          uint32_t days, int32_t outputType);

    std::shared_ptr<TideDbReader> _reader;
    std::function<int64_t()> _now;
    bool _outsideTables = false;
};

QOV_EXPORT std::shared_ptr<TideReportFromDb> makeTideReportFromDb(std::shared_ptr<TideDbReader> reader);

// The constituent set of a station, or nothing after a message on standard
// error. May throw the engine's and the reader's exceptions.
std::unique_ptr<tidecore::ConstituentSet> loadConstituentSet(const std::string& stationId,
                                                             std::shared_ptr<StationRow> row,
                                                             const std::shared_ptr<TideDbReader>& reader);

void setHighestAndLowest(const StationRow& station, StationPredictionVals& vals);

struct HwLwTransition {
    PredictionEvent first;
    PredictionEvent second;
};

struct StreamSample {
    double bearing;
    double rate;
    int64_t time;
};

// Appends the stream samples of one high-water transition.
void addTidalStreamSamples(bool hasPrevious, const HwLwTransition& previous, const HwLwTransition& transition,
                           bool hasNext, const HwLwTransition& next, const TidalStreamStationPred& row,
                           const StandardPortRefRange& ranges, std::vector<StreamSample>& samples);

} // namespace tidedb
