#include "app/core/xml_expat.hpp"

#include "app/core/app_log.hpp"
#include "engine/base/text_escape.hpp"

#include <QTextCodec>

#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace qov {

XmlExpatWrapperDelegate::~XmlExpatWrapperDelegate() = default;

namespace {

struct Context {
    XmlExpatWrapper* wrapper;
    XmlExpatWrapperDelegate* delegate;
    XML_Parser parser;
    int maxDepth;
    int depth = 0;
    bool tooDeep = false;
    // Whether the document is read as UTF-8, and why.
    enum class Utf8Because { NoDeclaration, Declaration, ByteOrderMark };
    bool readAsUtf8 = true;
    Utf8Because utf8Because = Utf8Because::NoDeclaration;
};

void XMLCALL onStart(void* userData, const XML_Char* name, const XML_Char** attributes) {
    auto* c = static_cast<Context*>(userData);
    if (c->maxDepth > 0 && ++c->depth > c->maxDepth) {
        // Deeper documents are refused before anything reads them.
        c->tooDeep = true;
        XML_StopParser(c->parser, XML_FALSE);
        return;
    }
    c->delegate->startElement(c->wrapper, name, attributes);
}

void XMLCALL onEnd(void* userData, const XML_Char* name) {
    auto* c = static_cast<Context*>(userData);
    if (c->maxDepth > 0) --c->depth;
    c->delegate->endElement(c->wrapper, name);
}

void XMLCALL onCharacters(void* userData, const XML_Char* data, int length) {
    auto* c = static_cast<Context*>(userData);
    c->delegate->characters(c->wrapper, data, length);
}

// Takes every event and keeps none.
class NoDelegate final : public XmlExpatWrapperDelegate {
public:
    void startElement(XmlExpatWrapper*, const char*, const char**) override {}
    void endElement(XmlExpatWrapper*, const char*) override {}
    void characters(XmlExpatWrapper*, const char*, int) override {}
    void parseErrorOccured(XmlExpatWrapper*, const char*, unsigned long) override {}
    void parsingFinished(XmlExpatWrapper*) override {}
};

// For a token Expat cannot read in a document read as UTF-8: the first
// byte at or shortly after the error that is no UTF-8, which tells the
// reader that the file is in another encoding than it says; empty when
// there is none.
QByteArray notUtf8Detail(const Context& c) {
    int offset = 0, size = 0;
    const char* buffer = XML_GetInputContext(c.parser, &offset, &size);
    if (!buffer || offset < 0 || offset >= size) return QByteArray();
    const std::string_view bytes(buffer, size_t(size));
    const size_t end = size_t(std::min(size, offset + 64));
    for (size_t i = size_t(offset); i < end;) {
        const size_t length = navgl::util::utf8SequenceLength(bytes, i);
        if (length == 0) {
            const QByteArray hex = QByteArray::number(unsigned(static_cast<unsigned char>(bytes[i])), 16).toUpper();
            const char* why = c.utf8Because == Context::Utf8Because::Declaration
                                  ? " is not UTF-8, the encoding the document declares"
                              : c.utf8Because == Context::Utf8Because::ByteOrderMark
                                  ? " is not UTF-8, the encoding its byte order mark gives"
                                  : " is not UTF-8, and the document declares no other encoding";
            return QByteArray(": byte 0x") + hex + why;
        }
        i += length;
    }
    return QByteArray();
}

// Expat's message for the error that ended a parse, or ours for a document
// nested too deep.
QByteArray errorText(const Context& c) {
    if (c.tooDeep) return QStringLiteral("elements nested deeper than %1").arg(c.maxDepth).toUtf8();
    const XML_Error code = XML_GetErrorCode(c.parser);
    QByteArray text(XML_ErrorString(code));
    if (code == XML_ERROR_INVALID_TOKEN && c.readAsUtf8) text += notUtf8Detail(c);
    return text;
}

// The one character `bytes` stand for in `codec`, or -1 when they are none,
// part of a longer sequence or several.
int characterOf(QTextCodec* codec, const char* bytes, int length) {
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString decoded = codec->toUnicode(bytes, length, &state);
    if (state.remainingChars != 0 || state.invalidChars != 0 || decoded.size() != 1 || decoded[0].isSurrogate() ||
        decoded[0] == QChar::ReplacementCharacter)
        return -1;
    return decoded[0].unicode();
}

// Expat itself reads UTF-8, UTF-16, ISO-8859-1 and US-ASCII. A document
// declared in another single-byte encoding ("windows-1252", "ISO-8859-15",
// "KOI8-R") is read through Qt's table of it: every byte stands for one
// character. An encoding of several bytes a character, one unknown to Qt,
// or one that does not keep ASCII as it is, stays unknown and the document
// is refused with Expat's "unknown encoding".
int XMLCALL singleByteEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    QTextCodec* codec = QTextCodec::codecForName(QByteArray(name));
    if (!codec) return XML_STATUS_ERROR;
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const int c = characterOf(codec, &byte, 1);
        if (b < 0x80 && c != b) return XML_STATUS_ERROR;
        if (c < 0) {
            // A byte that is no character alone: undefined, unless it leads
            // a character of two bytes, as in the East Asian encodings.
            for (int next = 0x40; next < 256; ++next) {
                const char pair[2] = {byte, static_cast<char>(next)};
                if (characterOf(codec, pair, 2) >= 0) return XML_STATUS_ERROR;
            }
        }
        info->map[b] = c;
    }
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// Expat knows the encodings it reads (UTF-8, UTF-16, US-ASCII, ISO-8859-1)
// by their preferred names only. A document may declare one under an alias
// that IANA's registry of character sets lists, or UTF-8 and UTF-16 without
// their hyphen, as other XML readers take them; it is read in the encoding
// the alias names. Names compare without regard to case.
struct EncodingAlias {
    const char* alias;
    const char* name;
};
constexpr EncodingAlias kEncodingAliases[] = {
    {"UTF8", "UTF-8"},
    {"csUTF8", "UTF-8"},
    {"UTF16", "UTF-16"},
    {"csUTF16", "UTF-16"},
    {"UTF16BE", "UTF-16BE"},
    {"csUTF16BE", "UTF-16BE"},
    {"UTF16LE", "UTF-16LE"},
    {"csUTF16LE", "UTF-16LE"},
    {"ANSI_X3.4-1968", "US-ASCII"},
    {"ANSI_X3.4-1986", "US-ASCII"},
    {"iso-ir-6", "US-ASCII"},
    {"ISO_646.irv:1991", "US-ASCII"},
    {"ISO646-US", "US-ASCII"},
    {"us", "US-ASCII"},
    {"IBM367", "US-ASCII"},
    {"cp367", "US-ASCII"},
    {"csASCII", "US-ASCII"},
    {"ISO_8859-1:1987", "ISO-8859-1"},
    {"iso-ir-100", "ISO-8859-1"},
    {"ISO_8859-1", "ISO-8859-1"},
    {"latin1", "ISO-8859-1"},
    {"l1", "ISO-8859-1"},
    {"IBM819", "ISO-8859-1"},
    {"CP819", "ISO-8859-1"},
    {"csISOLatin1", "ISO-8859-1"},
};

