/*
 * Reads JSON text into a document by feeding a recursive reader's events through a handler that
 * counts open arrays and objects. Text nested too deeply stops that reading, and the same text is
 * then read again from its start by the iterative parser, which needs no call stack per level. Any
 * other error is reported at once. Both entry points share this path and differ in whether strings
 * are decoded inside the caller's buffer.
 */
#include "engine/base/json.hpp"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace navgl {

namespace {

using Document = rapidjson::Document;
using Encoding = Document::EncodingType;

// Passes the reader's events to the document and stops the reading once the
// nesting goes deeper than the limit.
class DepthLimitedHandler {
public:
    explicit DepthLimitedHandler(Document& document_) : document(document_) {}

    bool Null() { return document.Null(); }
    bool Bool(bool b) { return document.Bool(b); }
    bool Int(int i) { return document.Int(i); }
    bool Uint(unsigned i) { return document.Uint(i); }
    bool Int64(int64_t i) { return document.Int64(i); }
    bool Uint64(uint64_t i) { return document.Uint64(i); }
    bool Double(double d) { return document.Double(d); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
        return document.RawNumber(text, length, copy);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return document.String(text, length, copy);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return document.Key(text, length, copy); }
    bool StartObject() { return enter() && document.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --depth;
        return document.EndObject(members);
    }
    bool StartArray() { return enter() && document.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --depth;
        return document.EndArray(elements);
    }

    bool tooDeep = false;

private:
    bool enter() {
        // With a limit of 128 the 129th open level is refused before the document sees it.
        // Returning false ends the reading with a termination error, which the flag tells apart
        // from malformed text.
        if (++depth > recursiveDepthLimit) {
            tooDeep = true;
            return false;
        }
        return true;
    }

    Document& document;
    unsigned depth = 0;
};

// Reads `text`, or with `buffer` the null-terminated text there in place.
struct RecursiveRead {
    std::string_view text;
    char* buffer = nullptr;
    // Kept here because Populate itself records no parse error in the document.
    rapidjson::ParseResult result;
    bool tooDeep = false;

    bool operator()(Document& document) {
        DepthLimitedHandler handler(document);
        rapidjson::GenericReader<Encoding, Encoding> reader;
        if (buffer) {
            rapidjson::GenericInsituStringStream<Encoding> input(buffer);
            result = reader.Parse<rapidjson::kParseInsituFlag>(input, handler);
        } else {
            rapidjson::MemoryStream memory(text.data(), text.size());
            // The memory stream is bounded by the size, so the text needs no terminating null.
            rapidjson::EncodedInputStream<Encoding, rapidjson::MemoryStream> input(memory);
            result = reader.Parse<rapidjson::kParseDefaultFlags>(input, handler);
        }
        tooDeep = handler.tooDeep;
        return !result.IsError();
    }
};

std::string describe(rapidjson::ParseErrorCode code, std::size_t offset) {
    return std::to_string(offset) + " - " + rapidjson::GetParseError_En(code);
}

// The recursive reading, and when the text is too deep for it, `iterative`.
template <class Iterative>
std::optional<std::string> read(Document& document, RecursiveRead recursive, Iterative&& iterative) {
    // Populate takes the new root only when the call operator returns true, so a failed reading
    // leaves the document's value alone. It works on this very object, whose result and flag are
    // read below.
    document.Populate(recursive);
    if (!recursive.result.IsError()) return std::nullopt;
    // Only excess depth earns a second reading; a syntax error met before the limit is final.
    if (!recursive.tooDeep) return describe(recursive.result.Code(), recursive.result.Offset());
    iterative();
    if (document.HasParseError()) return describe(document.GetParseError(), document.GetErrorOffset());
    return std::nullopt;
}

} // namespace

std::optional<std::string> parseJSON(Document& document, std::string_view text) {
    return read(document, RecursiveRead{text, nullptr, {}, false},
                [&] { document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size()); });
}

std::optional<std::string> parseJSONInPlace(Document& document, std::string_view text, std::string& buffer) {
    buffer.assign(text.data(), text.size());
    return read(document, RecursiveRead{text, buffer.data(), {}, false}, [&] {
        // The first reading has already changed the buffer: start again from the text.
        buffer.assign(text.data(), text.size());
        document.ParseInsitu<rapidjson::kParseIterativeFlag>(buffer.data());
    });
}

} // namespace navgl
