// The application log: each kind of line on its stream, whole, with the words
// given; whole lines from many threads at once; warnings seen by an engine
// log observer without a change on the streams; numbers in the "C" form.

#include "app/core/app_log.hpp"

#include "engine/util/log.hpp"
#include "engine/util/platform.hpp"

#include <gtest/gtest.h>

#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace qov;

namespace {

struct Printed {
    std::string out, err;
};

template <class F>
Printed capture(F&& body) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    body();
    Printed p;
    p.err = testing::internal::GetCapturedStderr();
    p.out = testing::internal::GetCapturedStdout();
    return p;
}

class Recorder : public navgl::Log::Observer {
public:
    Recorder(std::vector<std::string>& seen_, bool consume_) : seen(seen_), consume(consume_) {}
    bool onRecord(navgl::EventSeverity severity, navgl::Event event, int64_t code, const std::string& msg) override {
        EXPECT_EQ(severity, navgl::EventSeverity::Warning);
        EXPECT_EQ(event, navgl::Event::General);
        EXPECT_EQ(code, -1);
        seen.push_back(msg);
        return consume;
    }
    std::vector<std::string>& seen;
    bool consume;
};

} // namespace

TEST(AppLog, EachLineGoesWholeToItsStreamWithTheGivenWords) {
    struct Case {
        const char* name;
        void (*write)();
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"builder trace", [] { traceLine() << "Activated" << 3; }, "Activated3\n", ""},
        {"builder warning", [] { warningLine() << "Goto WayPoint failed: " << std::string("no such point"); },
         "", "Goto WayPoint failed: no such point\n"},
        {"text trace", [] { traceText("TrackExporter::~TrackExporter()"); }, "TrackExporter::~TrackExporter()\n", ""},
        {"text warning", [] { warningText("skip line less than two points."); }, "",
         "skip line less than two points.\n"},
        {"formatted trace", [] { traceFormatted("Interpolation%zu:%zu", std::size_t(4), std::size_t(17)); },
         "Interpolation4:17\n", ""},
        {"formatted warning", [] { warningFormatted("User entered:%f,%f", 54.5, -10.25); }, "",
         "User entered:54.500000,-10.250000\n"},
        {"empty trace", [] { traceLine(); }, "\n", ""},
        {"as it is, no line end added", [] {
             writeLogTextAsIs(LogStream::Warning, "id of type String must be passed in json for addSource");
             writeLogTextAsIs(LogStream::Trace, "ends its own\n");
         },
         "ends its own\n", "id of type String must be passed in json for addSource"},
        {"a statement of its own ends the line", [] {
             traceLine() << "first";
             traceLine() << "second";
         },
         "first\nsecond\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Printed p = capture(c.write);
        EXPECT_EQ(p.out, c.out);
        EXPECT_EQ(p.err, c.err);
    }
    // A formatted line longer than the buffer is cut, and still ends its line.
    const std::string longText(5000, 'x');
    const Printed p = capture([&] { warningFormatted("%s", longText.c_str()); });
    EXPECT_EQ(p.err, std::string(4095, 'x') + "\n");
}

TEST(AppLog, LinesFromManyThreadsAtOnceStayWhole) {
    const int threads = 8, lines = 400;
    const Printed p = capture([&] {
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([t] {
                for (int i = 0; i < lines; ++i) {
                    // Many pieces, so that a line written piecewise would tear.
                    auto line = warningLine();
                    for (int k = 0; k < 20; ++k) line << "t" << t << ":" << k << ' ';
                }
            });
        }
        for (auto& w : writers) w.join();
    });
    std::ostringstream expected;
    for (int k = 0; k < 20; ++k) expected << "t#:" << k << ' ';
    std::map<int, int> perThread;
    std::istringstream in(p.err);
    std::string line;
    int total = 0;
    while (std::getline(in, line)) {
        ++total;
        ASSERT_GE(line.size(), 2u);
        const int t = line[1] - '0';
        std::string shape = expected.str();
        for (std::size_t at = shape.find('#'); at != std::string::npos; at = shape.find('#')) shape[at] = char('0' + t);
        ASSERT_EQ(line, shape) << "line " << total;
        ++perThread[t];
    }
    EXPECT_EQ(total, threads * lines);
    for (int t = 0; t < threads; ++t) EXPECT_EQ(perThread[t], lines) << "thread " << t;
    EXPECT_TRUE(p.out.empty());
}

TEST(AppLog, AnEngineLogObserverSeesWarningsAndTheStreamsStayTheSame) {
    for (const bool consume : {false, true}) {
        SCOPED_TRACE(consume ? "the observer consumes" : "the observer passes");
        std::vector<std::string> seen;
        navgl::Log::setObserver(std::make_unique<Recorder>(seen, consume));
        const Printed p = capture([] {
            warningLine() << "The tide database was not installed: " << "gone";
            traceLine() << "MapListDialog::~MapListDialog()";
            warningFormatted("Station tap failed: %s", "no id");
        });
        navgl::Log::removeObserver();
        EXPECT_EQ(seen, (std::vector<std::string>{"The tide database was not installed: gone",
                                                  "Station tap failed: no id"}));
        EXPECT_EQ(p.err, "The tide database was not installed: gone\nStation tap failed: no id\n");
        EXPECT_EQ(p.out, "MapListDialog::~MapListDialog()\n");
    }
}

TEST(AppLog, NumbersAreWrittenInTheCFormWhateverTheProcessLocale) {
    std::locale german;
    try {
        german = std::locale("de_DE.UTF-8");
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine (locales-all)";
    }
    const std::locale before = std::locale::global(german);
    const Printed p = capture([] { traceLine() << "selected metric:" << 1234567 << " " << 2.5; });
    std::locale::global(before);
    EXPECT_EQ(p.out, "selected metric:1234567 2.5\n");
}

// The program's engine observer: the engine's warnings and errors become
// lines on standard error, each distinct line once; its debug and info
// records and the log's own warnings (offered to the observer) are not
// written again.
TEST(AppLog, EngineRecordsBecomeLinesOfTheLogEachOnce) {
    navgl::Log::removeObserver();
    writeEngineRecordsToTheLog();
    const Printed p = capture([] {
        navgl::Log::record(navgl::EventSeverity::Error, navgl::Event::Database, 11, "store x.db cannot be read");
        navgl::Log::record(navgl::EventSeverity::Error, navgl::Event::Database, 11, "store x.db cannot be read");
        navgl::Log::record(navgl::EventSeverity::Warning, navgl::Event::Style, "layer refused");
        navgl::Log::record(navgl::EventSeverity::Info, navgl::Event::General, "an info");
        navgl::Log::record(navgl::EventSeverity::Debug, navgl::Event::General, "a debug line");
        warningLine() << "own warning";
        warningLine() << "own warning";
    });
    // An observer installed before stays.
    std::vector<std::string> seen;
    navgl::Log::setObserver(std::make_unique<Recorder>(seen, true));
    writeEngineRecordsToTheLog();
    EXPECT_EQ(capture([] { warningLine() << "seen by the recorder"; }).err, "seen by the recorder\n");
    EXPECT_EQ(seen, std::vector<std::string>{"seen by the recorder"});
    navgl::Log::removeObserver();
    const std::string thread = navgl::platform::getCurrentThreadName();
    EXPECT_EQ(p.err, "{" + thread + "}[Database](11): store x.db cannot be read\n{" + thread +
                         "}[Style]: layer refused\nown warning\nown warning\n");
    EXPECT_EQ(p.out, "");
}