// The encoding name of the XML declaration at the start of `bytes` and
// whether the declaration is written in UTF-16; empty without one.
QByteArray declaredEncoding(const char* bytes, int64_t length, bool* utf16) {
    // The declaration's characters are ASCII: one byte each, or two in
    // UTF-16 (with or without its byte order mark) of which one is zero.
    const auto byte = [bytes, length](int64_t i) { return i < length ? static_cast<unsigned char>(bytes[i]) : 256u; };
    int64_t start = 0, step = 1, low = 0;
    if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        start = 3;
    } else if ((byte(0) == 0xFE && byte(1) == 0xFF) || (byte(0) == 0 && byte(1) == '<')) {
        start = byte(0) == 0 ? 0 : 2, step = 2, low = 1;
    } else if ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == '<' && byte(1) == 0)) {
        start = byte(0) == '<' ? 0 : 2, step = 2;
    }
    *utf16 = step == 2;
    QByteArray head;
    for (int64_t i = start; head.size() < 256 && i + step - 1 < length; i += step) {
        const unsigned high = step == 2 ? byte(i + 1 - low) : 0;
        const unsigned c = byte(i + low);
        if (high != 0 || c == 0 || c > 0x7F) break;
        head += static_cast<char>(c);
        if (head.endsWith("?>")) break;
    }
    if (!head.startsWith("<?xml") || !head.endsWith("?>")) return QByteArray();
    const int at = head.indexOf("encoding");
    if (at < 0) return QByteArray();
    int i = at + 8;
    const auto skipBlanks = [&head, &i] {
        while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
    };
    skipBlanks();
    if (i >= head.size() || head[i] != '=') return QByteArray();
    ++i;
    skipBlanks();
    if (i >= head.size() || (head[i] != '"' && head[i] != '\'')) return QByteArray();
    const int close = head.indexOf(head[i], i + 1);
    return close < 0 ? QByteArray() : head.mid(i + 1, close - i - 1);
}

