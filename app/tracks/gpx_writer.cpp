/*
 * Builds a GPX document as UTF-8 text fragments that go straight to the caller's stream. The
 * writers keep no state between calls, so well-formed output rests on call order: header first,
 * uuid next, routes or tracks as start and end pairs, collection name, then footer. The remaining
 * functions only return strings for use inside elements, and a null string from the decimal one
 * means the element should be omitted.
 */
#include "app/tracks/gpx_writer.hpp"

#include "app/core/xml_helpers.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/geodesy.hpp"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace qov {

namespace {
// Placed in a double-quoted attribute without escaping, so it must not contain a quote, ampersand
// or less-than sign.
const QString kCreator = QStringLiteral("Kestrow LLC");
} // namespace

const char* const kGpxExtensionsNamespace = "urn:seabrim:gpx-extensions:1";

void writeGpxHeader(OutputStream& stream) {
    writeUtf8ToStream(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                     "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:sb=\"") +
                          QLatin1String(kGpxExtensionsNamespace) + QStringLiteral("\" version=\"1.1\" creator=\"") +
                          kCreator + QStringLiteral("\">\r\n"),
                      stream);
}

void writeGpxUuid(OutputStream& stream, const QString& uuid) {
    if (uuid.isEmpty()) return;
    // The uuid is plain element text, not CDATA, so markup characters have to be escaped here.
    writeUtf8ToStream(QStringLiteral("<metadata><extensions><sb:uuid>") + xmlAllowedText(uuid).toHtmlEscaped() +
                          QStringLiteral("</sb:uuid></extensions></metadata>\r\n"),
                      stream);
}

void writeGpxCollectionName(OutputStream& stream, const QString& name) {
    if (name.isEmpty()) return;
    writeUtf8ToStream(QStringLiteral("<extensions><sb:wptcollection>") + gpxNameElement(QStringLiteral("sb:name"), name) +
                          QStringLiteral("</sb:wptcollection></extensions>\r\n"),
                      stream);
}

void writeGpxRouteOrTrackStart(OutputStream& stream, const QString& name, bool isRoute) {
    if (isRoute) {
        writeUtf8ToStream(QStringLiteral("<rte>\r\n") + gpxNameElement(QStringLiteral("name"), name) + QStringLiteral("\r\n"),
                          stream);
    } else {
        // Unlike a route, a track also opens its single segment here; the end call closes it, so
        // both calls need the same isRoute.
        writeUtf8ToStream(QStringLiteral("<trk>\r\n") + gpxNameElement(QStringLiteral("name"), name) +
                              QStringLiteral("<trkseg>\r\n"),
                          stream);
    }
}

void writeGpxRouteOrTrackEnd(OutputStream& stream, bool isRoute) {
    writeUtf8ToStream(isRoute ? QStringLiteral("\r\n</rte>\r\n") : QStringLiteral("</trkseg>\r\n</trk>\r\n"), stream);
}

void writeGpxFooter(OutputStream& stream) { writeUtf8ToStream(QStringLiteral("</gpx>\r\n"), stream); }

QString gpxNameElement(const QString& tag, const QString& text) {
    // Characters XML forbids are dropped; a carriage return, which a reader
    // would turn into a line feed inside CDATA, is written as a reference.
    QString body = xmlAllowedText(text);
    // This must run before the carriage return step, whose own "]]>" would otherwise be split too.
    // "a]]>b" becomes "a]]]]><![CDATA[>b".
    body.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
    body.replace(QLatin1Char('\r'), QLatin1String("]]>&#13;<![CDATA["));
    return QLatin1Char('<') + tag + QStringLiteral("><![CDATA[") + body + QStringLiteral("]]></") + tag + QLatin1Char('>');
}

QString gpxLongitude(double longitude, int decimals) {
    const QString text = QString::number(geodesy::normalLongitude(longitude), 'f', decimals);
    // Tested on the rounded text, since rounding can reach the limit: 179.9999999 to 6 places
    // gives "180.000000", returned as "-180.000000".
    return text.toDouble() >= 180.0 ? QString::number(-180.0, 'f', decimals) : text;
}

QString gpxDecimal(double value, int decimals) {
    constexpr int kMaxDigits = 24;
    if (!std::isfinite(value)) return QString();
    const QString text = QString::number(value, 'f', decimals);
    const int point = text.indexOf(QLatin1Char('.'));
    // Digits before the point, minus sign not counted; with 0 decimals there is no point.
    const int whole = (point < 0 ? text.size() : point) - (text.startsWith(QLatin1Char('-')) ? 1 : 0);
    if (whole + decimals <= kMaxDigits) return text;
    if (whole > kMaxDigits) return QString();
    // 1e20 has 21 whole digits, so 6 places shrink to 3. The check above keeps this precision from
    // going negative.
    return QString::number(value, 'f', kMaxDigits - whole);
}

QString gpxTime(int64_t msSinceEpoch) {
    // Whole seconds are written without a fraction; a time with one (a fast
    // logger's fixes a fifth of a second apart) keeps its milliseconds.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC);
    // 1500 gives "1970-01-01T00:00:01.500Z", 2000 gives "1970-01-01T00:00:02Z".
    const QString format = t.time().msec() == 0 ? QStringLiteral("yyyy-MM-ddTHH:mm:ss")
                                                : QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
    return QLocale::c().toString(t, format) + QLatin1Char('Z');
}

} // namespace qov
