#pragma once

// GPX 1.1 output written as text, piece by piece, to a binary stream: the
// header and footer, the uuid, route and track frames, and the text and time
// forms used inside elements. Lines end with CR LF.
//
// The documents follow the GPX 1.1 schema: metadata, wpt, rte, trk and
// extensions in that order. Our own data (the entry's uuid, a waypoint's
// icon, a point's speed, the name of a waypoint collection) goes into
// <extensions> elements, in the namespace kGpxExtensionsNamespace under the
// prefix "sb"; the importer reads them by their local names.

#include "app/core/streams.hpp"
#include "engine/base/export.hpp"

#include <QString>

#include <cstdint>

namespace qov {

extern const char* const kGpxExtensionsNamespace;

QOV_EXPORT void writeGpxHeader(OutputStream& stream);
// <metadata> holding the uuid in its extensions, first in the document;
// nothing for an empty uuid.
QOV_EXPORT void writeGpxUuid(OutputStream& stream, const QString& uuid);
// <extensions> at the document's end holding a waypoint collection's name;
// nothing for an empty name.
QOV_EXPORT void writeGpxCollectionName(OutputStream& stream, const QString& name);
QOV_EXPORT void writeGpxRouteOrTrackStart(OutputStream& stream, const QString& name, bool isRoute);
QOV_EXPORT void writeGpxRouteOrTrackEnd(OutputStream& stream, bool isRoute);
QOV_EXPORT void writeGpxFooter(OutputStream& stream);

// <tag><![CDATA[text]]></tag>; a "]]>" inside the text is split over two
// CDATA sections so that it reads back unchanged.
QOV_EXPORT QString gpxNameElement(const QString& tag, const QString& text);
// A longitude to `decimals` places. GPX's longitudes run from -180 up to
// but not including 180: one beyond +-180 (a place on the map's next world
// copy) is written on its meridian in that range, and the date line, and
// what rounds to it, as -180: the same meridian.
QOV_EXPORT QString gpxLongitude(double longitude, int decimals);
// A number in fixed notation with `decimals` places, as a GPX decimal
// element (ele, speed) holds it. Schema checkers keep a decimal to at most
// 24 digits (libxml2 does): a value too large for that keeps fewer places,
// which at that size hold only zeros (a float or double beyond 2^53 is a
// whole number), and a value of more than 24 whole digits, or none at all
// (NaN, infinity), is no decimal a reader takes: the result is null and the
// element is left out, as for an unknown value. Ordinary values are written
// exactly as QString::number(value, 'f', decimals) writes them.
QOV_EXPORT QString gpxDecimal(double value, int decimals);
// The instant in UTC, yyyy-MM-ddTHH:mm:ssZ, or yyyy-MM-ddTHH:mm:ss.zzzZ when
// it falls between whole seconds.
QOV_EXPORT QString gpxTime(int64_t msSinceEpoch);

} // namespace qov
