#pragma once

// The application's log: trace lines on standard output, warning lines on
// standard error. Each line is written whole, with its line end, under one
// lock and flushed at once, so lines from different threads never run into
// one another and a line is on its stream before the call returns. The text
// is the line without its end: the log adds the "\n".
//
//     traceLine() << "Activated" << row;                     // standard output
//     warningLine() << what << " failed: " << e.what();      // standard error
//     traceFormatted("Interpolation%zu:%zu", n, points);    // printf formats
//
// Numbers are written as the "C" locale writes them, whatever the process's
// locale. A warning is also offered to the engine log's observer
// (navgl::Log::offer, a Warning of the General event), so a test that
// installs one sees the application's warnings with the engine's; it is
// written on standard error either way.

#include "engine/base/export.hpp"

#include <sstream>
#include <string>

namespace qov {

enum class LogStream {
    Trace,   // standard output
    Warning, // standard error
};

// Writes `line` and a line end on the stream, whole; never throws.
QOV_EXPORT void writeLogLine(LogStream stream, const std::string& line) noexcept;

inline void traceText(const std::string& line) { writeLogLine(LogStream::Trace, line); }
inline void warningText(const std::string& line) { writeLogLine(LogStream::Warning, line); }

// Writes `text` exactly as it is, with no line end added: for the few
// messages that have always gone out without one (the next text runs on
// after them) or with their own. New code writes whole lines.
QOV_EXPORT void writeLogTextAsIs(LogStream stream, const std::string& text) noexcept;
inline void warningTextAsIs(const std::string& text) { writeLogTextAsIs(LogStream::Warning, text); }

// printf-style, the format a literal of the caller's; the text is cut at
// 4095 bytes.
QOV_EXPORT void traceFormatted(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));
QOV_EXPORT void warningFormatted(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));

// One line assembled with <<, written when the builder goes out of scope
// (at the end of the statement for traceLine() << …).
class QOV_EXPORT LogLine {
public:
    explicit LogLine(LogStream stream);
    ~LogLine();
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;

    template <class T>
    LogLine& operator<<(const T& value) {
        text_ << value;
        return *this;
    }

private:
    LogStream stream_;
    std::ostringstream text_;
};

inline LogLine traceLine() { return LogLine(LogStream::Trace); }
inline LogLine warningLine() { return LogLine(LogStream::Warning); }

// Makes the engine's warnings and errors lines of this log on standard
// error ("{thread}[Event](code): message"), each distinct line once, as the
// process does from its start (the window's start calls it); the
// application's own warnings, which the log offers to the engine's
// observer, are not written twice. An observer installed before stays.
QOV_EXPORT void writeEngineRecordsToTheLog();

} // namespace qov
