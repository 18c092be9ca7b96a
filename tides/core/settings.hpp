#pragma once

// The engine's built-in settings table. Only "ga" (graph aspect) and "em"
// (event mask) are read by predictions; the other rows are carried.

#include "tides/core/units.hpp"

#include <map>
#include <vector>

namespace tidecore {

struct Configurable {
    enum Kind : int32_t { setting = 0, switchOnly = 1 };
    enum Representation : int32_t {
        unsignedRep = 0,
        doubleRep,
        charRep,
        dstrRep,
        predictionValueRep,
        dstrVectorRep
    };
    enum ValueCheck : int32_t {
        booleanValue = 0,
        positiveInteger,
        positiveDouble,
        nonnegativeDouble,
        fraction,
        globeLongitude,
        modeChar,
        formatChar,
        graphStyleChar,
        colorText,
        unitsText,
        nonEmptyText,
        eventMaskText,
        noCheck,
        nonEmptyTextOrList
    };

    Dstr shortName;
    Dstr longName;
    Dstr description;
    Kind kind = setting;
    Representation representation = unsignedRep;
    ValueCheck valueCheck = booleanValue;
    bool isNull = false;
    uint32_t unsignedValue = 0;
    double doubleValue = 0.0;
    char charValue = 0;
    Dstr textValue;
    PredictionValue predictionValue;
    std::vector<Dstr> textListValue;
    uint32_t minValue = 0;
};

class Settings : public std::map<Dstr, Configurable> {
public:
    Settings(); // the built-in table
    // True when the row's value fails its check (after a fatal report when
    // context is not null, which throws).
    static bool checkConfigurable(const Dstr& context, const Configurable& row);
};

bool isValidEventMask(const Dstr& text);

namespace Global {
Settings& settings();
} // namespace Global

} // namespace tidecore
