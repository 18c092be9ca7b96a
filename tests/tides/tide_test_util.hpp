/*
 * Builds small synthetic stations from chosen cosine terms, so that a test can work out the right
 * answer on its own. Terms become constituents with flat yearly tables, makeSet joins them with a
 * datum, and makeStation or makeSubordinate wraps the set into a fixture that has to live as long
 * as its station is used.
 */
#pragma once

#include "tides/core/station.hpp"

#include <memory>
#include <vector>

namespace tidetest {

using namespace tidecore;

// With the default factor and argument a term adds amplitude * cos(speed * hours since 1 January -
// epoch).
struct Term {
    double speedDegPerHour;
    double amplitude;
    double epochDeg;
    double nodeFactor = 1.0;
    double argDeg = 0.0;
};

inline Constituent makeConstituent(const Term& t, UnitsT units, unsigned firstYear = 1970,
                                   unsigned years = 68) {
    // The same argument serves each year, so the phase starts afresh on 1 January. The defaults
    // cover 1970 to 2037.
    std::vector<float> args(years, float(t.argDeg)), nodes(years, float(t.nodeFactor));
    return Constituent(t.speedDegPerHour, firstYear, years, args, nodes, Amplitude(units, t.amplitude),
                       float(t.epochDeg));
}

inline ConstituentSet makeSet(const std::vector<Term>& terms, double datum,
                              UnitsT units = Units::meters, unsigned firstYear = 1970,
                              unsigned years = 68,
                              const TimeLevelOffsets& adj = TimeLevelOffsets()) {
    SafeVector<Constituent> cs;
    for (const auto& t : terms)
        cs.push_back(makeConstituent(t, units, firstYear, years));
    // A set in knots squared takes its datum in knots, because the datum is added after the root.
    UnitsT datumUnits = Units::unsquared(units);
    return ConstituentSet(cs, PredictionValue(datumUnits, datum), adj);
}

// A station together with the header it refers to.
struct StationFixture {
    // Members are destroyed in reverse order, so the station goes before its header. The header is
    // on the heap and keeps its address when the fixture is moved.
    Dstr source;
    std::unique_ptr<StationHeader> header;
    std::unique_ptr<Station> station;
};

inline StationFixture makeStation(const ConstituentSet& set, bool withCoordinates = true,
                                  double lat = 50.0, double lng = -4.0) {
    StationFixture f;
    // Null coordinates leave the station without sun and moon events.
    Coordinates c = withCoordinates ? Coordinates(lat, lng) : Coordinates();
    f.header = std::make_unique<StationHeader>(f.source, 0, Dstr("Test"), c, Dstr("UTC"), true,
                                               Units::isCurrent(set.valueUnits()));
    f.station = std::make_unique<Station>(Dstr("Test"), *f.header, set, Dstr(""), CurrentBearing(),
                                          CurrentBearing(), MetaFieldVector());
    return f;
}

inline StationFixture makeSubordinate(const ConstituentSet& set, const Offsets& offsets) {
    StationFixture f;
    f.header = std::make_unique<StationHeader>(f.source, 0, Dstr("Sub"), Coordinates(50.0, -4.0),
                                               Dstr("UTC"), false,
                                               Units::isCurrent(set.valueUnits()));
    f.station = std::make_unique<SubordinateStation>(Dstr("Sub"), *f.header, set, Dstr(""),
                                                     CurrentBearing(), CurrentBearing(),
                                                     MetaFieldVector(), offsets);
    return f;
}

inline Timestamp utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
    return Timestamp(daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s);
}

} // namespace tidetest
