#pragma once

// Magnetic declination from the World Magnetic Model.
//
// `QovGeomagneticField` answers the declination at a position and date;
// `createGeomagneticField` builds the one implementation from a coefficient
// file (WMM.COF) and, optionally, a geoid height file. The field is evaluated
// as a spherical harmonic series of Schmidt semi-normalised coefficients moved
// to the date by their secular variation; the field vector is taken in the
// local north-east-down frame of the geodetic position (WGS-84).

#include "app/magnetic/wmm_coefficients.hpp"

#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace qov::weather {

// Field elements at one place and date.
struct MagneticElements {
    double northNanoTesla = 0;
    double eastNanoTesla = 0;
    double downNanoTesla = 0;
    double declinationDegrees = 0;  // positive when magnetic north is east of true north
    double inclinationDegrees = 0;  // positive downwards
    double horizontalNanoTesla = 0;
    double totalNanoTesla = 0;
};

// Below this horizontal field strength the model's declination is no guide:
// compasses lose their direction and the model's own error exceeds it.
constexpr double kWeakHorizontalFieldNanoTesla = 2000.0;

class QovGeomagneticField {
public:
    virtual ~QovGeomagneticField() = default;
    // Declination in degrees at a geodetic position (degrees), height above
    // the ellipsoid in metres and a decimal year.
    virtual double declination(double latitude, double longitude, double heightMetres,
                               double decimalYear) = 0;
    // The same for the current date; never fails.
    virtual double declinationNow(double latitude, double longitude, double heightMetres) = 0;
    // The declination for the current date where a compass can follow it:
    // NaN where the horizontal field is weaker than
    // kWeakHorizontalFieldNanoTesla (around the magnetic poles, and at the
    // geographic north pole, where the declination swings by tens of
    // degrees within a few miles), where the position is not a number, or
    // when the current date lies outside the years the model covers.
    double steerableDeclinationNow(double latitude, double longitude, double heightMetres) const;
    // All field elements.
    virtual MagneticElements elements(double latitude, double longitude, double heightMetres,
                                      double decimalYear) const = 0;
    // The model's epoch and the end of its five-year validity (decimal years).
    virtual double epoch() const = 0;
    virtual double validUntil() const = 0;
    virtual std::string modelName() const = 0;
    // Whether `decimalYear` lies past the model's validity; the secular
    // variation is then extrapolated and the caller should offer a refresh.
    bool isExpired(double decimalYear) const { return decimalYear >= validUntil(); }
    // Whether the model describes the field of `decimalYear`: from its epoch
    // to the end of its validity. Before the epoch (a computer whose clock
    // was never set reads 1970, one with a flat clock battery 2000) the
    // secular variation would be run backwards for decades.
    bool covers(double decimalYear) const { return decimalYear >= epoch() && !isExpired(decimalYear); }
    // The same at the magnetic clock's now (geomagneticNow).
    bool isExpiredNow() const;
};

// Builds the model. Throws MagneticModelError when the coefficient file is
// missing, unreadable or damaged, or when the geoid file exists but holds a
// line that is not a number. A missing geoid file gives an empty geoid table:
// the declination does not use it.
std::unique_ptr<QovGeomagneticField> createGeomagneticField(const std::string& coefficientFilePath,
                                                            const std::string& geoidFilePath);

// The same from coefficients already read.
std::unique_ptr<QovGeomagneticField> createGeomagneticField(WmmCoefficients coefficients);

// The clock of declinationNow and isExpiredNow (seconds since 1970, UTC): the
// system clock unless replaced; empty restores it. Any thread may read it.
void setGeomagneticClock(std::function<std::time_t()> now);
std::time_t geomagneticNow();

// The decimal year of an instant (seconds since 1970, read as UTC).
double decimalYearFromTime(std::time_t secondsSince1970);

// A true bearing turned magnetic: true - declination, normalised into [0, 360).
double magneticBearingDegrees(double trueBearingDegrees, double declinationDegrees);

} // namespace qov::weather
