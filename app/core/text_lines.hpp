#pragma once

// Writers of one text line each (UTF-8, ended by a line feed, no length
// prefix) for the line-based files of the store: waypoint collections, route
// indexes and store indexes. Floating values use fixed notation with 12
// decimals; NaN is written "nan".

#include "app/core/streams.hpp"
#include "engine/base/export.hpp"

#include <QString>

#include <cstdint>
#include <string>

namespace qov {

QOV_EXPORT void writeCharLine(OutputStream& stream, char c);
QOV_EXPORT void writeShortLine(OutputStream& stream, int16_t value);
QOV_EXPORT void writeUShortLine(OutputStream& stream, uint16_t value);
QOV_EXPORT void writeIntLine(OutputStream& stream, int32_t value);
QOV_EXPORT void writeUIntLine(OutputStream& stream, uint32_t value);
QOV_EXPORT void writeInt64Line(OutputStream& stream, int64_t value);
QOV_EXPORT void writeUInt64Line(OutputStream& stream, uint64_t value);
QOV_EXPORT void writeFloatLine(OutputStream& stream, float value);
QOV_EXPORT void writeDoubleLine(OutputStream& stream, double value);
QOV_EXPORT void writeStdStringLine(OutputStream& stream, const std::string& utf8);

// Free text kept on one line: backslash, line feed and carriage return are
// written as \\, \n and \r, and read back by unescapeLineText.
QOV_EXPORT QString escapeLineText(const QString& text);
QOV_EXPORT QString unescapeLineText(const QString& text);

} // namespace qov
