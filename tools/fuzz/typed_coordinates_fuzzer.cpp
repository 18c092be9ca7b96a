// libFuzzer target over the reading of a latitude or longitude typed into
// the waypoint and position entries, in each of the three notations
// (degrees; degrees, minutes and seconds; degrees and minutes), and of the
// decimal-comma advice given with a refusal.
//
// Input: byte 0 picks the notation (its remainder by 3), latitude or
// longitude (bit 2) and the hemisphere (bit 3: south or west; bit 4 gives an
// invalid one); the rest is the typed text, its fields (degrees, minutes,
// seconds) cut at newlines, as UTF-8.
//
// Besides the sanitizers it checks: a text is read as a finite angle within
// its range (latitude 90, longitude 180 degrees either way) or refused with
// QovException and a message; an angle read, written as degrees, minutes
// and seconds at three places (the entry's own split) and typed again,
// reads back within half a thousandth of a second.

#include "app/core/file_utils.hpp"
#include "app/core/lat_lon_text.hpp"
#include "app/core/qov_exception.hpp"
#include "tools/fuzz/quiet_stderr.hpp"

#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace {

using qovfuzz::fault;

std::string text(double v) { return QString::number(v, 'g', 17).toStdString(); }

// The angle the fields read as, or nothing for a refusal with a message.
std::optional<double> typed(int notation, const QStringList& fields, int hemisphere, bool latitude) {
    const QString degrees = fields.value(0), minutes = fields.value(1), seconds = fields.value(2);
    try {
        if (notation == 0) return qov::degreeStringToDouble(degrees, latitude);
        if (notation == 1) return qov::degreeMinuteSecondStringToDouble(degrees, minutes, seconds, hemisphere, latitude);
        return qov::degreeMinuteStringToDouble(degrees, minutes, hemisphere, latitude);
    } catch (const qov::QovException& e) {
        if (e.message().isEmpty()) fault("a typed angle refused without a message");
        (void)qov::decimalCommaAdviceForRefusal(e.message());
        return std::nullopt;
    } catch (const std::exception& e) {
        fault("a typed angle threw an exception the entry does not catch:", e.what());
    } catch (...) {
        fault("a typed angle threw something that is no exception");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1024) return 0;
    const qovfuzz::QuietStderr quiet;
    const int notation = data[0] % 3;
    const bool latitude = data[0] & 4;
    const int hemisphere = data[0] & 16 ? 2 : (data[0] & 8 ? 1 : 0);
    const QStringList fields =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1)).split(QLatin1Char('\n'));
    const std::optional<double> value = typed(notation, fields, hemisphere, latitude);
    if (!value) return 0;
    const double limit = latitude ? 90.0 : 180.0;
    // "nan" passes every range test; the entry refuses it after the read.
    if (std::isnan(*value)) return 0;
    if (!(std::fabs(*value) <= limit)) fault("a typed angle out of its range:", text(*value));
    if (notation == 0 && !fields.value(0).isEmpty()) (void)qov::decimalCommaAdvice(fields.value(0));

    const std::optional<qov::SexagesimalParts> parts = qov::splitDegrees(*value, true, 3);
    if (!parts) fault("an angle read cannot be split");
    if (qov::degreesToDegreesMinSec(*value, false, latitude).isEmpty() ||
        qov::degreesToDegreesMinSec(*value, true, latitude).isEmpty()) {
        fault("an angle read cannot be written");
    }
    const QString seconds = QString::number(parts->lastFieldUnits / 1000) + QLatin1Char('.') +
                            QStringLiteral("%1").arg(parts->lastFieldUnits % 1000, 3, 10, QLatin1Char('0'));
    const std::optional<double> again =
        typed(1, {QString::number(parts->degrees), QString::number(parts->minutes), seconds},
              *value < 0 && !parts->isZero() ? 1 : 0, latitude);
    if (!again || std::fabs(*again - *value) > 0.0005 / 3600.0 + 1e-12) {
        fault("an angle written and typed again reads otherwise:",
              text(*value) + " -> " + (again ? text(*again) : std::string("refused")));
    }
    return 0;
}
