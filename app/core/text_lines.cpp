/*
 * Turns each value into bytes and passes them to the stream with a line feed appended, in a single
 * writeByteArray call. Text is written as it stands, so free text has to go through escapeLineText
 * before writing and unescapeLineText after reading, or one value could spread over several lines.
 */
#include "app/core/text_lines.hpp"

#include <cmath>

namespace qov {

namespace {

void writeBytesLine(OutputStream& stream, QByteArray bytes) {
    bytes.append('\n');
    stream.writeByteArray(bytes.constData(), bytes.size());
}

// A float arrives here widened to double, so 0.1f is written as 0.100000001490.
QByteArray fixed12(double value) {
    if (std::isnan(value)) return QByteArrayLiteral("nan");
    return QByteArray::number(value, 'f', 12);
}

} // namespace

void writeCharLine(OutputStream& stream, char c) { writeBytesLine(stream, QByteArray(1, c)); }
void writeShortLine(OutputStream& stream, int16_t value) { writeBytesLine(stream, QByteArray::number(value)); }
void writeUShortLine(OutputStream& stream, uint16_t value) { writeBytesLine(stream, QByteArray::number(value)); }
void writeIntLine(OutputStream& stream, int32_t value) { writeBytesLine(stream, QByteArray::number(value)); }
void writeUIntLine(OutputStream& stream, uint32_t value) { writeBytesLine(stream, QByteArray::number(value)); }
void writeInt64Line(OutputStream& stream, int64_t value) {
    writeBytesLine(stream, QByteArray::number(static_cast<qlonglong>(value)));
}
void writeUInt64Line(OutputStream& stream, uint64_t value) {
    writeBytesLine(stream, QByteArray::number(static_cast<qulonglong>(value)));
}
void writeFloatLine(OutputStream& stream, float value) { writeBytesLine(stream, fixed12(value)); }
void writeDoubleLine(OutputStream& stream, double value) { writeBytesLine(stream, fixed12(value)); }
void writeStdStringLine(OutputStream& stream, const std::string& utf8) {
    // The explicit size keeps zero bytes inside the string.
    writeBytesLine(stream, QByteArray(utf8.data(), static_cast<int>(utf8.size())));
}

QString escapeLineText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // The backslash is doubled too; otherwise a typed backslash followed by n would come back
        // as a line feed.
        if (c == QLatin1Char('\\')) out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n')) out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r')) out += QLatin1String("\\r");
        else out += c;
    }
    return out;
}

QString unescapeLineText(const QString& text) {
    if (!text.contains(QLatin1Char('\\'))) return text;
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash that ends the text has no partner and is kept.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        // Stepping over the partner keeps a doubled backslash followed by n as one backslash and
        // an n. With any other partner only the backslash is dropped.
        const QChar next = text[++i];
        if (next == QLatin1Char('n')) out += QLatin1Char('\n');
        else if (next == QLatin1Char('r')) out += QLatin1Char('\r');
        else out += next;
    }
    return out;
}

} // namespace qov
