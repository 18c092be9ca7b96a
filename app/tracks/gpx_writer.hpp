#pragma once

// GPX 1.1 output written as text, piece by piece, to a binary stream: the
// header and footer, the uuid, route and track frames, and the text and time
// forms used inside elements. Lines end with CR LF.

#include "app/core/streams.hpp"
#include "engine/base/export.hpp"

#include <QString>

#include <cstdint>

namespace qov {

QOV_EXPORT void writeGpxHeader(OutputStream& stream);
QOV_EXPORT void writeGpxUuid(OutputStream& stream, const QString& uuid);
QOV_EXPORT void writeGpxRouteOrTrackStart(OutputStream& stream, const QString& name, bool isRoute);
QOV_EXPORT void writeGpxRouteOrTrackEnd(OutputStream& stream, bool isRoute);
QOV_EXPORT void writeGpxFooter(OutputStream& stream);

// <tag><![CDATA[text]]></tag>; a "]]>" inside the text is split over two
// CDATA sections so that it reads back unchanged.
QOV_EXPORT QString gpxNameElement(const QString& tag, const QString& text);
// The instant in UTC, yyyy-MM-ddTHH:mm:ssZ.
QOV_EXPORT QString gpxTime(int64_t msSinceEpoch);

} // namespace qov
