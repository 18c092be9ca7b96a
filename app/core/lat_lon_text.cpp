/*
 * Converts coordinates between typed text and signed decimal degrees, in both directions. The
 * parsing side runs inside one wrapper, so a failure reaches the caller as a QovException; the
 * seconds parser builds on the minutes parser and adds its own field to that result. The
 * formatting side does not throw for an unusable value: the split yields nothing and the text
 * comes out empty. South and west are negative numbers inside, while the sexagesimal forms carry
 * an unsigned magnitude plus a hemisphere.
 */
#include "app/core/lat_lon_text.hpp"

#include "app/core/qov_exception.hpp"
#include "app/core/file_utils.hpp"

#include <cmath>
#include <exception>

namespace qov {

namespace {

[[noreturn]] void fail(const char* message) { throw QovException(QString::fromUtf8(message)); }

// Every failure leaves as QovException; the listed ones keep their text.
template <typename Body>
double rethrownAsQovException(const char* function, Body body) {
    try {
        return body();
    } catch (const QovException&) {
        // Must stand before the general handlers, which would replace the message. It also lets a
        // failure from a nested parser pass through the outer wrapper unchanged, without a second
        // function name in front.
        throw;
    } catch (const std::exception& e) {
        throw QovException(QLatin1String(function) + QLatin1Char(':') + QString::fromUtf8(e.what()));
    } catch (...) {
        throw QovException(QLatin1String(function) + QStringLiteral(":unexpected failure"));
    }
}

// Checks the combined value, which the tests on single fields cannot cover: 90 degrees and 30
// minutes each pass alone, but make 90.5 and are refused here as a latitude.
void checkRange(double value, bool isLatitude) {
    if (isLatitude && (value < -90.0 || value > 90.0)) {
        throw QovException(QStringLiteral("Latitude in degrees evaluates to ") + QString::number(value, 'f', 6) +
                           QStringLiteral(" which is outside -90d and 90d"));
    }
    if (!isLatitude && (value < -180.0 || value > 180.0)) {
        throw QovException(QStringLiteral("Longitude in degrees evaluates to ") + QString::number(value, 'f', 6) +
                           QStringLiteral(" which is outside -180d and 180d"));
    }
}

} // namespace

// Codes run from 0 to one less than this, so it has to change together with the cases in
// coordinateTypeName.
int coordinateTypeCount() { return 3; }

QString coordinateTypeName(int code) {
    switch (code) {
    case 0: return QStringLiteral("Degrees");
    case 1: return QStringLiteral("Deg. Min. Sec.");
    case 2: return QStringLiteral("Deg. Min.");
    default: return QString();
    }
}

// The sign of the number gives the hemisphere here, unlike the parsers below, which refuse
// negative degrees. Both limits are accepted.
double degreeStringToDouble(const QString& text, bool isLatitude) {
    return rethrownAsQovException("degreeStringToDouble", [&] {
        if (text.isEmpty()) fail("Empty degree string");
        const double value = typedStringToDouble(text);
        if (isLatitude && (value < -90.0 || value > 90.0)) fail("Latitude degrees should be between -90d and 90d");
        if (!isLatitude && (value < -180.0 || value > 180.0)) {
            fail("Longitude degrees should be between -180d and 180d");
        }
        return value;
    });
}

double degreeMinuteStringToDouble(const QString& degreesText, const QString& minutesText, int hemisphere,
                                  bool isLatitude) {
    return rethrownAsQovException("degreeMinuteStringToDouble", [&] {
        if (degreesText.isEmpty()) fail("Empty degree string");
        const double d = typedStringToDouble(degreesText);
        if (isLatitude) {
            if (d < 0) fail("Instead of negative degrees, please select south under hemisphere.");
            if (d > 90) fail("Latitude degrees cannot be higher than 90d.");
            if (hemisphere != 0 && hemisphere != 1) fail("Invalid hemisphere selected for Latitude.");
        } else {
            if (d < 0) fail("Instead of negative degrees, please select west under hemisphere.");
            if (d > 180) fail("Longitude degrees cannot be higher than 180d.");
            if (hemisphere != 0 && hemisphere != 1) fail("Invalid hemisphere selected for Longitude.");
        }
        // Hemisphere 0 is north or east, 1 is south or west: 12 degrees, 30 minutes and hemisphere
        // 1 give -12.5.
        const double sign = hemisphere == 0 ? 1.0 : -1.0;
        if (minutesText.isEmpty()) fail("Empty minute string");
        const double m = typedStringToDouble(minutesText);
        // Exactly 60 is accepted and carries into the degrees: 12 degrees 60 minutes reads as 13.
        if (m < 0 || m > 60) fail("Minutes should be between 0 and 60.");
        const double value = sign * (d + m / 60.0);
        checkRange(value, isLatitude);
        return value;
    });
}

double degreeMinuteSecondStringToDouble(const QString& degreesText, const QString& minutesText,
                                        const QString& secondsText, int hemisphere, bool isLatitude) {
    return rethrownAsQovException("degreeMinuteSecondStringToDouble", [&] {
        const double v = degreeMinuteStringToDouble(degreesText, minutesText, hemisphere, isLatitude);
        if (secondsText.isEmpty()) fail("Empty seconds string");
        const double s = typedStringToDouble(secondsText);
        if (s < 0 || s > 60) fail("Seconds should be between 0 and 60.");
        // Seconds are added to the magnitude and the sign is put back from the hemisphere, not
        // from v: for 0 degrees 0 minutes 30 seconds south, v is -0.0, which no comparison with
        // zero tells from north. The result is -0.008333.
        double value = std::fabs(v) + s / 3600.0;
        if (hemisphere == 1) value = -value;
        // Needed again after the seconds: 90 degrees 0 minutes passed the first check, but one
        // more second goes beyond the pole.
        checkRange(value, isLatitude);
        return value;
    });
}

// Works on the magnitude only, so the caller has to keep the sign. Returns nothing for NaN,
// infinity, a magnitude of 10^9 or more, or decimals outside 0 to 6.
std::optional<SexagesimalParts> splitDegrees(double value, bool withSeconds, int decimals) {
    if (!std::isfinite(value) || decimals < 0 || decimals > 6) return std::nullopt;
    const double magnitude = std::fabs(value);
    // 10^9 degrees in millionths of a second stay below 2^63.
    if (magnitude >= 1e9) return std::nullopt;
    long long scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // One rounding of the whole value in units of the last field's last
    // place, then the split: the carry comes with it.
    const long long perMinute = withSeconds ? 60LL * scale : scale;
    const long long perDegree = 60LL * perMinute;
    // With seconds and three decimals a degree has 3600000 units. 12.9999999 gives 46799999.64,
    // rounded to 46800000, which splits into 13 degrees and no rest, never 12 degrees 59 minutes
    // 60.000 seconds.
    const long long units = std::llround(magnitude * static_cast<double>(perDegree));
    SexagesimalParts parts;
    parts.degrees = units / perDegree;
    const long long rest = units % perDegree;
    if (withSeconds) {
        parts.minutes = rest / perMinute;
        parts.lastFieldUnits = rest % perMinute;
    } else {
        // Without seconds the minutes are the last field: 12.5 at three decimals leaves 30000
        // units, meaning 30.000 minutes.
        parts.lastFieldUnits = rest;
    }
    return parts;
}

// Decimals are padded with zeros to three places, so 5007 units read 5.007 and not 5.7. A value
// that splitDegrees refuses gives an empty string.
QString degreesToDegreesMinSec(double value, bool minutesOnly, bool isLatitude) {
    constexpr int kDecimals = 3;
    constexpr long long kWhole = 1000; // 10^kDecimals: the last field's units in one
    const std::optional<SexagesimalParts> parts = splitDegrees(value, !minutesOnly, kDecimals);
    if (!parts) return QString();
    // A value whose last shown place rounds to zero is in the northern or
    // eastern hemisphere.
    const bool southOrWest = value < 0 && !parts->isZero();
    const QString hemisphere = isLatitude ? (southOrWest ? QStringLiteral("S") : QStringLiteral("N"))
                                          : (southOrWest ? QStringLiteral("W") : QStringLiteral("E"));
    // The last field: its whole part, a point and its three decimals.
    const QString lastField = QString::number(parts->lastFieldUnits / kWhole) + QLatin1Char('.') +
                              QStringLiteral("%1").arg(parts->lastFieldUnits % kWhole, kDecimals, 10, QLatin1Char('0'));
    const QString degreesText = QString::number(parts->degrees) + degreeSign();
    if (minutesOnly) return degreesText + lastField + QLatin1Char('\'') + hemisphere;
    return degreesText + QString::number(parts->minutes) + QLatin1Char('\'') + lastField + QLatin1Char('"') +
           hemisphere;
}

// The sign is dropped when all characters but the minus and the point are zeros: "-0.000000" has 9
// characters and 7 zeros, while "-0.000001" has only 6 and keeps its sign.
QString degreesToDecimalText(double value) {
    const QString text = QString::number(value, 'f', 6);
    // "-0.000000": a value that rounds to zero has no sign.
    if (text.startsWith(QLatin1Char('-')) && text.count(QLatin1Char('0')) == text.size() - 2) return text.mid(1);
    return text;
}

} // namespace qov
