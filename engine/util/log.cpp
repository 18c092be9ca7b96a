/*
 * Each record overload funnels into the one taking a code and a string, which tries offer first
 * and hands the formatted line to the platform sink only when no observer consumed the record. The
 * observer lives in one process-wide slot without a lock, so installing and recording must not
 * overlap. The same unit supplies the enum names, the platform thread and sink hooks, and the
 * handler that turns an exception caught in a message or a loop callback into an error record.
 */
#include "engine/util/log.hpp"

#include "engine/base/number_format.hpp"
#include "engine/util/message.hpp"
#include "engine/util/platform.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <exception>

namespace navgl {

NAVGL_DEFINE_ENUM(EventSeverity, {
    { EventSeverity::Debug, "DEBUG" },
    { EventSeverity::Info, "INFO" },
    { EventSeverity::Warning, "WARNING" },
    { EventSeverity::Error, "ERROR" },
    { EventSeverity::Unknown, "UNKNOWN" },
})

NAVGL_DEFINE_ENUM(Event, {
    { Event::General, "General" },
    { Event::Setup, "Setup" },
    { Event::Shader, "Shader" },
    { Event::ParseStyle, "ParseStyle" },
    { Event::ParseTile, "ParseTile" },
    { Event::Render, "Render" },
    { Event::Style, "Style" },
    { Event::Database, "Database" },
    { Event::HttpRequest, "HttpRequest" },
    { Event::Sprite, "Sprite" },
    { Event::Image, "Image" },
    { Event::OpenGL, "OpenGL" },
    { Event::JNI, "JNI" },
    { Event::Android, "Android" },
    { Event::Crash, "Crash" },
    { Event::Glyph, "Glyph" },
    { Event::Unknown, "Unknown" },
})

namespace {

std::unique_ptr<Log::Observer>& currentObserver() {
    // Never destroyed: the destructors of other statics may still record as
    // the process ends.
    static auto* observer = new std::unique_ptr<Log::Observer>;
    return *observer;
}

std::string formatV(const char* format, va_list args) {
    std::string text = util::formatPrintfV(format, args);
    if (text.size() > 4095) text.resize(4095); // one record is cut at 4 KiB
    return text;
}

} // namespace

void Log::setObserver(std::unique_ptr<Observer> observer) {
    currentObserver() = std::move(observer);
}

// Passes ownership to the caller. Moving from the unique_ptr leaves the slot null, so later
// records go to the sink.
std::unique_ptr<Log::Observer> Log::removeObserver() {
    return std::move(currentObserver());
}

bool Log::hasObserver() {
    return currentObserver() != nullptr;
}

// For example, Event::Render with code 5 and "late" gives "{unknown}[Render](5): late"; code -1
// and an empty message leave "{unknown}[Render]".
std::string Log::formatLine(Event event, int64_t code, const std::string& msg) {
    const char* eventName = Enum<Event>::toString(event);
    std::string line;
    line.reserve(msg.size() + 32);
    line += "{";
    line += platform::getCurrentThreadName();
    line += "}[";
    // Appending a null C string to a std::string is undefined, hence the fallback.
    line += eventName ? eventName : "Unknown";
    line += "]";
    // A negative code means none: the overloads without a code pass -1, while 0 is printed.
    if (code >= 0) {
        line += "(";
        line += std::to_string(code);
        line += ")";
    }
    if (!msg.empty()) {
        line += ": ";
        line += msg;
    }
    return line;
}

bool Log::offer(EventSeverity severity, Event event, int64_t code, const std::string& msg) {
    auto& observer = currentObserver();
    // A debug record counts as not consumed, so record still sends it to the sink.
    return severity != EventSeverity::Debug && observer && observer->onRecord(severity, event, code, msg);
}

void Log::record(EventSeverity severity, Event event, int64_t code, const std::string& msg) {
    if (offer(severity, event, code, msg)) {
        return;
    }
    platform::printLog(severity, formatLine(event, code, msg));
}

void Log::record(EventSeverity severity, Event event, const std::string& msg) {
    record(severity, event, -1, msg);
}

void Log::record(EventSeverity severity, Event event, int64_t code) {
    record(severity, event, code, std::string());
}

void Log::record(EventSeverity severity, Event event, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatV(format, args);
    va_end(args);
    // Goes on as finished text, so a percent sign in it is not read as a format again.
    record(severity, event, -1, text);
}

namespace actor {

// Rethrows the exception being handled to learn its type; with none in flight, the bare throw
// would end the process. The outer try is needed because formatting or an observer may throw, and
// an exception leaving a noexcept function terminates.
void reportUncaughtException(const char* where) noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            Log::record(EventSeverity::Error, Event::General, "Uncaught exception in %s: %s",
                        where, e.what());
        } catch (...) {
            Log::record(EventSeverity::Error, Event::General, "Uncaught exception in %s", where);
        }
    } catch (...) {
        // Logging itself failed; nothing more can be done here.
    }
}

} // namespace actor

namespace platform {

std::string getCurrentThreadName() {
    return "unknown";
}

// The kernel keeps at most 15 bytes of a thread's name; the cut falls before
// a UTF-8 sequence that would not fit whole. The name shows in `top -H`,
// debuggers and crash reports.
void setCurrentThreadName(const std::string& name) {
    // With 14 ASCII bytes and a two-byte character, length starts at 15, where the second half of
    // the character stands, and steps back to 14, so the character is dropped whole.
    std::size_t length = std::min<std::size_t>(name.size(), 15);
    if (length < name.size()) {
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xc0) == 0x80) --length;
    }
    // The call refuses a longer name instead of shortening it.
    pthread_setname_np(pthread_self(), name.substr(0, length).c_str());
}

void prepareCurrentThread() {}

void printLog(EventSeverity, const std::string&) {}

} // namespace platform
} // namespace navgl
