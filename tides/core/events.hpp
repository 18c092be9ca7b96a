#pragma once

// Predicted events, the engine-wide intervals, the time and level offsets of
// subordinate stations, and the organizer that collects events in time order.

#include "tides/core/units.hpp"

#include <map>

namespace tidecore {

namespace Global {
inline constexpr Interval zeroInterval{0};
inline constexpr Interval eventPrecision{15};
inline constexpr Interval oneMinute{60};
inline constexpr Interval oneHour{3600};
inline constexpr Interval oneDay{86400};
inline constexpr Interval duplicateEventInterval{60 - 1};
inline constexpr double eventToleranceDays = 15.0 / 86400.0;
} // namespace Global

class NullablePredictionValue : public Nullable {
public:
    NullablePredictionValue() = default;
    NullablePredictionValue(const PredictionValue& v) : _pv(v) { _isNull = false; }

    UnitsT Units() const;
    double val() const;
    void Units(UnitsT to);
    void operator*=(double x);
    void operator+=(const PredictionValue& addend); // with conversion
    const PredictionValue& pv() const;

private:
    PredictionValue _pv;
};

class TideEvent {
public:
    enum Kind : int32_t {
        maximum = 0,
        minimum,
        slackFloodBegins,
        slackEbbBegins,
        // Crossings of a mark level: they keep their numbers in the reports,
        // but no station has a mark level, so none occurs.
        markRising,
        markFalling,
        sunrise,
        sunset,
        moonrise,
        moonset,
        newMoon,
        firstQuarter,
        fullMoon,
        lastQuarter,
        sample
    };

    Timestamp time;
    Kind kind = maximum;
    NullablePredictionValue level;
    bool isCurrent = false;
    Timestamp uncorrectedEventTime;
    NullablePredictionValue uncorrectedEventLevel;

    bool isSunOrMoonEvent() const { return kind >= sunrise && kind <= lastQuarter; }
    bool isMinimumCurrent() const;
};

struct TimestampLess {
    bool operator()(const Timestamp& a, const Timestamp& b) const { return a < b; }
};

// Events of one prediction in time order; an event that repeats the kind of
// an entry within 59 s of it is dropped.
class EventOrganizer : public std::multimap<Timestamp, TideEvent, TimestampLess> {
public:
    void add(const TideEvent& te);
};

class TimeLevelOffsets {
public:
    TimeLevelOffsets() = default;
    // levelMultiply 0 is stored as 1; a negative one is ABSURD_OFFSETS.
    TimeLevelOffsets(Interval timeAdd, const PredictionValue& levelAdd, double levelMultiply);
    Interval timeAdd() const { return _timeAdd; }
    const PredictionValue& levelAdd() const { return _levelAdd; }
    double levelMultiply() const { return _levelMultiply; }

private:
    Interval _timeAdd;
    PredictionValue _levelAdd;
    double _levelMultiply = 1.0;
};

class Offsets {
public:
    Offsets() = default;
    Offsets(const TimeLevelOffsets& maxSide, const TimeLevelOffsets& minSide,
            const NullableInterval& floodBegins, const NullableInterval& ebbBegins)
        : _max(maxSide), _min(minSide), _floodBegins(floodBegins), _ebbBegins(ebbBegins) {}
    const TimeLevelOffsets& max() const { return _max; }
    const TimeLevelOffsets& min() const { return _min; }
    const NullableInterval& floodBegins() const { return _floodBegins; }
    const NullableInterval& ebbBegins() const { return _ebbBegins; }

private:
    TimeLevelOffsets _max;
    TimeLevelOffsets _min;
    NullableInterval _floodBegins;
    NullableInterval _ebbBegins;
};

} // namespace tidecore
