#pragma once

// Event-driven XML reading over Expat: the bytes of an input stream are fed
// to the parser in blocks of 64 KiB and every start tag, end tag and run of
// character data goes to a delegate. Names, attributes and text arrive as
// Expat gives them, in UTF-8.

#include "app/core/streams.hpp"
#include "engine/base/export.hpp"

#include <QString>

struct XML_ParserStruct;

namespace qov {

class XmlExpatWrapper;

class QOV_EXPORT XmlExpatWrapperDelegate {
public:
    virtual ~XmlExpatWrapperDelegate();
    // attributes: alternating name and value pointers, ended by a null pointer.
    virtual void startElement(XmlExpatWrapper* wrapper, const char* name, const char** attributes) = 0;
    virtual void endElement(XmlExpatWrapper* wrapper, const char* name) = 0;
    // Not null-terminated; one run of text may arrive in several calls.
    virtual void characters(XmlExpatWrapper* wrapper, const char* data, int length) = 0;
    virtual void parseErrorOccured(XmlExpatWrapper* wrapper, const char* message, unsigned long line) = 0;
    virtual void parsingFinished(XmlExpatWrapper* wrapper) = 0;
};

class QOV_EXPORT XmlExpatWrapper {
public:
    static constexpr int kBlockSize = 65536;

    XmlExpatWrapper(InputStream* input, XmlExpatWrapperDelegate* delegate);
    ~XmlExpatWrapper();
    XmlExpatWrapper(const XmlExpatWrapper&) = delete;
    XmlExpatWrapper& operator=(const XmlExpatWrapper&) = delete;

    // True when the document was read to its end; false after an XML error
    // (reported to the delegate and to standard error). Throws QovException
    // with the delegate's message after stopWithError. Exceptions of the
    // stream and the delegate pass through.
    bool parse();

    // Refuses documents with elements nested deeper than this (0: any
    // depth) as an XML error "elements nested deeper than N".
    void setMaxDepth(int depth) { maxDepth = depth; }

    // Ends the read after the current block; parse then throws the message.
    void stopWithError(const QString& message);

    // Frees the parser when one is still held (after an exception left parse).
    void releaseParser();

    const QString& errorMessage() const { return message; }

private:
    XML_ParserStruct* parser = nullptr;
    InputStream* input;
    XmlExpatWrapperDelegate* delegate;
    int maxDepth = 0;
    bool stopped = false;
    bool failed = false;
    QString message;
};

// Reads the (gzip or plain) XML file at `path` through `delegate`: true when
// the document was read to its end, false after an XML error. Throws
// QovException when the file cannot be opened or read and after
// stopWithError, as XmlExpatWrapper::parse does.
QOV_EXPORT bool parseXmlFile(const QString& path, XmlExpatWrapperDelegate* delegate);

// Why a text is no XML document of at most maxDepth nested elements
// ("<Expat's message> at line N"); empty when it is one.
QOV_EXPORT QString xmlTextProblem(const QByteArray& utf8, int maxDepth);

// The value of the named attribute, decoded from UTF-8; empty with found
// false when the array is null or has no such name.
QOV_EXPORT QString attributeValue(const char** attributes, const QString& name, bool* found);

// Prints every event of a (gzip or plain) XML file to standard error; for
// developer routines.
class QOV_EXPORT DisplayXmlCallBackDelegate final : public XmlExpatWrapperDelegate {
public:
    void startElement(XmlExpatWrapper*, const char* name, const char** attributes) override;
    void endElement(XmlExpatWrapper*, const char* name) override;
    void characters(XmlExpatWrapper*, const char* data, int length) override;
    void parseErrorOccured(XmlExpatWrapper*, const char* message, unsigned long line) override;
    void parsingFinished(XmlExpatWrapper*) override;
};

QOV_EXPORT void displayXmlFile(const QString& path);

} // namespace qov
