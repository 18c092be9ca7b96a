#pragma once

// Harmonic constituents and the constituent set of one reference station:
// the harmonic sum and its derivatives at any instant, with yearly node
// factors and equilibrium arguments blended smoothly across 1 January.

#include "tides/core/events.hpp"

#include <array>
#include <vector>

namespace tidecore {

class Speed {
public:
    Speed() = default;
    explicit Speed(double degreesPerHour);
    double radiansPerSecond() const { return _rps; }

private:
    double _rps = 0.0;
};

class Amplitude : public PredictionValue {
public:
    Amplitude() = default;
    Amplitude(UnitsT units, double value);
    explicit Amplitude(const PredictionValue& v);

    using PredictionValue::Units;
    void Units(UnitsT to) { convert(to); }
    Amplitude& operator*=(double levelMultiply);
    Amplitude operator*(double levelMultiply) const;
    Amplitude& operator+=(const Amplitude& addend);
};

class Constituent {
public:
    // Both lists must hold at least numberOfYears values (element k belongs to
    // year startYear + k); numberOfYears must be at least 1.
    Constituent(double speedDegreesPerHour, unsigned startYear, unsigned numberOfYears,
                const std::vector<float>& args, const std::vector<float>& nodes,
                const Amplitude& amplitude, float epoch);

    double equilibriumArgument(Year year) const;
    double nodeFactor(Year year) const;
    Year firstValidYear() const { return _firstValidYear; }
    Year lastValidYear() const { return _lastValidYear; }

    Speed speed;
    Amplitude amplitude;
    double phase = 0.0;

private:
    std::size_t index(Year year) const;

    SafeVector<double> _args;
    SafeVector<double> _nodes;
    Year _firstValidYear;
    Year _lastValidYear;
};

class ConstituentSet {
public:
    static constexpr unsigned maxDeriv = 2;
    static constexpr int64_t blendHalfWidth = 3600;

    ConstituentSet(const SafeVector<Constituent>& constituents, const PredictionValue& datum,
                   const TimeLevelOffsets& adjustments = TimeLevelOffsets());

    PredictionValue derivativeAt(const Timestamp& t, unsigned deriv);
    UnitsT valueUnits() const;
    void setLengthUnits(UnitsT units);
    PredictionValue datum() const;
    PredictionValue maxAmplitudeHeuristic() const;
    PredictionValue maxDerivative(unsigned deriv) const;
    Year currentYear() const { return _currentYear; }

private:
    // The level and its derivatives 0 to maxDeriv at one instant.
    using Derivatives = std::array<PredictionValue, maxDeriv + 1>;

    void changeYear(Year y);
    void sums(double delta, Derivatives& out);
    void blend(const Timestamp& t, Year y0, double s, Derivatives& out);
    PredictionValue convertOut(PredictionValue v) const;
    void evaluate(const Timestamp& t, Derivatives& out);

    // The last instants asked for, with every derivative: the searches ask
    // for the slope and the curvature at one instant, and for the same
    // instant again (a bracket end, the level at a found extremum). Every
    // entry is what evaluate gives; emptied when the length units change.
    struct Recent {
        int64_t t = 0;
        bool valid = false;
        Derivatives values;
    };
    static constexpr std::size_t recentSize = 256;
    std::array<Recent, recentSize> _recent{};

    SafeVector<Constituent> _constituents;
    uint32_t _length = 0;
    PredictionValue _datum;
    SafeVector<Amplitude> _amplitudes;
    SafeVector<double> _phases;
    // Per constituent of the current year: the speed in radians per second
    // and the amplitude times the speed to the power n (n = 0 to maxDeriv),
    // multiplied in the same order as the sum always did.
    std::vector<double> _speeds;
    std::vector<double> _scaledAmplitudes;
    // Room for the angles of one sum and their sines and cosines.
    std::vector<double> _angles, _sines, _cosines;
    Amplitude _maxAmplitudeHeuristic;
    std::array<Amplitude, maxDeriv + 2> _maxDerivatives{};
    Year _currentYear{2000};
    Timestamp _epoch;
    Timestamp _nextEpoch;
    UnitsT _preferredLengthUnits = Units::meters;
};

} // namespace tidecore