// Before the first bytes reach the parser: a document that declares an
// alias of an encoding Expat reads is read in that encoding. One that starts
// with UTF-8's byte order mark is UTF-8 whatever its declaration says (a
// writer that kept a declaration of "ISO-8859-1" over UTF-8 text): Expat
// would read it in the declared encoding and garble every letter beyond
// ASCII. Notes in the context whether the document is read as UTF-8.
void readAliasedEncoding(XML_Parser parser, Context& context, const char* bytes, int64_t length) {
    bool utf16 = false;
    QByteArray declared = declaredEncoding(bytes, length, &utf16);
    if (length >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
        XML_SetEncoding(parser, "UTF-8");
        context.readAsUtf8 = true;
        context.utf8Because = Context::Utf8Because::ByteOrderMark;
        return;
    }
    context.utf8Because = declared.isEmpty() ? Context::Utf8Because::NoDeclaration : Context::Utf8Because::Declaration;
    for (const EncodingAlias& a : kEncodingAliases) {
        if (declared.isEmpty() || declared.compare(a.alias, Qt::CaseInsensitive) != 0) continue;
        // An alias that does not fit how the declaration is written is left
        // to Expat, which refuses the document.
        if (utf16 == (std::strncmp(a.name, "UTF-16", 6) == 0)) XML_SetEncoding(parser, a.name);
        declared = a.name;
        break;
    }
    context.readAsUtf8 = declared.isEmpty() ? !utf16 : declared.compare("UTF-8", Qt::CaseInsensitive) == 0;
}

XML_Parser createParser() {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser) XML_SetUnknownEncodingHandler(parser, singleByteEncoding, nullptr);
    return parser;
}

} // namespace

XmlExpatWrapper::XmlExpatWrapper(InputStream* input, XmlExpatWrapperDelegate* delegate)
    : input(input), delegate(delegate), message(QStringLiteral("")) {}

XmlExpatWrapper::~XmlExpatWrapper() { releaseParser(); }

void XmlExpatWrapper::releaseParser() {
    if (parser) {
        XML_ParserFree(parser);
        parser = nullptr;
    }
}

void XmlExpatWrapper::stopWithError(const QString& text) {
    stopped = true;
    failed = true;
    message = text;
}

