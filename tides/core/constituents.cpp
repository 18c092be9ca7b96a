#include "tides/core/constituents.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tidecore {

namespace {
constexpr double pi = 3.14159265358979323846;
}

Speed::Speed(double degreesPerHour) : _rps(degreesPerHour * pi / 648000.0) {}

Amplitude::Amplitude(UnitsT units, double value) : PredictionValue(units, value) {
    TIDE_REQUIRE(value >= 0.0);
}
Amplitude::Amplitude(const PredictionValue& v) : PredictionValue(v) { TIDE_REQUIRE(!(_value < 0.0)); }

Amplitude& Amplitude::operator*=(double levelMultiply) {
    TIDE_REQUIRE(levelMultiply >= 0.0);
    _value *= levelMultiply;
    return *this;
}
Amplitude Amplitude::operator*(double levelMultiply) const {
    Amplitude r = *this;
    r *= levelMultiply;
    return r;
}
Amplitude& Amplitude::operator+=(const Amplitude& addend) {
    if (addend._units == Units::zulu) {
        TIDE_REQUIRE(addend._value == 0.0);
    } else if (_units == Units::zulu) {
        TIDE_REQUIRE(_value == 0.0);
        _value = addend._value;
        _units = addend._units;
    } else {
        TIDE_REQUIRE(_units == addend._units);
        _value += addend._value;
    }
    return *this;
}

Constituent::Constituent(double speedDegreesPerHour, unsigned startYear, unsigned numberOfYears,
                         const std::vector<float>& args, const std::vector<float>& nodes,
                         const Amplitude& amp, float epoch)
    : speed(speedDegreesPerHour), amplitude(amp), phase(double(epoch) * pi / -180.0),
      _firstValidYear(startYear), _lastValidYear(startYear) {
    // Every table read is guarded: no years, or lists shorter than the number
    // of years, are refused before anything is read.
    if (numberOfYears < 1)
        Global::reportError(Global::CORRUPT_HARMONICS_FILE,
                            Dstr("A constituent has no years in its tables."), Global::fatal);
    if (args.size() < numberOfYears || nodes.size() < numberOfYears)
        Global::reportError(
            Global::CORRUPT_HARMONICS_FILE,
            Dstr("A constituent's node factor or equilibrium argument list is shorter than its number of years."),
            Global::fatal);
    if (uint64_t(startYear) + numberOfYears - 1 > 4000)
        Global::reportError(Global::YEAR_OUT_OF_RANGE, Global::fatal);
    _lastValidYear = Year(startYear + numberOfYears - 1);
    TIDE_REQUIRE(_lastValidYear >= _firstValidYear);
    _args.resize(numberOfYears, 0.0);
    _nodes.resize(numberOfYears, 0.0);
    for (unsigned k = 0; k < numberOfYears; ++k) {
        _args[k] = double(args[k]) * pi / 180.0;
        _nodes[k] = double(nodes[k]);
    }
}

std::size_t Constituent::index(Year year) const {
    if (year < _firstValidYear || year > _lastValidYear) {
        Dstr d("The years supported by the harmonics file are ");
        d += _firstValidYear.val();
        d += " through ";
        d += _lastValidYear.val();
        d += ".\nThe offending year was ";
        d += year.val();
        d += ".\n";
        Global::reportError(Global::YEAR_NOT_IN_TABLE, d, Global::fatal);
    }
    return std::size_t(year.val() - _firstValidYear.val());
}

double Constituent::equilibriumArgument(Year year) const { return _args[index(year)]; }
double Constituent::nodeFactor(Year year) const { return _nodes[index(year)]; }

