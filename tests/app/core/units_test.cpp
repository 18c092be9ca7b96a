#include "app/core/app_options.hpp"
#include "app/core/units.hpp"
#include "app/core/weather_units.hpp"
#include "app/core/file_utils.hpp"
#include "temp_storage.hpp"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <limits>

using namespace qov;
using qov::test::TempStorage;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
QString deg() { return degreeSign(); }
} // namespace

TEST(UnitConversions, TruncateNeverRounds) {
    EXPECT_DOUBLE_EQ(metresToNauticalMiles(1851.99), 0.99);
    EXPECT_DOUBLE_EQ(metresToNauticalMiles(-1851.99), -0.99);
    EXPECT_DOUBLE_EQ(metresToNauticalMilesTruncated(1234.5, 3), 0.666);
    EXPECT_DOUBLE_EQ(metresToNauticalMilesTruncated(1234.5, 1), 0.66657);
    EXPECT_DOUBLE_EQ(metresPerSecondToKnots(5), 9.71);
    EXPECT_TRUE(std::isnan(metresPerSecondToKnots(kNaN)));
    EXPECT_FLOAT_EQ(centimetresToMetres(1234.9f), 12.34f);
    EXPECT_DOUBLE_EQ(speedToMetresPerSecond(10, 2), 10 * 1852.0 / 3600);
    EXPECT_EQ(speedToMetresPerSecond(10, 3), 0);
}

