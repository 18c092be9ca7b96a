#pragma once

// Low-precision positions of the sun and moon, their rises and sets, and the
// moon's principal phases.

#include "tides/core/events.hpp"

namespace tidecore {

namespace Skycal {

enum Body { sun = 0, moon = 1 };

// The first rise or set of the body after t, searched no later than `limit`
// (polar day or night, or a moon that stays up or down, finds nothing).
// Returns false, leaving the event alone, when nothing is found before the
// limit.
bool nextRiseOrSet(const Timestamp& t, const Coordinates& position, Body body, TideEvent& event,
                   const Timestamp& limit);

// The first new moon, first quarter, full moon or last quarter after t.
void nextMoonPhase(const Timestamp& t, TideEvent& event);

// Altitude of the body in degrees; longitude in hours west.
double altitude(double jd, double latitude, double longitudeHoursWest, bool moon);

// Julian date of the phase (0 new, 1 first quarter, 2 full, 3 last quarter)
// of the lunation (counted from the new moon of January 1900).
double moonPhaseTime(int lunation, int phase);

// Terrestrial minus universal time in seconds for a decimal year.
double deltaT(double year);

// Local sidereal time in hours.
double localSiderealTime(double jd, double longitudeHoursWest);

// Apparent geocentric right ascension (hours) and declination (degrees).
void sunPosition(double jd, double& ra, double& dec);

} // namespace Skycal

} // namespace tidecore
