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
    explicit MemoryInput(std::string bytes) : bytes(std::move(bytes)) {}
    char readByte() override { throw EOFException(QStringLiteral("End of file")); }
    void* open(const char*) override { return this; }
    bool readBoolean() override { return false; }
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
    std::vector<int64_t> reads;
    std::vector<int64_t> results;
};

struct Recorder : XmlExpatWrapperDelegate {
    std::vector<std::string> events;
    std::string text;
    int characterCalls = 0;
    bool finished = false;
    std::string error;
    unsigned long errorLine = 0;
    std::string stopAt;

    void startElement(XmlExpatWrapper* w, const char* name, const char** attributes) override {
        std::string e = std::string("<") + name;
        for (int i = 0; attributes[i]; i += 2) e += std::string(" ") + attributes[i] + "=" + attributes[i + 1];
        events.push_back(e);
        if (stopAt == name) w->stopWithError(QStringLiteral("unusable ") + QString::fromUtf8(name));
    }
    void endElement(XmlExpatWrapper*, const char* name) override { events.push_back(std::string("/") + name); }
    void characters(XmlExpatWrapper*, const char* data, int length) override {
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
    std::string body(XmlExpatWrapper::kBlockSize - head.size() - tail.size(), 'x');
    body[body.size() - 100] = 'B'; // a marker close to the block end
    MemoryInput input(head + body + tail);
    ASSERT_EQ(input.bytes.size(), 65536u);
    Recorder delegate;
    XmlExpatWrapper wrapper(&input, &delegate);
    EXPECT_TRUE(wrapper.parse());
    EXPECT_EQ(input.results, (std::vector<int64_t>{65536, -1}));
    EXPECT_EQ(delegate.text, body);
    EXPECT_TRUE(delegate.finished);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"<doc", "<t", "/t", "/doc"}));
}

TEST(XmlExpatWrapper, TextAcrossTwoBlocksArrivesInSeveralCalls) {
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
        EXPECT_FALSE(delegate.finished);
    }
    // A good document afterwards parses: nothing was left behind.
    MemoryInput input("<ok/>");
    Recorder delegate;
    XmlExpatWrapper wrapper(&input, &delegate);
    EXPECT_TRUE(wrapper.parse());
}

// A delegate that gives up still sees the rest of the block and the finish,
// and parse throws its message.
TEST(XmlExpatWrapper, StopWithErrorThrowsAfterTheCurrentBlock) {
    MemoryInput input("<doc><a/><b/></doc>");
    Recorder delegate;
    delegate.stopAt = "doc";
    XmlExpatWrapper wrapper(&input, &delegate);
    try {
        wrapper.parse();
        ADD_FAILURE() << "no exception";
    } catch (const QovException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("unusable doc"));
    }
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"<doc", "<a", "/a", "<b", "/b", "/doc"}));
    EXPECT_TRUE(delegate.finished);
    EXPECT_EQ(input.reads.size(), 1u);
}

TEST(XmlExpatWrapper, AttributeValueLookup) {
    const char* attributes[] = {"name", "Ma\xc3\xaft", "empty", "", nullptr};
    bool found = true;
    EXPECT_TRUE(attributeValue(nullptr, QStringLiteral("name"), &found).isEmpty());
    EXPECT_FALSE(found);
    EXPECT_EQ(attributeValue(attributes, QStringLiteral("name"), &found), QString::fromUtf8("Maït"));
    EXPECT_TRUE(found);
    EXPECT_EQ(attributeValue(attributes, QStringLiteral("empty"), &found), QString());
    EXPECT_TRUE(found);
    EXPECT_TRUE(attributeValue(attributes, QStringLiteral("Name"), &found).isEmpty());
    EXPECT_FALSE(found);
}

// Reading a real gzip file through the file stream.
TEST(XmlExpatWrapper, ReadsAGzipFileStream) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/doc.gpx.gz";
    {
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
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "<a k=\"v\">\nt<a/>\nParsing finished\nFile was successfuly parsed");
    testing::internal::CaptureStderr();
    displayXmlFile(dir.path() + "/missing.xml");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error:Error opening file " + (dir.path() + "/missing.xml").toStdString());
}
