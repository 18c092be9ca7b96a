#include "app/core/app_log.hpp"

#include "engine/base/number_format.hpp"
#include "engine/util/log.hpp"

#include <cstdarg>
#include <cstdio>
#include <locale>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace qov {

namespace {

std::mutex& lineLock() {
    static std::mutex lock;
    return lock;
}

// Set on a thread while the log offers its own warning to the engine's
// observer.
thread_local bool offeringOwnLine = false;

void writeFormatted(LogStream stream, const char* format, va_list args) noexcept {
    try {
        std::string line = navgl::util::formatPrintfV(format, args);
        if (line.size() > 4095) line.resize(4095); // one line is cut at 4 KiB
        writeLogLine(stream, line);
    } catch (...) {
        // No memory for the line: it is lost, the caller goes on.
    }
}

void write(LogStream stream, const std::string& text, bool lineEnd) noexcept {
    std::FILE* out = stream == LogStream::Trace ? stdout : stderr;
    {
        std::lock_guard<std::mutex> lock(lineLock());
        std::fwrite(text.data(), 1, text.size(), out);
        if (lineEnd) std::fputc('\n', out);
        std::fflush(out);
    }
    if (stream == LogStream::Warning) {
        offeringOwnLine = true;
        try {
            navgl::Log::offer(navgl::EventSeverity::Warning, navgl::Event::General, -1, text);
        } catch (...) {
            // An observer that throws loses the record, not the caller.
        }
        offeringOwnLine = false;
    }
}

class EngineRecordsToTheLog : public navgl::Log::Observer {
public:
    bool onRecord(navgl::EventSeverity severity, navgl::Event event, int64_t code, const std::string& msg) override {
        if (offeringOwnLine) return true; // already on standard error
        if (severity != navgl::EventSeverity::Warning && severity != navgl::EventSeverity::Error) return true;
        const std::string line = navgl::Log::formatLine(event, code, msg);
        {
            // A tile or a frame may say the same at every turn: once is enough.
            std::lock_guard<std::mutex> lock(seenLock);
            if (seen.size() >= kRemembered) seen.clear();
            if (!seen.insert(line).second) return true;
        }
        write(LogStream::Warning, line, true);
        return true;
    }

private:
    static constexpr std::size_t kRemembered = 4096;
    std::mutex seenLock;
    std::unordered_set<std::string> seen;
};

} // namespace

void writeEngineRecordsToTheLog() {
    if (!navgl::Log::hasObserver()) navgl::Log::setObserver(std::make_unique<EngineRecordsToTheLog>());
}

void writeLogLine(LogStream stream, const std::string& line) noexcept { write(stream, line, true); }

void writeLogTextAsIs(LogStream stream, const std::string& text) noexcept { write(stream, text, false); }

void traceFormatted(const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    writeFormatted(LogStream::Trace, format, args);
    va_end(args);
}

void warningFormatted(const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    writeFormatted(LogStream::Warning, format, args);
    va_end(args);
}

LogLine::LogLine(LogStream stream) : stream_(stream) { text_.imbue(std::locale::classic()); }

LogLine::~LogLine() {
    try {
        writeLogLine(stream_, text_.str());
    } catch (...) {
        // No memory for the line: it is lost, the caller goes on.
    }
}

} // namespace qov
