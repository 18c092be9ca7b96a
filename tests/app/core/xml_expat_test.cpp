/*
 * Tests how XML is pulled from an input stream in blocks, pushed through Expat and handed to a
 * delegate, and how a bad encoding, broken markup or a delegate's own stop is reported. Most tests
 * put a document in an in-memory stream, run one parse into a recording delegate, then compare the
 * recorded events, text and error with literals. Stream, delegate and wrapper are built afresh for
 * each parse, so no recorded state passes from one case to the next. The later tests write real
 * files into a temporary directory and read them back, plain or gzipped, through the file stream
 * and the two whole-file routines.
 */
#include "app/core/xml_expat.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qov;

namespace {

// Serves a fixed buffer and counts the reads and their sizes.
class MemoryInput final : public InputStream {
public:
    // Inside the parentheses `bytes` is the parameter, outside them the member, so the text is
    // moved in and `position` starts at its first byte.
    explicit MemoryInput(std::string bytes) : bytes(std::move(bytes)) {}
    // Only readByteArray serves the buffer. A reader that went byte by byte would meet the end at
    // once, and the other typed reads give zeros.
    char readByte() override { throw EOFException(QStringLiteral("End of file")); }
    void* open(const char*) override { return this; }
    bool readBoolean() override { return false; }
    // Hands out the smaller of `count` and what is left, and moves `position` on by that much. The
    // end is told by -1, not 0, and only on the call after the last byte went out: a buffer of
    // 65536 bytes asked for in blocks of 65536 gives 65536, then -1.
    int64_t readByteArray(char* buffer, int64_t count) override {
        reads.push_back(count);
        if (position >= bytes.size()) {
            results.push_back(-1);
            return -1;
        }
        const size_t n = std::min<size_t>(static_cast<size_t>(count), bytes.size() - position);
        std::copy(bytes.data() + position, bytes.data() + position + n, buffer);
        position += n;
        results.push_back(static_cast<int64_t>(n));
        return static_cast<int64_t>(n);
    }
    int16_t readShort() override { return 0; }
    int32_t readInt() override { return 0; }
    int32_t readLong() override { return 0; }
    int64_t readLongLong() override { return 0; }
    float readFloat() override { return 0; }
    double readDouble() override { return 0; }
    QString readString() override { return QString(); }
    void close() override {}

    std::string bytes;
    size_t position = 0;
    // The sizes asked for, noted before the end is checked, so the read that finds the end counts
    // too. `results` holds what each of those calls returned, index for index.
    std::vector<int64_t> reads;
    std::vector<int64_t> results;
};

// Flattens the callbacks into values a test can compare whole. An element's start becomes "<name
// key=value" without a closing bracket, its end "/name", so `<b/>` leaves both "<b" and "/b". Text
// is kept apart in `text`, so `events` doesn't show where it stood between the tags.
struct Recorder : XmlExpatWrapperDelegate {
    std::vector<std::string> events;
    std::string text;
    int characterCalls = 0;
    bool finished = false;
    std::string error;
    unsigned long errorLine = 0;
    // Name of the element at whose start the delegate gives up. Left unset, it matches no element
    // and the parse runs on.
    std::string stopAt;

    void startElement(XmlExpatWrapper* w, const char* name, const char** attributes) override {
        std::string e = std::string("<") + name;
        // Expat passes names and values in turn, closed by a null pointer: the loop steps by two
        // and looks for the null only where a name would stand.
        for (int i = 0; attributes[i]; i += 2) e += std::string(" ") + attributes[i] + "=" + attributes[i + 1];
        events.push_back(e);
        // The event is recorded before the stop, so the element that caused it is still in
        // `events`.
        if (stopAt == name) w->stopWithError(QStringLiteral("unusable ") + QString::fromUtf8(name));
    }
    void endElement(XmlExpatWrapper*, const char* name) override { events.push_back(std::string("/") + name); }
    void characters(XmlExpatWrapper*, const char* data, int length) override {
        // Expat's text has no terminating zero, so the length has to be used. One run of text may
        // come in several pieces, hence append and not assign.
        text.append(data, static_cast<size_t>(length));
        ++characterCalls;
    }
    void parseErrorOccured(XmlExpatWrapper*, const char* message, unsigned long line) override {
        error = message;
        errorLine = line;
    }
    void parsingFinished(XmlExpatWrapper*) override { finished = true; }
};

} // namespace

