/*
 * Reads attribute values, child text and integers out of a parsed DOM element, and turns text into
 * XML that reads back the same. The readers search all descendants of the element, not just its
 * direct children, and take the first match. Both writers pass their text through the same filter
 * for forbidden characters before they escape it, so callers hand over raw text and must not
 * escape it beforehand.
 */
#include "app/core/xml_helpers.hpp"

#include "app/core/qov_exception.hpp"
#include "app/core/file_utils.hpp"

#include <QDomNodeList>

namespace qov {

QString xmlAttributeValue(const QDomElement& element, const QString& name, bool* found) {
    if (found) *found = false;
    if (!element.hasAttribute(name)) return QString();
    if (found) *found = true;
    return element.attribute(name);
}

QString xmlChildElementText(const QDomElement& element, const QString& tag) {
    const QDomNodeList list = element.elementsByTagName(tag);
    if (list.isEmpty()) return QStringLiteral("");
    // Only the first child counts: for <a><b/>text</a> that is the element b, whose node value is
    // empty, so the text after it is not found.
    const QDomNode first = list.at(0).firstChild();
    if (first.isNull()) return QStringLiteral("");
    return first.nodeValue();
}

QString xmlChildElementTextOrEmpty(const QDomElement& element, const QString& tag) {
    try {
        const QDomNodeList list = element.elementsByTagName(tag);
        if (list.isEmpty() || !list.at(0).isElement()) return QStringLiteral("");
        const QDomNode first = list.at(0).firstChild();
        if (first.isNull()) return QStringLiteral("");
        return first.nodeValue();
    } catch (...) {
        return QStringLiteral("");
    }
}

int xmlChildElementInt(const QDomElement& element, const QString& tag) {
    const QDomNodeList list = element.elementsByTagName(tag);
    if (list.isEmpty()) throw QovException(QStringLiteral("Tag ") + tag + QStringLiteral(" could not be found."));
    const QDomNode node = list.at(0);
    if (!node.isElement()) throw QovException(QStringLiteral("Element ") + tag + QStringLiteral(" found is not a tag"));
    // A match without children gives an empty text here, not an exception; stringToInt then
    // decides on it.
    const QString text = node.firstChild().nodeValue().trimmed();
    try {
        return stringToInt(text);
    } catch (const QovException&) {
        throw QovException(QStringLiteral("Value could not be parsed."));
    }
}

QString xmlAllowedText(const QString& text) {
    auto allowed = [](char32_t c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
               (c >= 0x10000 && c <= 0x10FFFF);
    };
    bool clean = true;
    for (const QChar c : text) {
        // Any surrogate, even a well paired one, sends the text to the slower copy below, which
        // keeps the pairs.
        if (c.isSurrogate() || !allowed(c.unicode())) {
            clean = false;
            break;
        }
    }
    if (clean) return text;
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A pair stands for U+10000 to U+10FFFF, all allowed, so both halves are copied unchecked
        // and ++i steps over the second. A lone half matches neither branch and is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (!c.isSurrogate() && allowed(c.unicode())) {
            out += c;
        }
    }
    return out;
}

QString xmlEscapeAttribute(const QString& raw) {
    const QString text = xmlAllowedText(raw);
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\n': out += QLatin1String("&#10;"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        case '\t': out += QLatin1String("&#9;"); break;
        default: out += c;
        }
    }
    return out;
}

QString xmlTextElement(const QString& tag, const QString& raw) {
    const QString text = xmlAllowedText(raw);
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    // "]]>" would end the CDATA section early, and a reader turns a bare carriage return into a
    // line feed; references are not expanded inside CDATA, so such text has to be escaped instead.
    if (!text.contains(QLatin1String("]]>")) && !text.contains(QLatin1Char('\r'))) return open + QStringLiteral("<![CDATA[") + text + QStringLiteral("]]>") + close;
    QString escaped = text;
    // The ampersand goes first: replaced last, it would turn the "&#13;" made from a carriage
    // return into "&amp;#13;".
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"))
        .replace(QLatin1Char('\r'), QLatin1String("&#13;"));
    return open + escaped + close;
}

} // namespace qov
