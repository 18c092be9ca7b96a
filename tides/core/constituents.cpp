/*
 * Computes the tide level and its first two time derivatives as a sum of cosines, one per
 * constituent. Building a ConstituentSet checks the yearly tables, applies a station's offsets to
 * amplitudes, phases and datum, finds upper bounds over all years and loads a first year. A query
 * goes from derivativeAt(), which keeps recent results, to evaluate(), which loads the year needed
 * and calls sums(), or blend() near a change of year. The loaded year, its epoch and the work
 * arrays are state shared by all queries, so calls on one set must not overlap.
 */
#include "tides/core/constituents.hpp"

#include "tides/core/trig.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tidecore {

namespace {
constexpr double pi = 3.14159265358979323846;
}

// Degrees per hour to radians per second: pi / 180 / 3600 is pi / 648000. A speed of 30 gives
// about 1.4544e-4, which over 43200 s makes one full turn.
Speed::Speed(double degreesPerHour) : _rps(degreesPerHour * pi / 648000.0) {}

Amplitude::Amplitude(UnitsT units, double value) : PredictionValue(units, value) {
    TIDE_REQUIRE(value >= 0.0);
}
Amplitude::Amplitude(const PredictionValue& v) : PredictionValue(v) { TIDE_REQUIRE(!(_value < 0.0)); }

// A negative factor is refused because it would break the rule that an amplitude is never below
// zero.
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
// Zulu marks a zero without units. A sum can therefore start empty and take the units of its first
// addend; after that, an addend in other units is refused rather than converted.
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

// Angles come in as degrees and are kept as radians. The epoch is also negated, so that it is
// added to the angle of the cosine: an epoch of 90 is stored as -pi/2.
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
    // The sum is taken in 64 bits, since a huge start year could wrap around in unsigned
    // arithmetic and pass the check.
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

// Turns a year into a table position, with both end years included: for tables from 1970, the year
// 2000 is position 30. Both yearly lookups go through here, and the subtraction relies on the
// fatal error not returning.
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

    // Multiply first, then add: a datum of 2.0 with factor 1.1 and addition 0.1 becomes 2.3, where
    // the other order would give 2.31.
    _datum = _datum * adj.levelMultiply();
    _datum.addWithConversion(adj.levelAdd());

    // Lowering the phase by speed times the added time delays the curve by that time. At 30
    // degrees per hour, 1800 s takes off 15 degrees, and each angle is reached 1800 s later.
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
            // No cosine exceeds one in size, so the sum of amplitude times speed to the power d
            // bounds derivative d within this year. The largest sum over all years is kept.
            Amplitude s;
            for (uint32_t i = 0; i < _length; ++i)
                s += yearly[i] * speedPowers[d * _length + i];
            if (s > _maxDerivatives[d])
                _maxDerivatives[d] = s;
        }
        // The six largest amplitudes of the year, or all of them when there are fewer, give the
        // estimate of the amplitude.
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
    // The bounds describe curves of single years. The terms that blend() adds from the slope of
    // its weight are not counted in them, and this leaves a tenth of headroom.
    for (auto& d : _maxDerivatives)
        d *= 1.1;
    if (_maxAmplitudeHeuristic.Units() == Units::knotsSquared)
        _maxAmplitudeHeuristic.convert(Units::knots);
    // Written as a negation so that NaN is refused along with zero.
    if (!(_maxAmplitudeHeuristic.val() > 0.0))
        Global::reportError(Global::CORRUPT_HARMONICS_FILE,
                            Dstr("A station's constituents have no amplitude."), Global::fatal);

    // Only the year loaded first; evaluate() switches when a query needs another. Tables from 2040
    // to 2050 hold none of the three preferred years and start at 2045.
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
    _angles.resize(_length);
    _sines.resize(_length);
    _cosines.resize(_length);
    // Must stay last: it writes into the arrays sized above and reads the speeds.
    changeYear(Year(initial));
}