// A document of exactly 64 KiB takes one more read that finds the end, and
// text split across the block boundary arrives in more than one call.
TEST(XmlExpatWrapper, ExactBlockMultipleEndsWithAFinalEmptyRead) {
    const std::string head = "<doc><t>";
    const std::string tail = "</t></doc>";
    // Head and tail take 8 and 10 bytes, which leaves 65518 for the body if the whole is to fill
    // one block of 65536.
    std::string body(XmlExpatWrapper::kBlockSize - head.size() - tail.size(), 'x');
    body[body.size() - 100] = 'B'; // a marker close to the block end
    MemoryInput input(head + body + tail);
    // Fatal on purpose: with any other size the reads expected below would not hold.
    ASSERT_EQ(input.bytes.size(), 65536u);
    Recorder delegate;
    XmlExpatWrapper wrapper(&input, &delegate);
    EXPECT_TRUE(wrapper.parse());
    // One full block, then the read that finds nothing. The reader can't tell from a full block
    // that the document is over.
    EXPECT_EQ(input.results, (std::vector<int64_t>{65536, -1}));
    EXPECT_EQ(delegate.text, body);
    EXPECT_TRUE(delegate.finished);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"<doc", "<t", "/t", "/doc"}));
}

TEST(XmlExpatWrapper, TextAcrossTwoBlocksArrivesInSeveralCalls) {
    // The opening tag takes 18 bytes, so the first block of 65536 ends after 65518 of the 70000
    // letters and the rest come with the next one. At least two character calls must follow, but
    // Expat may make more, so the count is only bounded from below.
    std::string doc = "<doc a=\"1\" b=\"\xc3\xa9\">" + std::string(70000, 'y') + "</doc>";
    MemoryInput input(doc);
    Recorder delegate;
    XmlExpatWrapper wrapper(&input, &delegate);
    EXPECT_TRUE(wrapper.parse());
    EXPECT_EQ(delegate.text, std::string(70000, 'y'));
    EXPECT_GE(delegate.characterCalls, 2);
    EXPECT_EQ(delegate.events.front(), "<doc a=1 b=\xc3\xa9");
}

TEST(XmlExpatWrapper, BrokenDocumentsReportExpatsMessageAndLine) {
    struct Case {
        std::string doc;
        std::string message;
        unsigned long line;
    } cases[] = {
        {"", "no element found", 1},
        {"<a>\n<b>\n</b>\n", "no element found", 4},
        {"<a></b>", "mismatched tag", 1},
    };
    for (const Case& c : cases) {
        MemoryInput input(c.doc);
        Recorder delegate;
        XmlExpatWrapper wrapper(&input, &delegate);
        EXPECT_FALSE(wrapper.parse()) << c.doc;
        EXPECT_EQ(delegate.error, c.message);
        EXPECT_EQ(delegate.errorLine, c.line);
        // A parse error and the finish exclude each other here, unlike a stop asked for by the
        // delegate, which still brings the finish.
        EXPECT_FALSE(delegate.finished);
    }
    // A good document afterwards parses: nothing was left behind.
    MemoryInput input("<ok/>");
    Recorder delegate;
    XmlExpatWrapper wrapper(&input, &delegate);
    EXPECT_TRUE(wrapper.parse());
}

