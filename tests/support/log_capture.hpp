/*
 * Keeps log records in a vector while a capture object lives: its constructor registers an
 * observer with the log, which appends to the vector, and its destructor removes it. Tests then
 * search the collected lines.
 */
#pragma once

// Captures engine log records for a test's lifetime.
//
//     qovtest::LogCapture log;
//     ...
//     EXPECT_EQ(log.messages(), (std::vector<std::string>{"..."}));

#include "engine/util/log.hpp"

#include <memory>
#include <string>
#include <vector>

namespace qovtest {

struct LogLine {
    navgl::EventSeverity severity;
    navgl::Event event;
    std::string message;
};

class LogCapture {
public:
    LogCapture() { navgl::Log::setObserver(std::make_unique<Observer>(lines)); }
    // The observer refers to lines, so it is removed here, before the members are destroyed.
    ~LogCapture() { navgl::Log::removeObserver(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& l : lines) out.push_back(l.message);
        return out;
    }
    std::size_t count(const std::string& message) const {
        std::size_t n = 0;
        for (const auto& l : lines) n += l.message == message;
        return n;
    }

    // The first line that starts with `prefix`, or null.
    const LogLine* find(const std::string& prefix) const {
        // Only the first prefix.size() characters are compared: "ab" finds "abc", and an empty
        // prefix gives the first line. The pointer goes into lines, so a later record can
        // invalidate it.
        for (const auto& l : lines)
            if (l.message.compare(0, prefix.size(), prefix) == 0) return &l;
        return nullptr;
    }

    std::vector<LogLine> lines;

private:
    class Observer : public navgl::Log::Observer {
    public:
        explicit Observer(std::vector<LogLine>& lines_) : lines(lines_) {}
        bool onRecord(navgl::EventSeverity severity, navgl::Event event, int64_t, const std::string& msg) override {
            lines.push_back({severity, event, msg});
            return true;
        }
        std::vector<LogLine>& lines;
    };
};

} // namespace qovtest