ConstituentSet::ConstituentSet(const SafeVector<Constituent>& constituents,
                               const PredictionValue& datum, const TimeLevelOffsets& adj)
    : _constituents(constituents), _length(uint32_t(constituents.size())), _datum(datum) {
    if (_length == 0)
        Global::reportError(Global::CORRUPT_HARMONICS_FILE, Dstr("A station has no constituents."),
                            Global::fatal);
    if (!(_datum.Units() == Units::zulu) && !Units::isCurrent(_datum.Units()))
        _preferredLengthUnits = _datum.Units();

    _datum = _datum * adj.levelMultiply();
    _datum.addWithConversion(adj.levelAdd());

    for (auto& c : _constituents) {
        c.amplitude *= adj.levelMultiply();
        c.phase -= c.speed.radiansPerSecond() * double(adj.timeAdd().s());
    }

    const Year first = _constituents[0].firstValidYear();
    const Year last = _constituents[0].lastValidYear();
    for (const auto& c : _constituents) {
        // Touching both ends reports YEAR_NOT_IN_TABLE for a shorter table.
        (void)c.nodeFactor(first);
        (void)c.nodeFactor(last);
    }

    std::vector<Amplitude> yearly(_length);
    // The speeds to the powers 0 to maxDeriv + 1, the same for every year.
    std::vector<double> speedPowers(std::size_t(maxDeriv + 2) * _length);
    for (unsigned d = 0; d <= maxDeriv + 1; ++d)
        for (uint32_t i = 0; i < _length; ++i)
            speedPowers[d * _length + i] = std::pow(_constituents[i].speed.radiansPerSecond(), double(d));
    for (Year y = first;; ++y) {
        for (uint32_t i = 0; i < _length; ++i)
            yearly[i] = _constituents[i].amplitude * _constituents[i].nodeFactor(y);
        for (unsigned d = 0; d <= maxDeriv + 1; ++d) {
            Amplitude s;
            for (uint32_t i = 0; i < _length; ++i)
                s += yearly[i] * speedPowers[d * _length + i];
            if (s > _maxDerivatives[d])
                _maxDerivatives[d] = s;
        }
        std::vector<Amplitude> sorted = yearly;
        const std::size_t take = std::min<std::size_t>(6, sorted.size());
        std::partial_sort(sorted.begin(), sorted.begin() + take, sorted.end(),
                          [](const Amplitude& a, const Amplitude& b) { return a > b; });
        Amplitude h;
        for (std::size_t i = 0; i < take; ++i)
            h += sorted[i];
        if (h > _maxAmplitudeHeuristic)
            _maxAmplitudeHeuristic = h;
        if (y == last) {
            ++y; // the year after the last must exist (YEAR_OUT_OF_RANGE otherwise)
            break;
        }
    }
    for (auto& d : _maxDerivatives)
        d *= 1.1;
    if (_maxAmplitudeHeuristic.Units() == Units::knotsSquared)
        _maxAmplitudeHeuristic.convert(Units::knots);
    if (!(_maxAmplitudeHeuristic.val() > 0.0))
        Global::reportError(Global::CORRUPT_HARMONICS_FILE,
                            Dstr("A station's constituents have no amplitude."), Global::fatal);

    unsigned initial;
    auto within = [&](unsigned y) { return first.val() <= y && y <= last.val(); };
    if (within(2000))
        initial = 2000;
    else if (within(1970))
        initial = 1970;
    else if (within(2037))
        initial = 2037;
    else
        initial = (first.val() + last.val()) / 2;

    _amplitudes.resize(_length);
    _phases.resize(_length, 0.0);
    _speeds.resize(_length);
    for (uint32_t i = 0; i < _length; ++i)
        _speeds[i] = _constituents[i].speed.radiansPerSecond();
    _scaledAmplitudes.resize(std::size_t(maxDeriv + 1) * _length);
    changeYear(Year(initial));
}

void ConstituentSet::changeYear(Year y) {
    _currentYear = y;
    for (uint32_t i = 0; i < _length; ++i) {
        const Constituent& c = _constituents[i];
        _amplitudes[i] = c.amplitude * c.nodeFactor(y);
        _phases[i] = c.phase + c.equilibriumArgument(y);
        double a = _amplitudes[i].val();
        for (unsigned n = 0; n <= maxDeriv; ++n) {
            _scaledAmplitudes[n * _length + i] = a;
            a *= _speeds[i];
        }
    }
    _epoch = Timestamp(y);
    _nextEpoch = Timestamp(y + 1);
    if (_epoch.isNull())
        Global::reportError(Global::TIMESTAMP_OVERFLOW, Global::fatal);
}

PredictionValue ConstituentSet::sum(unsigned n, double delta) const {
    // Every amplitude carries the units of the first (the set refuses mixed
    // units when it is built).
    TIDE_REQUIRE(n <= maxDeriv);
    const double shift = double(n) * pi / 2.0;
    const double* a = _scaledAmplitudes.data() + std::size_t(n) * _length;
    const double* w = _speeds.data();
    const double* p = _phases.data();
    double r = a[0] * std::cos(p[0] + w[0] * delta + shift);
    for (uint32_t i = 1; i < _length; ++i)
        r += a[i] * std::cos(p[i] + w[i] * delta + shift);
    return PredictionValue(_amplitudes[0].Units(), r);
}