namespace {

// `text` in UTF-16, big or little end first, with or without a byte order mark.
std::string utf16(const std::string& utf8, bool bigEndian, bool mark) {
    std::string out;
    const QString text = QString::fromStdString(utf8);
    auto put = [&](char16_t u) {
        const char high = char(u >> 8), low = char(u & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    // The mark goes through the same `put` as the text, so its own byte order, FE FF or FF FE,
    // agrees with what follows.
    if (mark) put(0xFEFF);
    for (const QChar c : text) put(c.unicode());
    return out;
}

} // namespace

// A document declared under another name of an encoding the reader reads
// (an alias in IANA's registry, or UTF-8 and UTF-16 without their hyphen,
// in any letter case) reads in that encoding; a declaration that names
// no encoding read, or one that does not fit the document's bytes, is
// refused as before. UTF-8's byte order mark makes a document UTF-8 over
// any declaration.
TEST(XmlExpatWrapper, EncodingsDeclaredUnderTheirOtherNamesRead) {
    const std::string cafe = "<doc>Caf\xc3\xa9</doc>";
    auto declared = [](const char* name) { return std::string("<?xml version=\"1.0\" encoding=\"") + name + "\"?>\n"; };
    // Exactly one of `text` and `error` is set in each row, and the loop below picks the
    // expectations by `text`. Expected text is UTF-8 whatever the document's encoding: the single
    // Latin-1 byte E9 has to arrive as C3 A9.
    struct Case {
        const char* what;
        std::string doc;
        const char* text;  // read, or null when refused
        const char* error; // Expat's message when refused
    } cases[] = {
        {"utf8", declared("utf8") + cafe, "Caf\xc3\xa9", nullptr},
        {"UTF8", declared("UTF8") + cafe, "Caf\xc3\xa9", nullptr},
        {"csUTF8", declared("csUTF8") + cafe, "Caf\xc3\xa9", nullptr},
        {"utf8, byte order mark", "\xef\xbb\xbf" + declared("utf8") + cafe, "Caf\xc3\xa9", nullptr},
        {"utf8 in single quotes", "<?xml version='1.0' encoding = 'Utf8' ?><doc>Caf\xc3\xa9</doc>", "Caf\xc3\xa9", nullptr},
        {"utf16 little end, marked", utf16(declared("utf16") + cafe, false, true), "Caf\xc3\xa9", nullptr},
        {"UTF16 big end, marked", utf16(declared("UTF16") + cafe, true, true), "Caf\xc3\xa9", nullptr},
        {"csUTF16 little end, unmarked", utf16(declared("csUTF16") + cafe, false, false), "Caf\xc3\xa9", nullptr},
        {"csUTF16BE", utf16(declared("csUTF16BE") + cafe, true, false), "Caf\xc3\xa9", nullptr},
        {"utf16le", utf16(declared("utf16le") + cafe, false, false), "Caf\xc3\xa9", nullptr},
        {"ANSI_X3.4-1968", declared("ANSI_X3.4-1968") + "<doc>Cafe</doc>", "Cafe", nullptr},
        {"us", declared("us") + "<doc>Cafe</doc>", "Cafe", nullptr},
        {"latin1", declared("latin1") + "<doc>Caf\xe9</doc>", "Caf\xc3\xa9", nullptr},
        {"l1", declared("l1") + "<doc>Caf\xe9</doc>", "Caf\xc3\xa9", nullptr},
        {"csISOLatin1", declared("csISOLatin1") + "<doc>Caf\xe9</doc>", "Caf\xc3\xa9", nullptr},
        {"Shift_JIS", declared("Shift_JIS") + "<doc>Cafe</doc>", nullptr, "unknown encoding"},
        {"no such name", declared("utf-9") + "<doc>Cafe</doc>", nullptr, "unknown encoding"},
        {"utf16 over single bytes", declared("utf16") + cafe, nullptr, "unknown encoding"},
        {"utf8 over UTF-16", utf16(declared("utf8") + cafe, false, true), nullptr, "unknown encoding"},
        {"us over bytes beyond ASCII", declared("us") + cafe, nullptr, "not well-formed (invalid token)"},
        {"byte order mark over ISO-8859-1", "\xef\xbb\xbf" + declared("ISO-8859-1") + cafe, "Caf\xc3\xa9", nullptr},
        {"byte order mark over windows-1252", "\xef\xbb\xbf" + declared("windows-1252") + cafe, "Caf\xc3\xa9", nullptr},
        {"UTF-8 afterwards", declared("UTF-8") + cafe, "Caf\xc3\xa9", nullptr},
    };
    // Order matters for the last row: it follows the refused documents and shows that they leave a
    // plain UTF-8 one readable.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryInput input(c.doc);
        Recorder delegate;
        XmlExpatWrapper wrapper(&input, &delegate);
        if (c.text) {
            EXPECT_TRUE(wrapper.parse()) << delegate.error;
            EXPECT_EQ(delegate.text, c.text);
            // The same bytes go through the check that takes a whole document in memory, which
            // must agree with the parse and have nothing to report.
            EXPECT_EQ(xmlTextProblem(QByteArray::fromStdString(c.doc), 0), QString());
        } else {
            EXPECT_FALSE(wrapper.parse());
            // The message tells two refusals apart. "unknown encoding" means the declared name was
            // not accepted for these bytes, while "us" is accepted and the parse fails later, at
            // the first byte beyond ASCII.
            EXPECT_EQ(delegate.error, c.error);
        }
    }
}

// A document read as UTF-8 (it says so, or it declares no encoding) whose
// writer used another one: the refusal names the first byte that is no
// UTF-8 and says why it was read as such. A fault of another kind, and one
// in a document read in another encoding, keeps Expat's words.
TEST(XmlExpatWrapper, BytesThatAreNoUtf8AreNamedInTheRefusal) {
    // A lone E9 opens a three-byte sequence in UTF-8, but "<" follows it, so the text can't be
    // read as UTF-8.
    const std::string latin1 = "<doc>\n<name>Caf\xe9</name></doc>";
    struct Case {
        const char* what;
        std::string doc;
        // The whole message, compared exactly. The part after the colon is there only when a byte
        // that is not UTF-8 is to blame: "<1/>" after a sound C3 A9 keeps Expat's bare words, and
        // so does the E9 in a document declared US-ASCII.
        const char* error;
    } cases[] = {
        {"no declaration, Latin-1 text", latin1,
         "not well-formed (invalid token): byte 0xE9 is not UTF-8, and the document declares no other encoding"},
        {"no declaration after a byte order mark", "\xef\xbb\xbf" + latin1,
         "not well-formed (invalid token): byte 0xE9 is not UTF-8, the encoding its byte order mark gives"},
        {"declared UTF-8, windows-1252 quotes in an attribute",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><doc a=\"\x93x\x94\"/>",
         "not well-formed (invalid token): byte 0x93 is not UTF-8, the encoding the document declares"},
        {"declared utf8, a sequence cut short", "<?xml version=\"1.0\" encoding=\"utf8\"?><doc>\xc3(</doc>",
         "not well-formed (invalid token): byte 0xC3 is not UTF-8, the encoding the document declares"},
        {"a fault of the markup after UTF-8 text", "<doc>Caf\xc3\xa9<1/></doc>", "not well-formed (invalid token)"},
        {"declared US-ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>" + latin1,
         "not well-formed (invalid token)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryInput input(c.doc);
        Recorder delegate;
        XmlExpatWrapper wrapper(&input, &delegate);
        EXPECT_FALSE(wrapper.parse());
        EXPECT_EQ(delegate.error, c.error);
        // Only the beginning is compared, since the in-memory check adds the place of the fault
        // after the message.
        EXPECT_TRUE(xmlTextProblem(QByteArray::fromStdString(c.doc), 0).startsWith(QString::fromUtf8(c.error) + " at line "))
            << xmlTextProblem(QByteArray::fromStdString(c.doc), 0).toStdString();
    }
}

// A delegate that gives up still sees the rest of the block and the finish,
// and parse throws its message.
TEST(XmlExpatWrapper, StopWithErrorThrowsAfterTheCurrentBlock) {
    MemoryInput input("<doc><a/><b/></doc>");
    Recorder delegate;
    // The stop comes at the very first start tag, so every later event in the list below was
    // delivered after it.
    delegate.stopAt = "doc";
    XmlExpatWrapper wrapper(&input, &delegate);
    try {
        wrapper.parse();
        // Reached only if parse returns. It marks the test failed but lets the checks below still
        // run.
        ADD_FAILURE() << "no exception";
    } catch (const QovException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("unusable doc"));
    }
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"<doc", "<a", "/a", "<b", "/b", "/doc"}));
    EXPECT_TRUE(delegate.finished);
    // A parse that ran to its end would read once more to find the end. The stop is acted on after
    // the first block, so that read never happens.
    EXPECT_EQ(input.reads.size(), 1u);
}

