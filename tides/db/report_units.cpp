/*
 * Scales tide heights and current speeds by a factor picked from the source and output unit codes,
 * for one number or a whole report in place.
 */
#include "tides/db/report_record.hpp"

namespace tidedb {

double convertFromMetre(double value, int32_t outputType) {
    switch (outputType) {
    case 0: return value * 3.28084;
    case 2: return value * 0.54681;
    default: return value;
    }
}

double convertFromKnots(double value, int32_t outputType) {
    switch (outputType) {
    case 3: return value * 1.852;
    case 5: return value * 1.15078;
    case 6: return value * 51.4444;
    default: return value;
    }
}

double convertReportValue(double value, int32_t sourceUnit, int32_t outputType) {
    if (sourceUnit == 1)
        return convertFromMetre(value, outputType);
    if (sourceUnit == 4)
        return convertFromKnots(value, outputType);
    return value;
}

// Nothing here marks the report as converted, so a repeated call scales again: 2 metres to feet
// gives 6.56168, then about 21.53.
void StationPredictionVals::convertUnits(int32_t sourceUnit, int32_t outputType) {
    const bool fromKnots = sourceUnit == 4 && outputType >= 3 && outputType <= 6;
    const bool fromMetres = sourceUnit == 1 && outputType >= 0 && outputType <= 2;
    if (!fromKnots && !fromMetres)
        return;
    for (auto& s : samples)
        s.value = convertReportValue(s.value, sourceUnit, outputType);
    // Events of kind 6 to 13 keep their value unscaled.
    for (auto& e : events)
        if (e.kind < 6 || e.kind > 13)
            e.value = convertReportValue(e.value, sourceUnit, outputType);
    // Allocates a new double instead of writing through the pointer, so other holders of the old
    // one still see the unconverted extreme.
    if (maxValue)
        maxValue = std::make_shared<double>(convertReportValue(*maxValue, sourceUnit, outputType));
    if (minValue)
        minValue = std::make_shared<double>(convertReportValue(*minValue, sourceUnit, outputType));
}

} // namespace tidedb