// Loads one year's amplitudes, phases and epoch. The three must belong together, because sums()
// takes its time from this epoch.
void ConstituentSet::changeYear(Year y) {
    _currentYear = y;
    for (uint32_t i = 0; i < _length; ++i) {
        const Constituent& c = _constituents[i];
        _amplitudes[i] = c.amplitude * c.nodeFactor(y);
        _phases[i] = c.phase + c.equilibriumArgument(y);
        // Row n holds amplitude times speed to the power n, so that sums() needs no powers: a, a
        // w, a w^2.
        double a = _amplitudes[i].val();
        for (unsigned n = 0; n <= maxDeriv; ++n) {
            _scaledAmplitudes[n * _length + i] = a;
            a *= _speeds[i];
        }
    }
    _epoch = Timestamp(y);
    // May be null at the end of the time range, and evaluate() tests for that; only a null start
    // of the year is fatal.
    _nextEpoch = Timestamp(y + 1);
    if (_epoch.isNull())
        Global::reportError(Global::TIMESTAMP_OVERFLOW, Global::fatal);
}

// The argument delta is in seconds from the epoch of the loaded year. It may be negative or run
// past the year's end, as happens when blend() extends a year's curve beyond its own borders.
void ConstituentSet::sums(double delta, Derivatives& out) {
    // Every amplitude carries the units of the first (the set refuses mixed
    // units when it is built). The derivative n of a cos(x) is a w^n
    // cos(x + n pi/2): cos, -sin, -cos.
    const double* w = _speeds.data();
    const double* p = _phases.data();
    double* x = _angles.data();
    for (uint32_t i = 0; i < _length; ++i)
        x[i] = p[i] + w[i] * delta;
    sinCos(x, _sines.data(), _cosines.data(), _length);
    const double* a0 = _scaledAmplitudes.data();
    const double* a1 = a0 + _length;
    const double* a2 = a1 + _length;
    const double* sn = _sines.data();
    const double* cs = _cosines.data();
    double r0 = 0.0, r1 = 0.0, r2 = 0.0;
    for (uint32_t i = 0; i < _length; ++i) {
        r0 += a0[i] * cs[i];
        r1 += a1[i] * sn[i];
        r2 += a2[i] * cs[i];
    }
    static_assert(maxDeriv == 2, "the sums give derivatives 0 to 2");
    const UnitsT u = _amplitudes[0].Units();
    out[0] = PredictionValue(u, r0);
    // The sign of -sin and -cos is applied once to the finished sum.
    out[1] = PredictionValue(u, -r1);
    out[2] = PredictionValue(u, -r2);
}

// Passes smoothly from the curve of y0 to that of y0 + 1, whose tables would otherwise meet with a
// jump. The position s is -1 at the start of the blend, 0 at the new year and 1 at the end; E and
// L hold the earlier and the later year's values.
void ConstituentSet::blend(const Timestamp& t, Year y0, double s, Derivatives& out) {
    Derivatives E, L;
    const Year y1 = y0 + 1;
    // The time since the epoch of the year whose values are loaded.
    auto fill = [&](Derivatives& into) { sums(double((t - _epoch).s()), into); };
    // Beginning with the year already loaded saves one changeYear(). The other year is loaded on
    // return, so evaluate() must check the year again on its next call.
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
        // The weight of the later year and its first two derivatives by s. It is 0 at s = -1, 0.5
        // at 0, about 0.896 at 0.5 and 1 at 1. Both derivatives vanish at the ends, so level,
        // slope and curvature join the unblended curve without a step.
        w[0] = ((3.0 * s2 - 10.0) * s2 + 15.0) * s * 0.0625 + 0.5;
        w[1] = ((s2 - 2.0) * s2 + 1.0) * 0.9375;
        w[2] = (s2 - 1.0) * s * 3.75;
    } else {
        w[0] = s > 0.0 ? 1.0 : 0.0;
        w[1] = w[2] = 0.0;
    }
    for (unsigned n = 0; n <= maxDeriv; ++n) {
        PredictionValue r = E[n];
        double c = 1.0;
        for (unsigned k = 0; k <= n; ++k) {
            // Product rule for E + (L - E) w. The factor c holds the binomial coefficient and one
            // division by the half width for each derivative of w, which is taken by s and not by
            // seconds. For n = 2 it runs through 1, 2/H and 1/H^2, with H the half width.
            r += (L[n - k] - E[n - k]) * (c * w[k]);
            c *= (double(n - k) / double(k + 1)) * (1.0 / double(blendHalfWidth));
        }
        out[n] = r;
    }
}

