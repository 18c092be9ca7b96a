#pragma once

// Data every tile worker sees: the weather colour scales built from the user's
// comfortable values, in one process-wide SharedTileWorkderData object that a
// geometry tile hands to its worker with every layer list.
//
// Thread safety
// - The process-wide slot is a std::shared_ptr swapped atomically: get() gives
//   the caller its own share, clear() only drops the slot's share.
// - WeatherColourScales is immutable once built. An object holds its scales as
//   std::shared_ptr<const WeatherColourScales>, swapped atomically:
//   getWeatherColourScales() returns a share that stays valid while
//   setWeatherComfortableValues() publishes new scales on another thread, and
//   the lazy default scales are installed once (compare-and-swap), never
//   replacing scales set meanwhile.

#include "engine/base/export.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct QovRgbaStruct {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255; // 255 is opaque
};

inline bool operator==(const QovRgbaStruct& x, const QovRgbaStruct& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

namespace navglh {

// One band of a banded scale: values in [lower, upper) get `colour`.
struct WeatherBand {
    double lower = 0;
    double upper = 0;
    QovRgbaStruct colour;
};

// One stop of a colour ramp.
struct WeatherRampStop {
    double value = 0;
    QovRgbaStruct colour;
};

using WeatherBands = std::vector<WeatherBand>;
using WeatherRamp = std::vector<WeatherRampStop>;

// Default comfortable values, in hundredths of the base unit.
constexpr uint32_t defaultComfortableWave = 150;
constexpr uint32_t defaultComfortablePrecipitation = 0;
constexpr uint32_t defaultComfortablePressure = 10057568;
constexpr uint32_t defaultComfortableAirTemperature = 31314;
constexpr uint32_t defaultComfortableGust = 1117;

// Four stops: 0 white (alpha 0 when transparentStart, else 255),
// round(factor * c) green, c yellow, c + 1 red.
QOV_EXPORT WeatherRamp makeComfortRamp(uint32_t comfortable, bool transparentStart, double factor);

// "wind" 0, "wave" 1, "prec" 2, "pres" 3, "atmp" 4, "gust" 5, else -1 (exact).
QOV_EXPORT int32_t weatherKindFromName(const std::string& name);

class QOV_EXPORT WeatherColourScales {
public:
    WeatherColourScales(); // the default comfortable values
    WeatherColourScales(uint32_t wave,
                        uint32_t precipitation,
                        uint32_t pressure,
                        uint32_t airTemperature,
                        uint32_t gust);

    const WeatherBands& windBands() const { return *windBands_; }
    const WeatherRamp& waveRamp() const { return *waveRamp_; }
    const WeatherRamp& precipitationRamp() const { return *precipitationRamp_; }
    const WeatherRamp& pressureRamp() const { return *pressureRamp_; }
    const WeatherRamp& airTemperatureRamp() const { return *airTemperatureRamp_; }
    const WeatherRamp& gustRamp() const { return *gustRamp_; }

    // 2 precipitation, 3 pressure, 4 air temperature, 5 gust, anything else
    // the wave ramp.
    const WeatherRamp& rampForKind(int32_t kind) const;

private:
    std::shared_ptr<const WeatherBands> windBands_;
    std::shared_ptr<const WeatherRamp> waveRamp_;
    std::shared_ptr<const WeatherRamp> precipitationRamp_;
    std::shared_ptr<const WeatherRamp> pressureRamp_;
    std::shared_ptr<const WeatherRamp> airTemperatureRamp_;
    std::shared_ptr<const WeatherRamp> gustRamp_;
};

class QOV_EXPORT SharedTileWorkderData {
public:
    SharedTileWorkderData();
    ~SharedTileWorkderData(); // logs "SharedTileWorkderData::~SharedTileWorkderData()"
    SharedTileWorkderData(const SharedTileWorkderData&) = delete;
    SharedTileWorkderData& operator=(const SharedTileWorkderData&) = delete;

    // The process-wide object, created empty when there is none.
    static std::shared_ptr<SharedTileWorkderData> getOrCreate();
    // The process-wide object, or null.
    static std::shared_ptr<SharedTileWorkderData> get();
    // Empties the slot; holders keep their object.
    static void clear();
    // getOrCreate()->setWeatherComfortableValues(...).
    static void addWeatherComfortableValues(uint32_t wave,
                                            uint32_t precipitation,
                                            uint32_t pressure,
                                            uint32_t airTemperature,
                                            uint32_t gust);

    // Publishes scales built from the five values.
    void setWeatherComfortableValues(uint32_t wave,
                                     uint32_t precipitation,
                                     uint32_t pressure,
                                     uint32_t airTemperature,
                                     uint32_t gust);

    // The held scales; the default ones, built once, when none were set.
    // Never null.
    std::shared_ptr<const WeatherColourScales> getWeatherColourScales() const;

private:
    mutable std::shared_ptr<const WeatherColourScales> scales_; // atomic access only
};

} // namespace navglh
