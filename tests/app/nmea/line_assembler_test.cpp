#include "app/nmea/line_assembler.hpp"

#include <gtest/gtest.h>

#include <vector>

using nmea::LineAssembler;

namespace {

struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
    std::string pending;
};

} // namespace

TEST(LineAssembler, ChunksToLines) {
    const Case cases[] = {
        {"split inside a sentence", {"$GPGGA,1235", "19,4807\r\n"}, {"$GPGGA,123519,4807"}, ""},
        {"CR LF and LF alone", {"A\r\nB\nC\r\n"}, {"A", "B", "C"}, ""},
        {"CR alone ends a line", {"A\rB\r\n"}, {"A", "B"}, ""},
        {"CR CR LF is one line", {"A\r\r\n"}, {"A"}, ""},
        {"only CR between sentences", {"$GPGLL,1\r$GPGLL,2\r", "$GPG"}, {"$GPGLL,1", "$GPGLL,2"}, "$GPG"},
        {"empty lines skipped", {"\r\n\r\n", "\n"}, {}, ""},
        {"line with no end waits", {"X\nYZ"}, {"X"}, "YZ"},
        {"CR split from its LF", {"AB\r", "\n"}, {"AB"}, ""},
        {"many lines one chunk", {"1\n2\n3\n4"}, {"1", "2", "3"}, "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineAssembler a;
        std::vector<std::string> got;
        for (const auto& chunk : c.chunks) a.feed(chunk, [&](std::string_view l) { got.emplace_back(l); });
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(a.pending(), c.pending);
    }
}

// A whole message (a UDP datagram) ends its last line.
TEST(LineAssembler, EndLineHandsOutThePendingLine) {
    LineAssembler a;
    std::vector<std::string> got;
    const auto onLine = [&](std::string_view l) { got.emplace_back(l); };
    a.feed("X\nYZ", onLine);
    a.endLine(onLine);
    a.endLine(onLine); // nothing pending: nothing more
    a.feed("W\r\n", onLine);
    a.endLine(onLine);
    EXPECT_EQ(got, (std::vector<std::string>{"X", "YZ", "W"}));
    EXPECT_EQ(a.pending(), "");
    // The rest of an overlong line being skipped ends with the message too.
    a.feed(std::string(LineAssembler::kMaxLineBytes + 1, 'z'), onLine);
    EXPECT_TRUE(a.discarding());
    a.endLine(onLine);
    a.feed("V\n", onLine);
    EXPECT_EQ(got.back(), "V");
}

TEST(LineAssembler, OverlongLineIsDroppedWholeAndBufferStaysBounded) {
    LineAssembler a;
    std::vector<std::string> got;
    auto sink = [&](std::string_view l) { got.emplace_back(l); };
    std::string junk(1000, 'x');
    size_t dropped = 0;
    for (int i = 0; i < 50; ++i) {
        dropped += a.feed(junk, sink).droppedLines;
        EXPECT_LE(a.pending().size(), LineAssembler::kMaxLineBytes);
    }
    EXPECT_EQ(dropped, 1u);
    EXPECT_TRUE(a.discarding());
    // The tail of the overlong line up to its line feed is dropped too; the
    // next line decodes normally.
    a.feed("tail\n$GOOD\n", sink);
    EXPECT_EQ(got, std::vector<std::string>{"$GOOD"});
    EXPECT_FALSE(a.discarding());

    // Exactly at the bound is still a line.
    got.clear();
    std::string max(LineAssembler::kMaxLineBytes, 'y');
    a.feed(max.substr(0, 100), sink);
    a.feed(max.substr(100) + "\n", sink);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), LineAssembler::kMaxLineBytes);
}