bool XmlExpatWrapper::parse() {
    releaseParser();
    parser = createParser();
    if (!parser) throw QovException(QStringLiteral("Could not create the XML parser"));
    Context context{this, delegate, parser, maxDepth};
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onCharacters);

    std::unique_ptr<char[]> block(new char[kBlockSize]);
    bool first = true;
    while (!stopped) {
        const int64_t count = input->readByteArray(block.get(), kBlockSize);
        const bool final = count < 0;
        if (first && !final) readAliasedEncoding(parser, context, block.get(), count);
        first = false;
        const XML_Status status =
            XML_Parse(parser, block.get(), final ? 0 : static_cast<int>(count), final ? 1 : 0);
        if (status == XML_STATUS_ERROR) {
            const QByteArray error = errorText(context);
            const char* text = error.constData();
            const unsigned long line = static_cast<unsigned long>(XML_GetCurrentLineNumber(parser));
            delegate->parseErrorOccured(this, text, line);
            warningFormatted("%s at line %lu", text, line);
            releaseParser();
            return false;
        }
        if (final) break;
    }
    delegate->parsingFinished(this);
    releaseParser();
    if (failed) throw QovException(message);
    return true;
}

QString xmlTextProblem(const QByteArray& utf8, int maxDepth) {
    XML_Parser parser = createParser();
    if (!parser) return QStringLiteral("Could not create the XML parser");
    NoDelegate delegate;
    Context context{nullptr, &delegate, parser, maxDepth};
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(parser, onStart, onEnd);
    readAliasedEncoding(parser, context, utf8.constData(), utf8.size());
    QString problem;
    if (XML_Parse(parser, utf8.constData(), utf8.size(), 1) == XML_STATUS_ERROR) {
        problem = QString::fromUtf8(errorText(context)) + QStringLiteral(" at line ") +
                  QString::number(static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)));
    }
    XML_ParserFree(parser);
    return problem;
}

QString attributeValue(const char** attributes, const QString& name, bool* found) {
    if (found) *found = false;
    if (!attributes) return QString();
    const QByteArray key = name.toUtf8();
    for (int i = 0; attributes[i]; i += 2) {
        if (std::strcmp(attributes[i], key.constData()) == 0) {
            if (found) *found = true;
            return QString::fromUtf8(attributes[i + 1]);
        }
    }
    return QString();
}

void DisplayXmlCallBackDelegate::startElement(XmlExpatWrapper*, const char* name, const char** attributes) {
    LogLine line = warningLine();
    line << '<' << name;
    for (int i = 0; attributes && attributes[i]; i += 2) {
        line << ' ' << attributes[i] << "=\"" << attributes[i + 1] << '"';
    }
    line << '>';
}

void DisplayXmlCallBackDelegate::endElement(XmlExpatWrapper*, const char* name) {
    warningFormatted("<%s/>", name);
}

void DisplayXmlCallBackDelegate::characters(XmlExpatWrapper*, const char* data, int length) {
    warningTextAsIs(std::string(data, static_cast<size_t>(length)));
}

void DisplayXmlCallBackDelegate::parseErrorOccured(XmlExpatWrapper*, const char* text, unsigned long line) {
    warningFormatted("parseErrorOccured:%s at line:%lu", text, line);
}

void DisplayXmlCallBackDelegate::parsingFinished(XmlExpatWrapper*) { warningText("Parsing finished"); }

bool parseXmlFile(const QString& path, XmlExpatWrapperDelegate* delegate) {
    FileInputStream input(path, true);
    input.open("r");
    XmlExpatWrapper wrapper(&input, delegate);
    return wrapper.parse();
}

void displayXmlFile(const QString& path) {
    try {
        DisplayXmlCallBackDelegate delegate;
        if (parseXmlFile(path, &delegate)) {
            warningTextAsIs("File was successfuly parsed");
        } else {
            warningTextAsIs("File failed to parse.");
        }
    } catch (const QovException& e) {
        warningTextAsIs("Error:" + e.message().toUtf8().toStdString());
    } catch (...) {
        warningTextAsIs("Exception throw in xml parse.");
    }
}

} // namespace qov