TEST(XmlExpatWrapper, AttributeValueLookup) {
    const char* attributes[] = {"name", "Ma\xc3\xaft", "empty", "", nullptr};
    // Starts as true so that the first lookup has to clear it. The later calls flip it back and
    // forth, which shows that it is written on a hit and on a miss.
    bool found = true;
    EXPECT_TRUE(attributeValue(nullptr, QStringLiteral("name"), &found).isEmpty());
    EXPECT_FALSE(found);
    EXPECT_EQ(attributeValue(attributes, QStringLiteral("name"), &found), QString::fromUtf8("Maït"));
    EXPECT_TRUE(found);
    // An empty value and a missing attribute both compare equal to an empty QString, so `found` is
    // what tells them apart.
    EXPECT_EQ(attributeValue(attributes, QStringLiteral("empty"), &found), QString());
    EXPECT_TRUE(found);
    // Names are matched with their letter case: "Name" does not find "name".
    EXPECT_TRUE(attributeValue(attributes, QStringLiteral("Name"), &found).isEmpty());
    EXPECT_FALSE(found);
}

// Reading a real gzip file through the file stream.
TEST(XmlExpatWrapper, ReadsAGzipFileStream) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/doc.gpx.gz";
    {
        // The file must be written and closed before it is opened for reading, or the compressed
        // data could still be incomplete on disk.
        FileOutputStream out(path, true);
        out.open("w");
        const std::string doc = "<gpx><wpt lat=\"1.5\"/></gpx>";
        out.writeByteArray(doc.data(), static_cast<int64_t>(doc.size()));
        out.close();
    }
    FileInputStream in(path, true);
    in.open("r");
    Recorder delegate;
    XmlExpatWrapper wrapper(&in, &delegate);
    EXPECT_TRUE(wrapper.parse());
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"<gpx", "<wpt lat=1.5", "/wpt", "/gpx"}));
}

