#include "app/core/units.hpp"

#include "app/core/file_utils.hpp"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace qov {

namespace {

const QString kSpeedUnitNames[3] = {QStringLiteral("kph"), QStringLiteral("mph"), QStringLiteral("knots")};
const QString kFuelUnitNames[2] = {QStringLiteral("Liters"), QStringLiteral("Gallons")};
const QString kColourSchemeNames[2] = {QStringLiteral("Light"), QStringLiteral("Dark")};

QString twoDigits(uint64_t v) {
    QString s = QString::number(v);
    if (s.size() < 2) s.prepend(QLatin1Char('0'));
    return s;
}

} // namespace

bool isValidSpeedUnit(int unit) { return unit >= 0 && unit < 3; }

QString speedUnitName(int unit) { return isValidSpeedUnit(unit) ? kSpeedUnitNames[unit] : QString(); }

QString formatSpeed(double metresPerSecond, int unit) {
    if (!isValidSpeedUnit(unit)) return QString();
    const double speed = metresPerSecond * kSecondsPerHour / metresPerDistanceUnit(unit);
    // Cut toward zero to hundredths (9.7192 knots reads 9.71), but not below
    // the hundredth a speed was entered as: the settings keep six
    // significant digits, so the default 2.5 knots comes back as 1.28611 m/s
    // (2.499998 knots), which reads 2.50.
    const double shown = truncateHundredths(speed, kSixDigitRelativeError);
    return fixedText(shown, 2);
}

bool isValidFuelUnit(int unit) { return unit >= 0 && unit < 2; }
QString fuelUnitName(int unit) { return isValidFuelUnit(unit) ? kFuelUnitNames[unit] : QString(); }
QString fuelRateUnitName(int unit) { return fuelUnitName(unit) + QStringLiteral(" per hour"); }
QStringList fuelUnitNames() { return {kFuelUnitNames[0], kFuelUnitNames[1]}; }

QString formatFuelRate(double gallonsPerHour, int unit) {
    const double v = unit == 0 ? gallonsToLitres(gallonsPerHour) : gallonsPerHour;
    return QString::number(v, 'f', 2);
}

int colourSchemeCount() { return 2; }
bool isValidColourScheme(int scheme) { return scheme >= 0 && scheme < 2; }
QString colourSchemeName(int scheme) { return isValidColourScheme(scheme) ? kColourSchemeNames[scheme] : QString(); }

QString scaleText(float denominator) {
    if (std::isnan(denominator)) return QString();
    const double d = denominator;
    const uint64_t whole = d <= 0 ? 0 : (d >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(d));
    return QStringLiteral("1:") + QString::number(whole);
}

QString formatDegrees(double degrees) {
    return QString::number(truncateHundredths(degrees), 'g', 6) + degreeSign();
}

QString bearingPairText(double geodesicBearing, double rhumbBearing, const QString& suffix) {
    // A course is steered to the whole degree: a steering compass is marked
    // no finer and an autopilot's course is set in degree steps, so two
    // bearings less than a degree apart are one course to the helmsman. The
    // rhumb-line bearing is named only where it is a degree or more from the
    // geodesic's; below that it would widen every leg label and banner line
    // with nothing to steer by. Measured the short way round (359.6 and 0.4
    // are 0.8 apart).
    constexpr double kSteeredStepDegrees = 1.0;
    QString text = formatDegrees(geodesicBearing) + suffix;
    if (!std::isfinite(geodesicBearing) || !std::isfinite(rhumbBearing)) return text;
    const double apart = std::fabs(std::remainder(geodesicBearing - rhumbBearing, 360.0));
    if (!(apart >= kSteeredStepDegrees)) return text;
    return text + QStringLiteral(" great circle, rhumb ") + formatDegrees(rhumbBearing) + suffix;
}

bool isoDateTimeHasZone(const QString& text) {
    const QString t = text.trimmed();
    // Past the date ("yyyy-MM-dd"), a sign starts an offset.
    return t.endsWith(QLatin1Char('Z'), Qt::CaseInsensitive) || t.indexOf(QLatin1Char('+'), 10) >= 0 ||
           t.indexOf(QLatin1Char('-'), 10) >= 0;
}

QDateTime isoDateTimeInstant(const QString& text) {
    QString t = text.trimmed();
    // "yyyy-MM-ddTHH:mm:60", a fraction and a zone after it. A leap second
    // is read as the last second of its minute, its fraction kept: the
    // point stays in the minute, the day and the year the writer gave it (a
    // leap second ends a month, often a year, and the next second would
    // move it into the next one), and a time scale without leap seconds, as
    // the program's times are, holds no instant of its own for it. Its time
    // is then that of the fix a second before it, never later than the one
    // after it.
    if (t.size() >= 19 && (t[10] == QLatin1Char('T') || t[10] == QLatin1Char(' ')) && t[13] == QLatin1Char(':') &&
        t[16] == QLatin1Char(':') && t.midRef(17, 2) == QLatin1String("60") && (t.size() == 19 || !t[19].isDigit()))
        t.replace(17, 2, QStringLiteral("59"));
    return QDateTime::fromString(isoDateTimeHasZone(t) ? t : t + QLatin1Char('Z'), Qt::ISODate);
}

QString msecsToIsoDateTime(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).toString(Qt::ISODate);
}

QString formatIsoLocalTime(int64_t ms) { return msecsToIsoDateTime(ms); }

QString formatDateYmd(int64_t ms) {
    return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime), QStringLiteral("yyyy-MM-dd"));
}

// The program's words are English, so its dates and times are written in the
// C locale, as its numbers are: no other digits or day-period words.
QString currentDateTimeText() { return QLocale::c().toString(QDateTime::currentDateTime(), QLocale::ShortFormat); }

QString textDateTime(const QDateTime& t) {
    return QLocale::c().toString(t, QStringLiteral("ddd MMM d HH:mm:ss yyyy"));
}

void currentUtcDateTimeParts(UtcDateTimeParts& parts) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    parts.day = now.date().day();
    parts.month = now.date().month();
    parts.year = now.date().year();
    parts.hour = now.time().hour();
    parts.minute = now.time().minute();
    parts.second = now.time().second();
}

QString formatDurationHms(uint64_t ms) {
    if (ms == 0) return QStringLiteral("00:00:00");
    const uint64_t hours = ms / 3600000u;
    const uint64_t minutes = (ms / 1000u % 3600u) / 60u;
    const uint64_t seconds = ms / 1000u % 60u;
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
}

QString formatEta(int64_t seconds, bool absolute) {
    if (absolute) {
        return QLocale::c().toString(QDateTime::currentDateTime().addMSecs(seconds * 1000), QLocale::ShortFormat);
    }
    const int64_t minutes = (seconds % 3600) / 60;
    if (seconds < 3600) return QString::number(minutes) + QStringLiteral(" min");
    return QString::number(seconds / 3600) + QStringLiteral(" hr ") + QString::number(minutes) +
           QStringLiteral(" min");
}

QString fixedText(double value, int decimals) {
    QString text = QString::number(value, 'f', decimals);
    // "-0.00": a negative value (or a negative zero) that rounds to zero.
    if (text.startsWith(QLatin1Char('-')) &&
        std::all_of(text.cbegin() + 1, text.cend(), [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('.'); }))
        text.remove(0, 1);
    return text;
}

QString roundedEntryText(double value, int decimals) {
    if (!std::isfinite(value)) return QString::number(value);
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text;
}

} // namespace qov