PredictionValue ConstituentSet::blend(const Timestamp& t, Year y0, double s, unsigned n) {
    TIDE_REQUIRE(n <= maxDeriv);
    PredictionValue E[maxDeriv + 1], L[maxDeriv + 1];
    const Year y1 = y0 + 1;
    auto fill = [&](PredictionValue* out) {
        const double delta = double((t - _epoch).s());
        for (unsigned k = 0; k <= n; ++k)
            out[k] = sum(k, delta);
    };
    if (_currentYear == y1) {
        fill(L);
        changeYear(y0);
        fill(E);
    } else {
        if (_currentYear != y0)
            changeYear(y0);
        fill(E);
        changeYear(y1);
        fill(L);
    }
    double w[3];
    const double s2 = s * s;
    if (s2 < 1.0) {
        w[0] = ((3.0 * s2 - 10.0) * s2 + 15.0) * s * 0.0625 + 0.5;
        w[1] = ((s2 - 2.0) * s2 + 1.0) * 0.9375;
        w[2] = (s2 - 1.0) * s * 3.75;
    } else {
        w[0] = s > 0.0 ? 1.0 : 0.0;
        w[1] = w[2] = 0.0;
    }
    PredictionValue r = E[n];
    double c = 1.0;
    for (unsigned k = 0; k <= n; ++k) {
        r += (L[n - k] - E[n - k]) * (c * w[k]);
        c *= (double(n - k) / double(k + 1)) * (1.0 / double(blendHalfWidth));
    }
    return r;
}

PredictionValue ConstituentSet::convertOut(PredictionValue v) const {
    TIDE_REQUIRE(!Units::isCurrent(_preferredLengthUnits));
    if (v.Units() != Units::zulu && !Units::isCurrent(v.Units()) &&
        v.Units() != _preferredLengthUnits)
        v.convert(_preferredLengthUnits);
    return v;
}

PredictionValue ConstituentSet::derivativeAt(const Timestamp& t, unsigned deriv) {
    TIDE_REQUIRE(deriv <= maxDeriv);
    TIDE_REQUIRE(!t.isNull());
    const uint64_t key = uint64_t(t.timet());
    Recent& slot = _recent[((key * 0x9E3779B97F4A7C15ull) >> 56 ^ deriv) % recentSize];
    if (slot.deriv == deriv && slot.t == t.timet())
        return slot.value;
    const PredictionValue v = evaluate(t, deriv);
    slot.t = t.timet();
    slot.deriv = deriv;
    slot.value = v;
    return v;
}

PredictionValue ConstituentSet::evaluate(const Timestamp& t, unsigned deriv) {
    const bool inCurrentYear = !_nextEpoch.isNull() && t >= _epoch && t < _nextEpoch;
    const Year y = inCurrentYear ? _currentYear : t.year();
    if (y != _currentYear)
        changeYear(y);
    const int64_t delta = (t - _epoch).s();
    PredictionValue r;
    if (delta <= blendHalfWidth) {
        r = blend(t, y - 1, double(delta) / double(blendHalfWidth), deriv);
    } else if (!_nextEpoch.isNull() && (_nextEpoch - t).s() <= blendHalfWidth) {
        r = blend(t, y, -double((_nextEpoch - t).s()) / double(blendHalfWidth), deriv);
    } else {
        r = sum(deriv, double(delta));
    }
    return convertOut(r);
}

UnitsT ConstituentSet::valueUnits() const {
    const UnitsT u = _constituents[0].amplitude.Units();
    if (u != Units::zulu && Units::isCurrent(u))
        return u;
    return _preferredLengthUnits;
}

void ConstituentSet::setLengthUnits(UnitsT units) {
    TIDE_REQUIRE(!Units::isCurrent(units));
    _preferredLengthUnits = units;
    _recent.fill(Recent());
}

PredictionValue ConstituentSet::datum() const { return convertOut(_datum); }
PredictionValue ConstituentSet::maxAmplitudeHeuristic() const {
    return convertOut(_maxAmplitudeHeuristic);
}
PredictionValue ConstituentSet::maxDerivative(unsigned deriv) const {
    TIDE_REQUIRE(deriv <= maxDeriv + 1);
    return convertOut(_maxDerivatives[deriv]);
}

} // namespace tidecore
