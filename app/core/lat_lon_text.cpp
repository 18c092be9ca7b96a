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
        throw;
    } catch (const std::exception& e) {
        throw QovException(QLatin1String(function) + QLatin1Char(':') + QString::fromUtf8(e.what()));
    } catch (...) {
        throw QovException(QLatin1String(function) + QStringLiteral(":unexpected failure"));
    }
}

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

int coordinateTypeCount() { return 3; }

QString coordinateTypeName(int code) {
    switch (code) {
    case 0: return QStringLiteral("Degrees");
    case 1: return QStringLiteral("Deg. Min. Sec.");
    case 2: return QStringLiteral("Deg. Min.");
    default: return QString();
    }
}

double degreeStringToDouble(const QString& text, bool isLatitude) {
    return rethrownAsQovException("degreeStringToDouble", [&] {
        if (text.isEmpty()) fail("Empty degree string");
        const double value = stringToDouble(text);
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
        const double d = stringToDouble(degreesText);
        if (isLatitude) {
            if (d < 0) fail("Instead of negative degrees, please select south under hemisphere.");
            if (d > 90) fail("Latitude degrees cannot be higher than 90d.");
            if (hemisphere != 0 && hemisphere != 1) fail("Invalid hemisphere selected for Latitude.");
        } else {
            if (d < 0) fail("Instead of negative degrees, please select west under hemisphere.");
            if (d > 180) fail("Longitude degrees cannot be higher than 180d.");
            if (hemisphere != 0 && hemisphere != 1) fail("Invalid hemisphere selected for Longitude.");
        }
        const double sign = hemisphere == 0 ? 1.0 : -1.0;
        if (minutesText.isEmpty()) fail("Empty minute string");
        const double m = stringToDouble(minutesText);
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
        const double s = stringToDouble(secondsText);
        if (s < 0 || s > 60) fail("Seconds should be between 0 and 60.");
        double value = std::fabs(v) + s / 3600.0;
        if (hemisphere == 1) value = -value;
        checkRange(value, isLatitude);
        return value;
    });
}

QString degreesToDegreesMinSec(double value, bool minutesOnly, bool isLatitude) {
    if (!std::isfinite(value)) return QString();
    const double a = std::fabs(value);
    // A value whose last shown place (a thousandth of a minute or of a
    // second) rounds to zero is in the northern or eastern hemisphere.
    const double shownUnits = a * (minutesOnly ? 60.0 : 3600.0) * 1000.0;
    const bool southOrWest = value < 0 && std::llround(shownUnits) != 0;
    const QString hemisphere = isLatitude ? (southOrWest ? QStringLiteral("S") : QStringLiteral("N"))
                                          : (southOrWest ? QStringLiteral("W") : QStringLiteral("E"));
    const double degrees = std::floor(a);
    const double minutes = (a - degrees) * 60.0;
    const QString degreesText = QString::number(static_cast<long long>(degrees)) + degreeSign();
    if (minutesOnly) {
        return degreesText + QString::number(minutes, 'f', 3) + QLatin1Char('\'') + hemisphere;
    }
    const double wholeMinutes = std::floor(minutes);
    const double seconds = (minutes - wholeMinutes) * 60.0;
    return degreesText + QString::number(static_cast<long long>(wholeMinutes)) + QLatin1Char('\'') +
           QString::number(seconds, 'f', 3) + QLatin1Char('"') + hemisphere;
}

QString degreesToDecimalText(double value) {
    const QString text = QString::number(value, 'f', 6);
    // "-0.000000": a value that rounds to zero has no sign.
    if (text.startsWith(QLatin1Char('-')) && text.count(QLatin1Char('0')) == text.size() - 2) return text.mid(1);
    return text;
}

} // namespace qov
