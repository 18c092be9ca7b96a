#pragma once

// The forecast (prediction) types. Settings, file names, source ids and the
// exported calls number them 0 to 5; forecastTypeCode gives that number and
// forecastTypeFromCode reads one back (nothing for any other number).

#include <optional>

namespace qov {

enum class ForecastType { Wind = 0, Wave = 1, Precipitation = 2, Pressure = 3, AirTemperature = 4, Gust = 5 };

constexpr int forecastTypeCode(ForecastType type) { return static_cast<int>(type); }
constexpr std::optional<ForecastType> forecastTypeFromCode(int code) {
    return code >= 0 && code <= 5 ? std::optional<ForecastType>(static_cast<ForecastType>(code)) : std::nullopt;
}

// Precipitation, pressure, air temperature and gust: the bands of one shared
// data set (pptg), drawn as shading with value labels.
constexpr bool isPptgForecast(std::optional<ForecastType> type) {
    return type && *type != ForecastType::Wind && *type != ForecastType::Wave;
}

} // namespace qov
