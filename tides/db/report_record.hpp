#pragma once

// The result of a tide report and the plain records of the tide database.

#include "engine/base/export.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tidedb {

struct StationRow {
    std::string stationId;
    std::string stationName;
    double longitude = 0.0;
    double latitude = 0.0;
    std::shared_ptr<float> datum;
    std::string localTimeZone;
    std::string amplitudeUnits;
    std::string stationType;
    std::shared_ptr<int64_t> zoneOffset;
    std::shared_ptr<std::string> referenceStationId;
    std::shared_ptr<int64_t> minTimeAdd;
    std::shared_ptr<double> minLevelAdd;
    std::shared_ptr<double> minLevelMultiply;
    std::shared_ptr<int64_t> maxTimeAdd;
    std::shared_ptr<double> maxLevelAdd;
    std::shared_ptr<double> maxLevelMultiply;
    std::shared_ptr<int64_t> floodBeginsOffset;
    std::shared_ptr<int64_t> ebbBeginsOffset;
    std::shared_ptr<double> ebbDir;
    std::shared_ptr<double> floodDir;
    std::string countryCode;
};

struct PredictionSample {
    int64_t time = 0;
    double value = 0.0;
};

struct PredictionEvent {
    int32_t kind = 0;
    int64_t time = 0;
    double value = 0.0;
};

struct RefStationInfo {
    std::shared_ptr<StationRow> referencePort;
    std::vector<std::string> referencePorts;
};

struct QOV_EXPORT StationPredictionVals {
    std::vector<PredictionSample> samples;
    std::vector<double> bearings;
    std::vector<PredictionEvent> events;
    std::shared_ptr<double> maxValue;
    std::shared_ptr<double> minValue;
    std::string timeZone;
    std::shared_ptr<RefStationInfo> refStationInfo;
    std::string stationName;

    // Converts the report in place from `sourceUnit` (1 metres, 4 knots) to
    // `outputType`; see convertReportValue.
    void convertUnits(int32_t sourceUnit, int32_t outputType);
};

// Output unit codes: 0 feet, 1 metres, 2 fathoms (from metres); 3 km/h,
// 4 knots, 5 mph, 6 cm/s (from knots).
QOV_EXPORT double convertFromMetre(double value, int32_t outputType);
QOV_EXPORT double convertFromKnots(double value, int32_t outputType);
QOV_EXPORT double convertReportValue(double value, int32_t sourceUnit, int32_t outputType);

} // namespace tidedb