// A speed in hundredths of its unit that comes back from metres per second
// a hair below its binary value keeps its hundredth; one truly below it is
// still cut (5 m/s is 9.7192 knots).
TEST(UnitConversions, SpeedsFromMetresPerSecondKeepTheirHundredth) {
    struct Case {
        double (*toUnit)(double);
        double metresPerUnit;
        double speed;
    } cases[] = {
        {metresPerSecondToKnots, kMetresPerNauticalMile, 1.15},
        {metresPerSecondToKnots, kMetresPerNauticalMile, 0.57},
        {metresPerSecondToKnots, kMetresPerNauticalMile, 8.7},
        {metresPerSecondToKnots, kMetresPerNauticalMile, 2.01},
        {metresPerSecondToKph, kMetresPerKilometre, 4.6},
        {metresPerSecondToKph, kMetresPerKilometre, 19.99},
        {metresPerSecondToMph, kMetresPerStatuteMile, 4.35},
        {metresPerSecondToMph, kMetresPerStatuteMile, 8.2},
        {metresPerSecondToKnots, kMetresPerNauticalMile, -1.15},
        {metresPerSecondToKnots, kMetresPerNauticalMile, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        SCOPED_TRACE(c.metresPerUnit);
        EXPECT_EQ(c.toUnit(c.speed * c.metresPerUnit / kSecondsPerHour), c.speed);
    }
    EXPECT_EQ(metresPerSecondToKnots(5), 9.71);
    EXPECT_EQ(metresPerSecondToKph(5), 18.0);
    EXPECT_EQ(metresPerSecondToMph(5), 11.18); // 11.1847
    EXPECT_EQ(metresPerSecondToKnots(knotsToMetresPerSecond(1.15) * (1 - 1e-9)), 1.14);
    EXPECT_TRUE(std::isnan(metresPerSecondToKph(kNaN)));
    EXPECT_TRUE(std::isnan(metresPerSecondToMph(kNaN)));
}

// Every speed is written one way, in the entry and in the readouts alike:
// cut to hundredths, and a speed typed in hundredths reads back as typed
// after the settings have kept it (six significant digits, in m/s).
TEST(UnitText, SpeedsAreCutToHundredthsAndReadBackAsEntered) {
    TempStorage storage;
    AppOptions o;
    const auto stored = [](double speed, int unit) {
        return QString::number(speedToMetresPerSecond(speed, unit), 'g', 6).toDouble();
    };
    struct Case {
        double metresPerSecond;
        int unit;
        const char* text;
    } cases[] = {
        {5, 2, "9.71"},                 // 9.7192 knots: cut, not rounded
        {5.96, 2, "11.58"},             // 11.5853
        {5.94, 0, "21.38"},             // 21.384 kph
        {0.05, 2, "0.09"},              // 0.0972
        {-5, 2, "-9.71"},
        {1.28611, 2, "2.50"},           // the default cruising speed, 2.499998 knots
        {1.28611, 0, "4.63"},           // 4.629996 kph
        {1.28611, 1, "2.87"},
        {stored(5.96, 2), 2, "5.96"},   // 5.959993 knots
        {stored(5.94, 2), 2, "5.94"},
        {stored(0.05, 2), 2, "0.05"},   // 0.04999996
        {stored(1.15, 1), 1, "1.15"},
        {stored(12.34, 0), 0, "12.34"},
        {speedToMetresPerSecond(1.15, 2), 2, "1.15"}, // 114.99999999999999 hundredths
        {0, 2, "0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metresPerSecond);
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(formatSpeed(c.metresPerSecond, c.unit), QLatin1String(c.text));
        o.setDistanceUnit(c.unit);
        EXPECT_EQ(o.formatSpeedValue(c.metresPerSecond), QLatin1String(c.text));
    }
    EXPECT_EQ(formatSpeed(5, 3), QString());
    EXPECT_EQ(formatSpeed(kNaN, 2), QStringLiteral("nan"));
}

// Distances, heights and temperatures are cut to hundredths by the rule of
// speeds, with the error a double carries: a figure whose binary value lies
// a hair below a hundredth (1150 m is 1.1499999999999999 km) reads as that
// hundredth; one truly below it is cut.
TEST(UnitText, DistancesAreCutToHundredthsNotBelowTheirBinaryValue) {
    TempStorage storage;
    AppOptions o;
    const struct {
        double value; // in the unit shown
        const char* text;
    } cases[] = {
        {1.15, "1.15"},         // 114.99999999999999 hundredths
        {1.14999999, "1.14"},   // below 1.15, if only just
        {1.1499, "1.14"},
        {2.675, "2.67"},        // 267.49999999999997 hundredths: cut, not rounded
        {0.29, "0.29"},         // 28.999999999999996 hundredths
        {4.35, "4.35"},         // 434.99999999999994 hundredths
        {0.005, "0.00"},
        {0.0099, "0.00"},
        {12.3456, "12.34"},
        {591.9689, "591.96"},   // 0.0011 below 591.97: cut
        {-1.15, "-1.15"},
        {-2.675, "-2.67"},
        {-0.005, "0.00"},
        {0, "0.00"},
    };
    for (int unit = 0; unit < 3; ++unit) {
        o.setDistanceUnit(unit);
        const double per = metresPerDistanceUnit(unit);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.value);
            SCOPED_TRACE(unit);
            const double metres = c.value * per;
            EXPECT_EQ(o.formatDistanceValue(metres), QLatin1String(c.text));
            EXPECT_EQ(fixedText(metresToDistanceUnit(metres, unit), 2), QLatin1String(c.text));
            EXPECT_EQ(fixedText(truncateHundredths(c.value), 2), QLatin1String(c.text));
        }
    }
    o.setDistanceUnit(0);
    EXPECT_EQ(o.formatDistanceShort(1150), QStringLiteral("1.15 km"));
    EXPECT_EQ(o.formatDistanceWords(1150), QStringLiteral("1.15 kilo metres"));
    o.setDistanceUnit(2);
    EXPECT_EQ(o.formatDistanceShort(1.15 * 1852), QStringLiteral("1.15 nmi"));
    o.setDistanceUnit(0);
    EXPECT_EQ(o.formatElevationValue(1.15), QStringLiteral("1.150000"));
    EXPECT_EQ(o.formatElevationValue(2.675), QStringLiteral("2.670000"));
    EXPECT_EQ(AppOptions::formatCelsius(1.15), QStringLiteral("1.15 ") + deg() + QLatin1Char('C'));
    // Speeds allow for the six digits the settings keep.
    EXPECT_EQ(truncateHundredths(5.959993, kSixDigitRelativeError), 5.96);
    EXPECT_EQ(truncateHundredths(5.959993), 5.95);
    EXPECT_TRUE(std::isnan(truncateHundredths(kNaN)));
    EXPECT_EQ(truncateHundredths(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

// Angles and nautical miles to 2 to 5 decimals are cut by the rule of
// distances: a value whose binary form lies a hair below a step (0.29 is
// 0.28999999999999998) reads as that step; one truly below it is cut.
TEST(UnitText, AnglesAndNauticalMilesAreCutNotBelowTheirBinaryValue) {
    const struct {
        double degrees;
        const char* text;
    } angles[] = {
        {0.29, "0.29"},     {0.57, "0.57"},        {1.15, "1.15"},      {4.35, "4.35"},
        {8.2, "8.2"},       {45.678, "45.67"},     {359.999, "359.99"}, {359.99, "359.99"},
        {0.009, "0"},       {0.28999999, "0.28"},  {-1.15, "-1.15"},    {-0.001, "0"},
        {-0.0, "0"},        {123.456789, "123.45"}, {kNaN, "nan"},
    };
    for (const auto& c : angles) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(formatDegrees(c.degrees).toStdString(), (QLatin1String(c.text) + deg()).toStdString());
    }
    const struct {
        double nauticalMiles; // times 1852 gives the metres
        int precision;
        double expected;
    } miles[] = {
        {1.001, 4, 1.001},   // 1.0009999999999999 nmi
        {1.001, 5, 1.001},
        {0.579, 5, 0.579},   // 0.57899999999999996
        {0.57899999, 5, 0.57899},
        {1.001, 2, 1.0},
        {0.579, 2, 0.57},
        {2.345, 3, 2.345},
        {-1.001, 4, -1.001},
        {0.0001, 3, 0.0},
    };
    for (const auto& c : miles) {
        SCOPED_TRACE(c.nauticalMiles);
        SCOPED_TRACE(c.precision);
        EXPECT_EQ(metresToNauticalMilesTruncated(c.nauticalMiles * 1852.0, c.precision), c.expected);
    }
    EXPECT_EQ(metresToNauticalMilesTruncated(1234.5, 3), 0.666);
    EXPECT_EQ(metresToNauticalMilesTruncated(1234.5, 1), 0.66657);
    EXPECT_TRUE(std::isnan(metresToNauticalMilesTruncated(kNaN, 3)));
}

// The rhumb-line bearing follows the geodesic's only where the two are a
// course apart, a degree or more measured the short way round; closer ones
// (the usual coastal leg, 0.01° apart) read as one bearing.
TEST(UnitText, TheRhumbBearingIsNamedOnlyADegreeOrMoreFromTheGeodesics) {
    const double kInfinity = std::numeric_limits<double>::infinity();
    const struct {
        double geodesic, rhumb;
        const char* suffix;
        const char* text; // the degree sign written as "~"
    } cases[] = {
        {45.05, 45.06, "", "45.05~"},                               // a walk's 1.27 nmi leg
        {47.5699, 47.5701, " M", "47.56~ M"},
        {120.25, 121.2499, "", "120.25~"},                          // just under a degree
        {120.25, 121.25, "", "120.25~ great circle, rhumb 121.25~"}, // a degree apart
        {120.25, 121.5, " M", "120.25~ M great circle, rhumb 121.5~ M"},
        {121.25, 120.25, "", "121.25~ great circle, rhumb 120.25~"}, // either side
        {359.75, 0.7, "", "359.75~"},                               // across north: 0.95 apart
        {359.75, 0.75, "", "359.75~ great circle, rhumb 0.75~"},    // 1.0
        {0.5, 359.25, "", "0.5~ great circle, rhumb 359.25~"},      // 1.25
        {0.25, 359.5, "", "0.25~"},                                 // 0.75, not 359.25
        {54.3178, 88.2991, " M", "54.31~ M great circle, rhumb 88.29~ M"},
        {10.5, kNaN, "", "10.5~"},
        {10.5, kInfinity, " M", "10.5~ M"},
        {kNaN, 10.5, "", "nan~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((QString::number(c.geodesic) + QLatin1Char(' ') + QString::number(c.rhumb)).toStdString());
        QString expected = QString::fromUtf8(c.text);
        expected.replace(QLatin1Char('~'), deg());
        EXPECT_EQ(bearingPairText(c.geodesic, c.rhumb, QString::fromUtf8(c.suffix)).toStdString(),
                  expected.toStdString());
    }
}

TEST(UnitText, SpeedsFuelScaleDurations) {
    EXPECT_EQ(speedUnitName(1), QStringLiteral("mph"));
    EXPECT_EQ(formatFuelRate(4, 0), QStringLiteral("15.14"));
    EXPECT_EQ(formatFuelRate(4, 1), QStringLiteral("4.00"));
    EXPECT_EQ(fuelRateUnitName(1), QStringLiteral("Gallons per hour"));
    EXPECT_EQ(fuelRateUnitName(5), QStringLiteral(" per hour"));
    EXPECT_EQ(colourSchemeName(1), QStringLiteral("Dark"));
    EXPECT_EQ(colourSchemeName(2), QString());
    EXPECT_EQ(scaleText(std::nanf("")), QString());
    EXPECT_EQ(scaleText(25000.7f), QStringLiteral("1:25000"));
    EXPECT_EQ(formatDurationHms(3723000), QStringLiteral("01:02:03"));
    EXPECT_EQ(formatDurationHms(0), QStringLiteral("00:00:00"));
    EXPECT_EQ(formatDurationHms(100ull * 3600000), QStringLiteral("100:00:00"));
    EXPECT_EQ(formatEta(59, false), QStringLiteral("0 min"));
    EXPECT_EQ(formatEta(3600, false), QStringLiteral("1 hr 0 min"));
    EXPECT_EQ(formatEta(7500, false), QStringLiteral("2 hr 5 min"));
    EXPECT_EQ(formatDegrees(45.678), QStringLiteral("45.67") + deg());
}

// Fixed decimals as QString::number rounds them, and no "-0.00": a value
// that rounds to zero has no sign, whatever side of zero it lies.
TEST(UnitText, FixedTextNeverWritesMinusZero) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {-0.004, 2, "0.00"},  {-0.0, 2, "0.00"},     {0.0, 2, "0.00"},      {0.004, 2, "0.00"},
        {-0.0049, 2, "0.00"}, {-1e-17, 2, "0.00"},   {-0.006, 2, "-0.01"},  {-0.005, 2, "-0.01"},
        {-0.015, 2, "-0.01"}, {-1.234, 2, "-1.23"},  {-100.004, 2, "-100.00"}, {1.235, 2, "1.24"},
        {-0.04, 1, "0.0"},    {-0.05, 1, "-0.1"},    {-0.4, 0, "0"},        {-0.6, 0, "-1"},
        {-10.0, 0, "-10"},    {kNaN, 2, "nan"},      {-inf, 2, "-inf"},     {inf, 2, "inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fixedText(c.value, c.decimals).toStdString(), c.text) << c.value << " to " << c.decimals;
    // The depth and distance texts are written by it.
    TempStorage storage;
    ASSERT_TRUE(storage.prepared);
    AppOptions& o = AppOptions::instance();
    const int depth = o.depthUnit();
    o.setDepthUnit(1);
    EXPECT_EQ(o.formatDepthValue(-0.004), QStringLiteral("0.00"));
    EXPECT_EQ(o.formatDepthValue(-0.006), QStringLiteral("-0.01"));
    o.setDepthUnit(depth);
}

// A comma-decimal process locale changes nothing in the text.
TEST(UnitText, NumbersIgnoreTheProcessLocale) {
    const char* previous = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!previous) GTEST_SKIP() << "no German locale";
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(formatCompactDecimal(3.27), QStringLiteral("3.3"));
    EXPECT_EQ(formatSpeed(5, 2), QStringLiteral("9.71"));
    EXPECT_DOUBLE_EQ(stringToDouble(QStringLiteral("1.5")), 1.5);
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}

TEST(UnitText, SettingsFormatsFollowTheChosenUnits) {
    TempStorage storage;
    AppOptions o;
    o.setDistanceUnit(0);
    EXPECT_EQ(o.formatDistanceWords(250), QStringLiteral("250 metres"));
    EXPECT_EQ(o.formatDistanceWords(400.5f), QStringLiteral("0.40 kilo metres"));
    EXPECT_EQ(o.formatDistanceShort(1234), QStringLiteral("1.23 km"));
    EXPECT_EQ(o.formatDistanceShort(5), QStringLiteral("5.00 m"));
    EXPECT_EQ(o.formatAnchorAlarmRadius(), QStringLiteral("50.00 m"));
    EXPECT_EQ(o.formatAnchorAlarmRadius(75), QStringLiteral("75.00 m"));
    EXPECT_EQ(o.formatPace(0, 1000), QStringLiteral("00:00:00 per km"));
    EXPECT_EQ(o.formatPace(1000, 300000), QStringLiteral("00:05:00 per km"));
    o.setDistanceUnit(2);
    EXPECT_EQ(o.formatDistanceWords(300), QStringLiteral("984 feet"));
    EXPECT_EQ(o.formatDistanceShort(10), QStringLiteral("32.81 ft"));
    EXPECT_EQ(o.formatAnchorAlarmRadius(), QStringLiteral("164.04 ft"));
    EXPECT_EQ(o.formatAnchorAlarmRadius(75), QStringLiteral("246.06 ft"));
    EXPECT_EQ(o.formatDistanceValue(1851.99), QStringLiteral("0.99"));
    EXPECT_EQ(o.formatSpeedValue(5), QStringLiteral("9.71"));
    EXPECT_EQ(o.formatSpeedAndAngle(kNaN, 45, 0), QStringLiteral("45") + deg() + QLatin1Char('T'));
    EXPECT_EQ(o.formatSpeedAndAngle(1, kNaN, 0), QStringLiteral("1.94 knots"));
    EXPECT_EQ(o.formatSpeedAndAngle(1, 10.5, 2), QStringLiteral("1.94 knots, 10.5") + deg() + QLatin1Char('M'));
    EXPECT_EQ(o.formatSpeedAndAngle(kNaN, kNaN, 0), QString());
    EXPECT_EQ(o.formatElevationValue(-10), QStringLiteral("32.808399"));
    // An average over less than a whole second is 0, not infinity.
    EXPECT_EQ(o.formatAverageSpeed(100, 500), QStringLiteral("0.00"));
    EXPECT_EQ(o.formatAverageSpeed(100, 10999), QStringLiteral("19.43"));

    o.setDepthUnit(2);
    EXPECT_EQ(o.formatDepth(10), QStringLiteral("5.47 ftm"));
    o.setDepthUnit(1);
    EXPECT_EQ(o.formatDepthCentimetres(1234.9f), QStringLiteral("12.34"));
    o.setDepthUnit(0);
    EXPECT_EQ(o.formatDepth(10), QStringLiteral("32.81 ft"));
    EXPECT_EQ(o.unitAbbreviation(true), QStringLiteral("knots"));
    EXPECT_EQ(o.unitAbbreviation(false), QStringLiteral("ft"));

    EXPECT_EQ(o.formatFuel(4), QStringLiteral("4.00 Gallons"));
    o.setFuelUnit(0);
    EXPECT_EQ(o.formatFuel(4), QStringLiteral("15.14 Liters"));
    EXPECT_EQ(AppOptions::formatCelsius(21.456), QStringLiteral("21.45 ") + deg() + QLatin1Char('C'));

    o.setCoordinateType(2);
    EXPECT_EQ(o.formatLatitude(47.5), QStringLiteral("47") + deg() + QStringLiteral("30.000'N"));
    o.setCoordinateType(1);
    EXPECT_EQ(o.formatLongitude(-122.25), QStringLiteral("122") + deg() + QStringLiteral("15'0.000\"W"));
    o.setCoordinateType(0);
    EXPECT_EQ(o.formatLatitude(-45.5), QStringLiteral("-45.500000"));
}

// A value that rounds to zero where it is shown has no minus sign and no
// southern or western hemisphere; one just past it keeps them.
TEST(UnitText, CoordinatesThatRoundToZeroHaveNoSignOrSouthWest) {
    struct Case {
        double value;
        bool latitude;
        int notation; // 0 decimal, 1 degrees-minutes-seconds, 2 degrees-minutes
        QString text;
    };
    const QString d = deg();
    const Case cases[] = {
        {-0.0, true, 0, QStringLiteral("0.000000")},
        {-0.0000004, false, 0, QStringLiteral("0.000000")},
        {-0.0000006, false, 0, QStringLiteral("-0.000001")},
        {0.0, true, 2, QStringLiteral("0") + d + QStringLiteral("0.000'N")},
        {-0.0, false, 2, QStringLiteral("0") + d + QStringLiteral("0.000'E")},
        {-0.000008, true, 2, QStringLiteral("0") + d + QStringLiteral("0.000'N")},
        {-0.000009, false, 2, QStringLiteral("0") + d + QStringLiteral("0.001'W")},
        {-0.0000001, false, 1, QStringLiteral("0") + d + QStringLiteral("0'0.000\"E")},
        {-0.0000002, true, 1, QStringLiteral("0") + d + QStringLiteral("0'0.001\"S")},
    };
    TempStorage storage;
    AppOptions options;
    for (const Case& c : cases) {
        options.setCoordinateType(c.notation);
        const QString text = c.latitude ? options.formatLatitude(c.value) : options.formatLongitude(c.value);
        EXPECT_EQ(text, c.text) << c.value << " notation " << c.notation;
    }
    options.setCoordinateType(0);
}

TEST(UnitText, WeatherValuesInTheirDisplayUnits) {
    TempStorage storage;
    AppOptions o;
    EXPECT_EQ(o.formatWeatherValue(294.261, 4), QStringLiteral("70.0 ") + deg() + QLatin1Char('F'));
    EXPECT_EQ(o.weatherUnitLabel(4), deg() + QLatin1Char('F'));
    EXPECT_EQ(o.formatWeatherValue(100575.68574, 3), QStringLiteral("29.7 inchHG"));
    EXPECT_EQ(o.formatWeatherValue(5, 5), QStringLiteral("9.7 knots"));
    EXPECT_EQ(o.formatWeatherValue(5, 0), QStringLiteral("IllegalUnit"));
    EXPECT_EQ(o.formatWeatherValue(5, 1), QStringLiteral("IllegalUnit"));
    EXPECT_EQ(o.weatherUnitLabel(1), QStringLiteral("IllegalUnit"));
    o.setPrecipitationUnit(2);
    EXPECT_EQ(o.formatWeatherValue(0.05, 2), QStringLiteral("0.05 mm"));
}

TEST(WeatherUnits, ReferencePairsConvertEveryWay) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(testWeatherUnitConversions(), 0);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 42);
    EXPECT_NE(out.find("TEST PASSED:3:5\n"), std::string::npos);
}

