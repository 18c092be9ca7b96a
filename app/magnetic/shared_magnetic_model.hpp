#pragma once

// The process-wide magnetic model that shows bearings magnetic.
//
// Made on first use from the coefficient file when that file exists; until
// then every call looks for the file again, so a file downloaded later is
// picked up. A damaged file is refused (its message is kept for the caller to
// show) and not read again until it changes; a model already made stays in
// use until `reloadSharedGeomagneticField` replaces it with a good one.
// GUI thread only.

#include "app/magnetic/geomagnetic_field.hpp"

#include <string>

namespace qov::weather {

// The model, or null when there is none (bearings stay true).
QovGeomagneticField* sharedGeomagneticField(const std::string& coefficientFilePath,
                                            const std::string& geoidFilePath);

// Builds a new model from the files and, when that succeeds, puts it in place
// of the old one. Returns an empty text on success, else the reason; the
// previous model is then kept.
std::string reloadSharedGeomagneticField(const std::string& coefficientFilePath,
                                         const std::string& geoidFilePath);

// Why the last attempt to make the shared model failed (empty when it did not).
std::string sharedGeomagneticFieldError();

// Drops the shared model (tests).
void resetSharedGeomagneticField();

// How a bearing is shown: the magnetic value with " M" when a model exists,
// the true value with " T" when the model is past its validity or the
// horizontal field at the position is too weak to steer by, else the
// true value without a suffix.
struct ShownBearing {
    double degrees = 0;
    const char* suffix = "";
};
ShownBearing showBearing(double trueBearingDegrees, double latitude, double longitude,
                         QovGeomagneticField* model);

} // namespace qov::weather