// The developer routine prints every event and a verdict on standard error.
TEST(DisplayXmlFile, PrintsEventsAndTheVerdict) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/show.xml.gz";
    {
        FileOutputStream out(path, true);
        out.open("w");
        const std::string doc = "<a k=\"v\">t</a>";
        out.writeByteArray(doc.data(), static_cast<int64_t>(doc.size()));
        out.close();
    }
    testing::internal::CaptureStderr();
    displayXmlFile(path);
    // The whole output is compared, line breaks included: a start tag and an end tag each end
    // their line, text does not. Anything else written to standard error during the capture would
    // fail the test.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "<a k=\"v\">\nt<a/>\nParsing finished\nFile was successfuly parsed");
    // GoogleTest allows one capture of standard error at a time, so the first must be fetched
    // before this one starts.
    testing::internal::CaptureStderr();
    displayXmlFile(dir.path() + "/missing.xml");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error:Error opening file " + (dir.path() + "/missing.xml").toStdString());
}

// A file read whole: plain and gzip documents, a broken one, one the
// delegate gives up on, and a file that is not there.
TEST(ParseXmlFile, ReadsGzipOrPlainAndSaysHowItEnded) {
    QTemporaryDir dir;
    // Writes one document into the temporary directory and returns its path. The files go when
    // `dir` is destroyed, so it is declared before the cases and outlives them.
    auto write = [&](const char* name, const std::string& doc, bool gz) {
        const QString path = dir.path() + "/" + name;
        FileOutputStream out(path, gz);
        out.open("w");
        out.writeByteArray(doc.data(), static_cast<int64_t>(doc.size()));
        out.close();
        return path;
    };
    struct Case {
        const char* what;
        QString path;
        const char* stopAt;
        // What parseXmlFile returns. It is compared only when the call does return: for the rows
        // that throw, control leaves the check before the comparison.
        bool read;
        std::vector<std::string> events;
        std::string thrown; // empty: no exception
    };
    // Broken markup and a delegate's stop end differently. "<a><b></a>" just returns false, with
    // no end event because the first end tag already mismatches, while the stop at "b" throws
    // after the rest of the block was delivered. A file that can't be opened throws before any
    // event.
    const std::vector<Case> cases = {
        {"plain", write("a.xml", "<a><b/></a>", false), "", true, {"<a", "<b", "/b", "/a"}, ""},
        {"gzip", write("a.xml.gz", "<a><b/></a>", true), "", true, {"<a", "<b", "/b", "/a"}, ""},
        {"broken", write("bad.xml", "<a><b></a>", false), "", false, {"<a", "<b"}, ""},
        {"given up", write("stop.xml", "<a><b/></a>", false), "b", false, {"<a", "<b", "/b", "/a"}, "unusable b"},
        {"missing", dir.path() + "/none.xml", "", false, {}, "Error opening file " + (dir.path() + "/none.xml").toStdString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder delegate;
        delegate.stopAt = c.stopAt;
        try {
            EXPECT_EQ(parseXmlFile(c.path, &delegate), c.read);
            // Reached only when nothing was thrown, so a row that names an exception fails here.
            EXPECT_TRUE(c.thrown.empty()) << "no exception";
        } catch (const QovException& e) {
            EXPECT_EQ(e.message().toStdString(), c.thrown);
        }
        // Stands outside the try so that the events are checked for the rows that throw as well.
        EXPECT_EQ(delegate.events, c.events);
    }
}
