#include "app/core/xml_expat.hpp"

#include "app/core/app_log.hpp"

#include <QTextCodec>

#include <expat.h>

#include <cstdio>
#include <cstring>
#include <memory>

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

// Expat's message for the error that ended a parse, or ours for a document
// nested too deep.
QByteArray errorText(const Context& c) {
    if (c.tooDeep) return QStringLiteral("elements nested deeper than %1").arg(c.maxDepth).toUtf8();
    return QByteArray(XML_ErrorString(XML_GetErrorCode(c.parser)));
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
    while (!stopped) {
        const int64_t count = input->readByteArray(block.get(), kBlockSize);
        const bool final = count < 0;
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

void displayXmlFile(const QString& path) {
    try {
        FileInputStream input(path, true);
        input.open("r");
        DisplayXmlCallBackDelegate delegate;
        XmlExpatWrapper wrapper(&input, &delegate);
        if (wrapper.parse()) {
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
