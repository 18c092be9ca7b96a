/*
 * Checks how log records are formatted, offered to an observer and cut to length, and how event
 * and severity names convert both ways. The fixture installs an observer that copies each record
 * it gets into a vector, which the tests then inspect. The observer's return value says whether it
 * consumed the record.
 */
#include "engine/util/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace navgl;

namespace {

struct Seen {
    EventSeverity severity;
    Event event;
    int64_t code;
    std::string msg;
};

class Recorder : public Log::Observer {
public:
    Recorder(std::vector<Seen>& out_, bool consume_) : out(out_), consume(consume_) {}
    bool onRecord(EventSeverity severity, Event event, int64_t code,
                  const std::string& msg) override {
        out.push_back({ severity, event, code, msg });
        return consume;
    }

private:
    // Refers to the test's vector, so the records can still be read after Log drops the observer.
    // The vector must outlive the installed observer.
    std::vector<Seen>& out;
    bool consume;
};

class LogTest : public testing::Test {
protected:
    void install(bool consume) { Log::setObserver(std::make_unique<Recorder>(seen, consume)); }
    // Runs before the fixture's members are destroyed, so no observer is left holding a reference
    // to a dead vector.
    void TearDown() override { Log::removeObserver(); }
    std::vector<Seen> seen;
};

} // namespace

// A code of -1 means no code and is left out, while 0 is printed as "(0)". The colon appears only
// when there is a message, so 404 with empty text ends at "(404)".
TEST(LogLine, Formats) {
    struct Case {
        Event event;
        int64_t code;
        std::string msg;
        std::string line;
    };
    const Case cases[] = {
        { Event::OpenGL, -1, "m", "{unknown}[OpenGL]: m" },
        { Event::General, 0, "x", "{unknown}[General](0): x" },
        { Event::HttpRequest, 404, "", "{unknown}[HttpRequest](404)" },
        { Event::Style, -1, "", "{unknown}[Style]" },
        { Event::Unknown, 7, "late", "{unknown}[Unknown](7): late" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Log::formatLine(c.event, c.code, c.msg), c.line);
    }
}

TEST_F(LogTest, DebugRecordsSkipTheObserver) {
    install(true);
    Log::record(EventSeverity::Debug, Event::General, "quiet %d", 1);
    // The observer would consume anything it got, so an empty vector shows that the debug record
    // never reached it.
    EXPECT_TRUE(seen.empty());
    Log::record(EventSeverity::Info, Event::General, "loud %d", 2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].msg, "loud 2");
    EXPECT_EQ(seen[0].code, -1);
}

TEST_F(LogTest, RecordForms) {
    install(false); // not consumed: the line still goes on to the sink
    Log::record(EventSeverity::Warning, Event::Shader, int64_t(3), std::string("with code"));
    Log::record(EventSeverity::Error, Event::Render, std::string("no code"));
    // A lone int64_t is taken as the code and leaves the message empty; a lone string is the
    // message and leaves the code at -1.
    Log::record(EventSeverity::Info, Event::Database, int64_t(12));
    Log::record(EventSeverity::Warning, Event::ParseStyle, "%s at %d", "bad", 5);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].code, 3);
    EXPECT_EQ(seen[0].msg, "with code");
    EXPECT_EQ(seen[1].code, -1);
    EXPECT_EQ(seen[2].code, 12);
    EXPECT_EQ(seen[2].msg, "");
    EXPECT_EQ(seen[3].msg, "bad at 5");
    EXPECT_EQ(seen[3].severity, EventSeverity::Warning);
    EXPECT_EQ(seen[3].event, Event::ParseStyle);
}

TEST_F(LogTest, LongFormattedTextIsCut) {
    install(true);
    const std::string longText(5000, 'a');
    Log::record(EventSeverity::Info, Event::General, "%s", longText.c_str());
    ASSERT_EQ(seen.size(), 1u);
    // Of the 5000 characters the first 4095 arrive, with no mark where the text was cut.
    EXPECT_EQ(seen[0].msg, std::string(4095, 'a'));
}

TEST_F(LogTest, OfferReachesOnlyTheObserverAndSaysWhetherItConsumed) {
    EXPECT_FALSE(Log::offer(EventSeverity::Warning, Event::General, -1, "nobody listens"));
    install(false);
    EXPECT_FALSE(Log::offer(EventSeverity::Warning, Event::General, -1, "seen, kept"));
    // Replaces the first observer but writes to the same vector, so the records of both are
    // counted together below.
    install(true);
    EXPECT_TRUE(Log::offer(EventSeverity::Error, Event::Database, 4, "seen, taken"));
    // False although the installed observer consumes everything: a debug record is turned away
    // before it, and the count stays at 2.
    EXPECT_FALSE(Log::offer(EventSeverity::Debug, Event::General, -1, "never offered"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].msg, "seen, kept");
    EXPECT_EQ(seen[0].severity, EventSeverity::Warning);
    EXPECT_EQ(seen[1].msg, "seen, taken");
    EXPECT_EQ(seen[1].event, Event::Database);
    EXPECT_EQ(seen[1].code, 4);
}

TEST(LogObserver, RemoveHandsItBack) {
    std::vector<Seen> seen;
    Log::setObserver(std::make_unique<Recorder>(seen, true));
    // Keeps the removed observer alive, so the empty vector below means that it was no longer
    // called, not that it was gone.
    auto observer = Log::removeObserver();
    ASSERT_NE(observer, nullptr);
    Log::record(EventSeverity::Info, Event::General, "nobody listens");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(Log::removeObserver(), nullptr);
}

TEST(EventNames, Lookup) {
    EXPECT_STREQ(Enum<Event>::toString(Event::OpenGL), "OpenGL");
    EXPECT_STREQ(Enum<Event>::toString(Event::Glyph), "Glyph");
    EXPECT_STREQ(Enum<Event>::toString(Event::Unknown), "Unknown");
    EXPECT_STREQ(Enum<EventSeverity>::toString(EventSeverity::Warning), "WARNING");
    EXPECT_STREQ(Enum<EventSeverity>::toString(EventSeverity::Unknown), "UNKNOWN");
    EXPECT_EQ(Enum<Event>::toEnum("OpenGL"), Event::OpenGL);
    // Names match by exact case, and severities are spelled in capitals, so "Error" finds nothing
    // either.
    EXPECT_EQ(Enum<Event>::toEnum("opengl"), std::nullopt);
    EXPECT_EQ(Enum<Event>::toEnum(""), std::nullopt);
    EXPECT_EQ(Enum<EventSeverity>::toEnum("ERROR"), EventSeverity::Error);
    EXPECT_EQ(Enum<EventSeverity>::toEnum("Error"), std::nullopt);
    // A value outside the enum gives a null pointer, not "Unknown", so callers must check before
    // using the text.
    EXPECT_EQ(Enum<Event>::toString(static_cast<Event>(99)), nullptr);
}