PredictionValue ConstituentSet::convertOut(PredictionValue v) const {
    TIDE_REQUIRE(!Units::isCurrent(_preferredLengthUnits));
    if (v.Units() != Units::zulu && !Units::isCurrent(v.Units()) &&
        v.Units() != _preferredLengthUnits)
        v.convert(_preferredLengthUnits);
    return v;
}

// One evaluation fills all derivatives of a time, so asking for the level and then the slope at
// the same moment sums only once.
PredictionValue ConstituentSet::derivativeAt(const Timestamp& t, unsigned deriv) {
    TIDE_REQUIRE(deriv <= maxDeriv);
    TIDE_REQUIRE(!t.isNull());
    const uint64_t key = uint64_t(t.timet());
    // Multiplying spreads evenly spaced times over the slots, and the top 8 bits choose one. Two
    // times can share a slot; the stored time is compared below, and the newer result replaces the
    // older.
    Recent& slot = _recent[((key * 0x9E3779B97F4A7C15ull) >> 56) % recentSize];
    if (!slot.valid || slot.t != t.timet()) {
        // Marked empty first: a refused year leaves no half-written entry.
        slot.valid = false;
        evaluate(t, slot.values);
        slot.t = t.timet();
        slot.valid = true;
    }
    return slot.values[deriv];
}

void ConstituentSet::evaluate(const Timestamp& t, Derivatives& out) {
    // Saves working out the calendar year for queries that stay in the loaded year.
    const bool inCurrentYear = !_nextEpoch.isNull() && t >= _epoch && t < _nextEpoch;
    const Year y = inCurrentYear ? _currentYear : t.year();
    if (y != _currentYear)
        changeYear(y);
    const int64_t delta = (t - _epoch).s();
    // A time this close to the start of a year also needs the tables of the year before, and one
    // close to the end those of the year after; a year outside the tables ends in
    // YEAR_NOT_IN_TABLE.
    if (delta <= blendHalfWidth) {
        blend(t, y - 1, double(delta) / double(blendHalfWidth), out);
    } else if (!_nextEpoch.isNull() && (_nextEpoch - t).s() <= blendHalfWidth) {
        blend(t, y, -double((_nextEpoch - t).s()) / double(blendHalfWidth), out);
    } else {
        sums(double(delta), out);
    }
    for (PredictionValue& v : out)
        v = convertOut(v);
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
    // Remembered values are already converted to the old units, so they have to be dropped.
    _recent.fill(Recent());
}

// Stored in its own units and converted on each request, so a later setLengthUnits() takes effect
// here too.
PredictionValue ConstituentSet::datum() const { return convertOut(_datum); }
PredictionValue ConstituentSet::maxAmplitudeHeuristic() const {
    return convertOut(_maxAmplitudeHeuristic);
}
PredictionValue ConstituentSet::maxDerivative(unsigned deriv) const {
    // Goes one order further than derivativeAt(), which gives a bound on how fast the highest
    // derivative can change.
    TIDE_REQUIRE(deriv <= maxDeriv + 1);
    return convertOut(_maxDerivatives[deriv]);
}

} // namespace tidecore
