#pragma once

// The result of a tide report and the plain records of the tide database.

#include "engine/base/export.hpp"
#include "tides/core/prediction_series.hpp"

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

using PredictionSample = tidecore::PredictionSample;
using PredictionEvent = tidecore::PredictionEvent;

struct RefStationInfo {
    std::shared_ptr<StationRow> referencePort;
    std::vector<std::string> referencePorts;
};

// The station's series (samples, events, highest and lowest extreme, filled
// by the tide engine) with what the report adds.
struct QOV_EXPORT StationPredictionVals : tidecore::PredictionSeries {
    std::vector<double> bearings;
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
