/*
 * Turns five comfortable values and a fixed wind table into colour scales, and shares them between
 * threads through one process-wide object. Setting values builds a complete new set of scales and
 * swaps it in atomically; reading returns the current set, or installs the default one when none
 * is held. Readers hold shared ownership, so a set they took stays alive after it is replaced or
 * the slot is cleared. The slot and the held scales must be touched only through the std::atomic_*
 * functions.
 */
#include "engine/globals/shared_tile_worker_data.hpp"

#include "engine/util/log.hpp"

#include <cmath>

namespace navglh {

namespace {

constexpr QovRgbaStruct rgb(uint8_t r, uint8_t g, uint8_t b) {
    return QovRgbaStruct{r, g, b, 255};
}

// The rows run upwards without gaps: the upper bound of one is the lower bound of the next. With
// half-open bands a value of 360 belongs to the third row, not the second, so move both bounds
// together when editing.
std::shared_ptr<const WeatherBands> makeWindBands() {
    static const struct {
        double lower, upper;
        QovRgbaStruct colour;
    } table[] = {
        {0, 154, rgb(211, 224, 234)},     {154, 360, rgb(207, 234, 255)},   {360, 668, rgb(135, 224, 166)},
        {668, 874, rgb(35, 143, 101)},    {874, 1183, rgb(243, 252, 143)},  {1183, 1389, rgb(244, 241, 6)},
        {1389, 1697, rgb(243, 166, 128)}, {1697, 1903, rgb(255, 120, 56)},  {1903, 2212, rgb(10, 97, 255)},
        {2212, 2417, rgb(20, 42, 255)},   {2417, 2726, rgb(186, 122, 80)},  {2726, 2932, rgb(139, 21, 21)},
        {2932, 3249, rgb(249, 105, 122)}, {3249, 3446, rgb(255, 20, 49)},   {3446, 9999, rgb(255, 26, 208)},
    };
    auto bands = std::make_shared<WeatherBands>();
    bands->reserve(std::size(table));
    for (const auto& row : table) bands->push_back(WeatherBand{row.lower, row.upper, row.colour});
    return bands;
}

std::shared_ptr<const WeatherRamp> shareRamp(uint32_t comfortable, bool transparentStart, double factor) {
    return std::make_shared<const WeatherRamp>(makeComfortRamp(comfortable, transparentStart, factor));
}

// The process-wide slot.
std::shared_ptr<SharedTileWorkderData> slot; // atomic access only

} // namespace

WeatherRamp makeComfortRamp(uint32_t comfortable, bool transparentStart, double factor) {
    const double c = double(comfortable);
    // llround takes halves away from zero: 150 with factor 0.75 gives 112.5, so green sits at 113.
    // A comfortable value of 0 puts the first three stops at 0 and red at 1.
    const uint32_t green = uint32_t(std::llround(factor * c));
    return WeatherRamp{
        {0.0, QovRgbaStruct{255, 255, 255, uint8_t(transparentStart ? 0 : 255)}},
        {double(green), rgb(0, 255, 0)},
        {c, rgb(255, 255, 0)},
        {double(uint32_t(comfortable + 1u)), rgb(255, 0, 0)},
    };
}

// The comparison is case-sensitive, so "Wind" gives -1. Codes 2 to 5 must stay in step with the
// cases of rampForKind().
int32_t weatherKindFromName(const std::string& name) {
    if (name == "wind") return 0;
    if (name == "wave") return 1;
    if (name == "prec") return 2;
    if (name == "pres") return 3;
    if (name == "atmp") return 4;
    if (name == "gust") return 5;
    return -1;
}

WeatherColourScales::WeatherColourScales()
    : WeatherColourScales(defaultComfortableWave,
                          defaultComfortablePrecipitation,
                          defaultComfortablePressure,
                          defaultComfortableAirTemperature,
                          defaultComfortableGust) {}

// Precipitation alone starts transparent, and air temperature alone puts green at 0.9 of its
// value: 31314 gives 28183. Wind takes no value because its bands are fixed.
WeatherColourScales::WeatherColourScales(uint32_t wave,
                                         uint32_t precipitation,
                                         uint32_t pressure,
                                         uint32_t airTemperature,
                                         uint32_t gust)
    : windBands_(makeWindBands()),
      waveRamp_(shareRamp(wave, false, 0.75)),
      precipitationRamp_(shareRamp(precipitation, true, 0.75)),
      pressureRamp_(shareRamp(pressure, false, 0.75)),
      airTemperatureRamp_(shareRamp(airTemperature, false, 0.9)),
      gustRamp_(shareRamp(gust, false, 0.75)) {}

// Kind 0 (wind) and -1 (unknown name) both end in the default case; the wind colours themselves
// come from windBands().
const WeatherRamp& WeatherColourScales::rampForKind(int32_t kind) const {
    switch (kind) {
    case 2: return *precipitationRamp_;
    case 3: return *pressureRamp_;
    case 4: return *airTemperatureRamp_;
    case 5: return *gustRamp_;
    default: return *waveRamp_;
    }
}

// The scales pointer starts null and stays so until the first set or read.
SharedTileWorkderData::SharedTileWorkderData() = default;

SharedTileWorkderData::~SharedTileWorkderData() {
    navgl::Log::record(navgl::EventSeverity::Info, navgl::Event::General,
                       std::string("SharedTileWorkderData::~SharedTileWorkderData()"));
}

std::shared_ptr<SharedTileWorkderData> SharedTileWorkderData::getOrCreate() {
    std::shared_ptr<SharedTileWorkderData> current = std::atomic_load(&slot);
    if (current) return current;
    auto fresh = std::make_shared<SharedTileWorkderData>();
    // On failure the exchange writes the installed pointer into `current`, so both racing callers
    // return the same object. The loser's `fresh` is destroyed on return, which also logs the
    // destructor message.
    if (std::atomic_compare_exchange_strong(&slot, &current, fresh)) return fresh;
    return current; // another thread installed one first
}

std::shared_ptr<SharedTileWorkderData> SharedTileWorkderData::get() {
    return std::atomic_load(&slot);
}

void SharedTileWorkderData::clear() {
    std::atomic_store(&slot, std::shared_ptr<SharedTileWorkderData>());
}

void SharedTileWorkderData::addWeatherComfortableValues(uint32_t wave,
                                                        uint32_t precipitation,
                                                        uint32_t pressure,
                                                        uint32_t airTemperature,
                                                        uint32_t gust) {
    // The temporary share keeps the object alive for the whole call, even if clear() empties the
    // slot meanwhile.
    getOrCreate()->setWeatherComfortableValues(wave, precipitation, pressure, airTemperature, gust);
}

void SharedTileWorkderData::setWeatherComfortableValues(uint32_t wave,
                                                        uint32_t precipitation,
                                                        uint32_t pressure,
                                                        uint32_t airTemperature,
                                                        uint32_t gust) {
    // Built in full before the store, so a reader sees either the old five values or the new five,
    // not a mixture.
    std::shared_ptr<const WeatherColourScales> next =
        std::make_shared<const WeatherColourScales>(wave, precipitation, pressure, airTemperature, gust);
    std::atomic_store(&scales_, std::move(next));
}

std::shared_ptr<const WeatherColourScales> SharedTileWorkderData::getWeatherColourScales() const {
    std::shared_ptr<const WeatherColourScales> current = std::atomic_load(&scales_);
    if (current) return current;
    std::shared_ptr<const WeatherColourScales> defaults = std::make_shared<const WeatherColourScales>();
    // The exchange succeeds only while the pointer is still null, so values set after the load
    // above win over the defaults.
    if (std::atomic_compare_exchange_strong(&scales_, &current, defaults)) return defaults;
    return current; // set (or defaulted) meanwhile on another thread
}

} // namespace navglh