TEST(WeatherUnits, UnknownCodesKeepTheValue) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(convertValueAcrossUnits(12.5, 7, 1, 0), 12.5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(convertValueAcrossUnits(12.5, 0, 9, 1), 12.5);
    EXPECT_EQ(convertValueAcrossUnits(12.5, 0, 0, 8), 12.5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unhandled outputType 9in convertFromMetersPerSec\nUnhandled unitType 8in convertValueAcrossUnits\n");
    EXPECT_EQ(getSuffixForUnit(3, 0), QStringLiteral("Illegal"));
    EXPECT_EQ(getSuffixForUnit(3, 2), QStringLiteral("inchHG"));
    const auto wind = weatherUnitChoices(1);
    ASSERT_EQ(wind.size(), 3u);
    EXPECT_EQ(wind[0], std::make_pair(1, QStringLiteral("mph")));
    EXPECT_EQ(wind[2], std::make_pair(3, QStringLiteral("knots")));
    EXPECT_TRUE(weatherUnitChoices(4).empty());
    EXPECT_EQ(baseWeatherUnit(4), -1);
}

// ISO times as instants: without a zone UTC, with one kept; a leap second
// is the last second of its minute, its fraction and its offset kept; a
// second past 60 or a minute of 60 is no time.
TEST(UnitText, IsoTimesAsInstantsWithLeapSeconds) {
    struct Row {
        const char* text;
        const char* utc; // "yyyy-MM-ddTHH:mm:ss.zzz", or "" for no time
    };
    const Row rows[] = {
        {"2024-06-01T12:00:00", "2024-06-01T12:00:00.000"},
        {" 2024-06-01T14:00:00.5+02:00\n", "2024-06-01T12:00:00.500"},
        {"2016-12-31T23:59:60Z", "2016-12-31T23:59:59.000"},
        {"2016-12-31T23:59:60.25Z", "2016-12-31T23:59:59.250"},
        {"2016-12-31 23:59:60", "2016-12-31T23:59:59.000"},
        {"2016-12-31T18:59:60-05:00", "2016-12-31T23:59:59.000"},
        {"2015-06-30T23:59:60", "2015-06-30T23:59:59.000"},
        {"2016-12-31T23:59:61Z", ""},
        {"2016-12-31T23:60:00Z", ""},
        {"2016-12-31T23:59:600Z", ""},
        {"noon", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const QDateTime t = isoDateTimeInstant(QString::fromUtf8(r.text));
        EXPECT_EQ(t.isValid() ? QLocale::c().toString(t.toUTC(), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString() : "",
                  r.utc);
    }
}
