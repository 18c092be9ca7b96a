#pragma once

// Tidal astronomy for building harmonic tables: the speeds of the standard
// constituents from their Doodson numbers, their node factors and nodal
// corrections from the inclination of the moon's orbit, and equilibrium
// arguments from the mean longitudes of the moon, the sun, the lunar perigee,
// the moon's node and the solar perigee.

#include <string>
#include <vector>

namespace tideastro {

// Mean longitudes in degrees (not reduced) at a Julian date (UT).
struct Longitudes {
    double T;  // hour angle of the mean sun at Greenwich
    double s;  // moon
    double h;  // sun
    double p;  // lunar perigee
    double N;  // moon's ascending node
    double p1; // solar perigee
};
Longitudes longitudesAt(double jd);

// The moon's orbit against the equator at a node longitude N (degrees):
// inclination I and the angles nu and xi, all degrees.
struct Orbit {
    double I, nu, xi;
};
Orbit orbitAt(double N);

// The constituents known here (canonical names; "LAM2" and "RHO" are
// accepted as aliases of "LDA2" and "RHO1").
const std::vector<std::string>& constituentNames();
std::string canonicalName(const std::string& name);
bool isKnown(const std::string& name);

// Speed in degrees per hour.
double speed(const std::string& name);
// The equilibrium argument V (degrees, not reduced) at a Julian date.
double equilibriumV(const std::string& name, double jd);
// Node factor f and nodal correction u (degrees) at a Julian date.
void nodal(const std::string& name, double jd, double& f, double& u);

// The yearly tables: V at 00:00 UTC on 1 January plus u at mid-year,
// reduced to [0, 360); f at mid-year.
double yearArgument(const std::string& name, int year);
double yearNodeFactor(const std::string& name, int year);

double julianDate(int year, int month, int day, double hours = 0.0);
double reduce360(double deg);

} // namespace tideastro
