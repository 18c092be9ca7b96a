#pragma once

// The series a station fills for a report (Station::fillPredictionVals):
// the sampled levels with the extremes among them in time order, every event
// of the window, and the highest and lowest extreme. The tide database's
// report (tidedb::StationPredictionVals) is this series with the report's own
// fields added.

#include <cstdint>
#include <memory>
#include <vector>

namespace tidecore {

struct PredictionSample {
    int64_t time = 0; // seconds since the epoch
    double value = 0.0;
};

struct PredictionEvent {
    int32_t kind = 0; // TideEvent::Kind
    int64_t time = 0; // seconds since the epoch
    double value = 0.0; // NaN for the events that have no level
};

struct PredictionSeries {
    std::vector<PredictionSample> samples;
    std::vector<PredictionEvent> events;
    std::shared_ptr<double> maxValue; // null when the window has no extreme
    std::shared_ptr<double> minValue;
};

} // namespace tidecore
