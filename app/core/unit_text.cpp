// The unit-aware text of the settings object: figures in base units written
// in the units the user chose.

#include "app/core/app_options.hpp"
#include "app/core/forecast_type.hpp"
#include "app/core/geodesy.hpp"
#include "app/core/lat_lon_text.hpp"
#include "app/core/units.hpp"
#include "app/core/weather_units.hpp"
#include "app/core/file_utils.hpp"

#include <cmath>

namespace qov {

namespace {

QString fixed2(double v) { return fixedText(v, 2); }

// Prediction types that carry a weather unit, with their unit type.
int unitTypeOfPrediction(int predictionType) {
    // The result -1 means no unit: an unknown code, wind or wave. Callers must test for it before
    // they use the result as a unit type.
    const std::optional<ForecastType> type = forecastTypeFromCode(predictionType);
    if (!type) return -1;
    switch (*type) {
    case ForecastType::Precipitation: return kPrecipitationUnitType;
    case ForecastType::Pressure: return kPressureUnitType;
    case ForecastType::AirTemperature: return kTemperatureUnitType;
    case ForecastType::Gust: return kWindUnitType;
    case ForecastType::Wind:
    case ForecastType::Wave: break;
    }
    return -1;
}

} // namespace

QString AppOptions::speedUnitLabel() const { return speedUnitName(distanceUnit()); }

QString AppOptions::distanceUnitLabel() const {
    // The order follows DistanceUnitCode, and the unit is used directly as an index, so it has to
    // be 0, 1 or 2.
    static const char* const labels[3] = {"km", "mi", "nmi"};
    return QLatin1String(labels[distanceUnit()]);
}

QString AppOptions::shortDistanceUnitLabel() const {
    // Codes 1 and 2 both use feet; any other stored code falls back to metres.
    const int32_t u = storedDistanceUnit();
    return u == 1 || u == 2 ? QStringLiteral("ft") : QStringLiteral("m");
}

QString AppOptions::depthUnitLabel() const {
    switch (storedDepthUnit()) {
    case 0: return QStringLiteral("ft");
    case 1: return QStringLiteral("m");
    case 2: return QStringLiteral("ftm");
    default: return QString();
    }
}

// An unlisted stored code still gives a text here, "knots" or "ft", whereas depthUnitLabel returns
// an empty one.
QString AppOptions::unitAbbreviation(bool speed) const {
    if (speed) {
        const int32_t u = storedDistanceUnit();
        return u == 0 ? QStringLiteral("kph") : u == 1 ? QStringLiteral("mph") : QStringLiteral("knots");
    }
    const int32_t u = storedDepthUnit();
    return u == 1 ? QStringLiteral("m") : u == 2 ? QStringLiteral("ftm") : QStringLiteral("ft");
}

QString AppOptions::bearingSuffix() const { return showMagneticBearing() ? QStringLiteral(" M") : QString(); }

QString AppOptions::weatherUnitLabel(int predictionType) const {
    const int type = unitTypeOfPrediction(predictionType);
    if (type < 0) return QStringLiteral("IllegalUnit");
    // Temperature takes its unit from temperatureUnit() and is the one type whose suffix gets a
    // degree sign in front.
    if (type == kTemperatureUnitType) {
        return degreeSign() + getSuffixForUnit(temperatureUnit(), kTemperatureUnitType);
    }
    return getSuffixForUnit(weatherUnit(type), type);
}

QString AppOptions::formatSpeedValue(double metresPerSecond) const {
    return formatSpeed(metresPerSecond, distanceUnit());
}

QString AppOptions::formatAverageSpeed(double metres, int64_t milliseconds) const {
    // The division drops the part of a second: 10 m in 2900 ms counts as 2 s and gives 5 m/s.
    const int64_t seconds = milliseconds / 1000;
    // Under one whole second there is no meaningful average: report 0.
    const double speed = seconds == 0 ? 0.0 : metres / static_cast<double>(seconds);
    return formatSpeedValue(speed);
}

QString AppOptions::formatSpeedAndAngle(double metresPerSecond, double angleDegrees, int kind) const {
    QString text;
    // NaN marks a missing figure. Each half is left out on its own, the comma appears only when
    // both are present, and two NaNs give an empty text.
    if (!std::isnan(metresPerSecond)) text = formatSpeedValue(metresPerSecond) + QLatin1Char(' ') + speedUnitLabel();
    if (!std::isnan(angleDegrees)) {
        if (!text.isEmpty()) text += QStringLiteral(", ");
        text += formatDegrees(angleDegrees);
        // The letter follows the angle directly; a kind other than 0, 1 or 2 adds none.
        if (kind == 0) text += QLatin1Char('T');
        else if (kind == 1) text += QLatin1Char('R');
        else if (kind == 2) text += QLatin1Char('M');
    }
    return text;
}

// The qov:: prefix is needed because this member hides the free function of the same name.
double AppOptions::speedToMetresPerSecond(double speed) const { return qov::speedToMetresPerSecond(speed, distanceUnit()); }

// The conversion has already cut to hundredths, so 1999 m in kilometres is 1.99, not 2.00.
QString AppOptions::formatDistanceValue(double metres) const { return fixed2(metresToDistanceUnit(metres, distanceUnit())); }

QString AppOptions::formatDistanceShort(double metres) const {
    switch (storedDistanceUnit()) {
    case kNauticalMiles: {
        // The figure is cut to hundredths before the test, so feet are used below 18.52 m: 18 m is
        // 0.0097 nmi, cut to 0.00, and shows as about 59 ft. Negative distances also take the
        // small unit, while NaN fails the comparison and keeps the large one. The other two cases
        // work the same way, with limits of about 16.09 m and 10 m.
        const double nmi = metresToNauticalMiles(metres);
        if (nmi < 0.01) return fixed2(metresToFeet(metres)) + QStringLiteral(" ft");
        return fixed2(nmi) + QStringLiteral(" nmi");
    }
    case kStatuteMiles: {
        const double mi = metresToMiles(metres);
        if (mi < 0.01) return fixed2(metresToFeet(metres)) + QStringLiteral(" ft");
        return fixed2(mi) + QStringLiteral(" mi");
    }
    case kKilometres: {
        const double km = metresToKilometres(metres);
        if (km < 0.01) return fixed2(metres) + QStringLiteral(" m");
        return fixed2(km) + QStringLiteral(" km");
    }
    default: return QString();
    }
}

QString AppOptions::formatDistanceWords(float metres) const {
    const double m = metres;
    // The cast drops the fraction: 100 m is 328.08 feet and reads "328 feet".
    const QString wholeFeet = QString::number(static_cast<long long>(metresToFeet(m))) + QStringLiteral(" feet");
    switch (distanceUnit()) {
    case kStatuteMiles:
        // The limit is in metres although the text is in feet or miles: 303 m still reads "994
        // feet", and 304 m reads 0.18 miles.
        if (m > 303) return fixed2(metresToMiles(m)) + QStringLiteral(" miles");
        return wholeFeet;
    case kNauticalMiles:
        if (m > 303) return fixed2(metresToNauticalMiles(m)) + QStringLiteral(" nautical miles");
        return wholeFeet;
    default:
        // Exactly 400 m stays in metres; 401 m becomes 0.40.
        if (m > 400) return fixed2(metresToKilometres(m)) + QStringLiteral(" kilo metres");
        return QString::number(static_cast<long long>(m)) + QStringLiteral(" metres");
    }
}

QString AppOptions::formatAnchorAlarmRadius() const { return formatAnchorAlarmRadius(anchorAlarmRadius()); }

// The radius stays in metres or feet however large it is, unlike formatDistanceShort, which moves
// to the larger unit.
QString AppOptions::formatAnchorAlarmRadius(double r) const {
    switch (storedDistanceUnit()) {
    case kKilometres: return fixed2(r) + QStringLiteral(" m");
    case kStatuteMiles:
    case kNauticalMiles: return fixed2(metresToFeet(r)) + QStringLiteral(" ft");
    default: return QString();
    }
}

QString AppOptions::formatElevationValue(double metres) const {
    const int32_t u = storedDistanceUnit();
    // Only the magnitude is shown, so a height below zero loses its sign. Metres are cut to
    // hundredths first and feet are not, yet both are printed with six decimals: 12.345 m gives
    // "12.340000".
    const double v = (u == 1 || u == 2) ? std::fabs(metresToFeet(metres)) : std::fabs(truncateHundredths(metres));
    return QString::number(v, 'f', 6);
}

QString AppOptions::formatPace(double metres, int64_t milliseconds) const {
    const int unit = distanceUnit();
    uint64_t ms = 0;
    if (metres != 0.0) {
        // Milliseconds per metre times the metres in one unit: 1500 m in 450000 ms is 300 ms per
        // metre, so 300000 ms, or five minutes, per kilometre.
        const double pace = static_cast<double>(milliseconds) / metres * metresPerDistanceUnit(unit);
        // A negative or non-finite pace stays at 0, since converting such a value to an unsigned
        // integer is undefined. Zero metres also leaves 0 and avoids the division.
        if (std::isfinite(pace) && pace > 0) ms = static_cast<uint64_t>(pace);
    }
    static const char* const words[3] = {" per km", " per mile", " per NM"};
    return formatDurationHms(ms) + QLatin1String(words[unit]);
}

QString AppOptions::formatDepthValue(double metres) const {
    // Depth codes have their own order, feet, metres, fathoms, and must not be mixed with the
    // distance codes, where 0 is metric.
    switch (storedDepthUnit()) {
    case 0: return fixed2(metresToFeet(metres));
    case 1: return fixed2(metres);
    case 2: return fixed2(metresToFathoms(metres));
    default: return QString();
    }
}

QString AppOptions::formatDepth(double metres) const { return formatDepthValue(metres) + QLatin1Char(' ') + depthUnitLabel(); }

QString AppOptions::formatDepthCentimetres(float centimetres) const {
    // NaN and infinities skip the integer cast below, which is undefined for them.
    if (!std::isfinite(centimetres)) return formatDepthValue(centimetres);
    // Cut to whole centimetres before the unit conversion: 123.9 cm counts as 1.23 m, also when
    // shown in feet or fathoms.
    return formatDepthValue(static_cast<double>(static_cast<int64_t>(centimetres)) / 100.0);
}

QString AppOptions::formatFuelValue(double gallons) const {
    // The input is in US gallons. Only code 0 converts, so 10 gallons become 37.8541 litres before
    // formatting; any other code shows gallons.
    return fixed2(fuelUnit() == 0 ? gallonsToLitres(gallons) : gallons);
}

QString AppOptions::formatFuel(double gallons) const {
    return formatFuelValue(gallons) + QLatin1Char(' ') + fuelUnitName(fuelUnit());
}

QString AppOptions::formatCelsius(double celsius) {
    // Cutting comes before formatting, so 21.999 shows as 21.99, and -0.001 becomes a zero without
    // a sign. The user's temperature unit plays no part here.
    return fixed2(truncateHundredths(celsius)) + QLatin1Char(' ') + degreeSign() + QLatin1Char('C');
}

QString AppOptions::formatWeatherValue(double value, int predictionType) const {
    const int type = unitTypeOfPrediction(predictionType);
    // This has to come before the calls below, which expect a real unit type and not -1.
    if (type < 0) return QStringLiteral("IllegalUnit");
    const double shown = convertValueAcrossUnits(value, baseWeatherUnit(type), weatherUnit(type), type);
    return formatCompactDecimal(shown) + QLatin1Char(' ') + weatherUnitLabel(predictionType);
}

QString AppOptions::formatLatitude(double degrees) const {
    switch (coordinateType()) {
    // Types 1 and 2 differ only in the second argument; the third is true for latitude and false
    // for longitude.
    case 1: return degreesToDegreesMinSec(degrees, false, true);
    case 2: return degreesToDegreesMinSec(degrees, true, true);
    default: return degreesToDecimalText(degrees);
    }
}

QString AppOptions::formatLongitude(double degrees) const {
    // Longitude is normalised before any of the three notations, so they all show the same angle.
    // NaN and infinities bypass that step and reach the text functions unchanged.
    const double shown = std::isfinite(degrees) ? geodesy::normalLongitude(degrees) : degrees;
    switch (coordinateType()) {
    case 1: return degreesToDegreesMinSec(shown, false, false);
    case 2: return degreesToDegreesMinSec(shown, true, false);
    default: return degreesToDecimalText(shown);
    }
}

} // namespace qov
