#pragma once

// Reading values out of a Qt DOM element after the caller parsed the document.

#include "engine/base/export.hpp"

#include <QDomElement>
#include <QString>

namespace qov {

// The attribute's value (empty with found false when it is missing).
QOV_EXPORT QString xmlAttributeValue(const QDomElement& element, const QString& name, bool* found = nullptr);
// The value of the first child node of the first descendant element with the
// tag (document order); empty when there is none or it has no child.
QOV_EXPORT QString xmlChildElementText(const QDomElement& element, const QString& tag);
// As above; empty also when the match is no element. Never throws.
QOV_EXPORT QString xmlChildElementTextOrEmpty(const QDomElement& element, const QString& tag);
// The trimmed text of the first descendant with the tag as an integer. Throws
// "Tag <tag> could not be found.", "Element <tag> found is not a tag" or
// "Value could not be parsed.".
QOV_EXPORT int xmlChildElementInt(const QDomElement& element, const QString& tag);

// The text without the characters XML 1.0 forbids in a document (U+0000 to
// U+001F but tab, line feed and carriage return; U+FFFE, U+FFFF; unpaired
// surrogates): a reader refuses a file that holds one.
QOV_EXPORT QString xmlAllowedText(const QString& text);

// Text safe inside a double-quoted attribute value: & < > " and the white
// space characters that a reader would normalise are written as references,
// forbidden characters dropped.
QOV_EXPORT QString xmlEscapeAttribute(const QString& text);
// An element <tag>text</tag> whose content reads back as the text (less
// forbidden characters): a CDATA section, or escaped character data when the
// text holds "]]>" or a carriage return.
QOV_EXPORT QString xmlTextElement(const QString& tag, const QString& text);

} // namespace qov
