/*
 * Helpers for the engine tests: one records what the engine logs, the others turn JSON text into
 * the two forms that the setters are tested with, a JSValue tree and a QVariant. The QVariant is
 * built from the parsed tree, so both forms come from the same text.
 */
#pragma once

#include "engine/conversion/conversion.hpp"
#include "engine/util/log.hpp"
#include "tests/engine/conversion/qt_bridge.hpp"

#include <rapidjson/document.h>

#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace navgl {
namespace test {

struct LogRecord {
    EventSeverity severity;
    Event event;
    std::string message;
};

// Captures every engine log record while it lives.
class LogCapture {
public:
    // The sink handed to Log refers back to this object, so a capture must stay at one address
    // until its destructor removes the observer.
    LogCapture() {
        Log::setObserver(std::make_unique<Sink>(*this));
    }
    ~LogCapture() { Log::removeObserver(); }

    // The style parser's warnings (or the records of another severity and event).
    std::vector<std::string> messages(EventSeverity severity = EventSeverity::Warning,
                                      Event event = Event::ParseStyle) const {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        for (const auto& r : records) {
            if (r.severity == severity && r.event == event) out.push_back(r.message);
        }
        return out;
    }
    std::vector<LogRecord> all() const {
        std::lock_guard<std::mutex> lock(mutex);
        return records;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        records.clear();
    }

private:
    struct Sink : Log::Observer {
        explicit Sink(LogCapture& c) : capture(c) {}
        bool onRecord(EventSeverity severity, Event event, int64_t, const std::string& msg) override {
            std::lock_guard<std::mutex> lock(capture.mutex);
            capture.records.push_back({severity, event, msg});
            return true;
        }
        LogCapture& capture;
    };
    // Guards records against logging from other threads; mutable lets the const readers lock it.
    mutable std::mutex mutex;
    std::vector<LogRecord> records;
};

// A parsed JSON text that keeps its document alive.
struct Json {
    explicit Json(const std::string& text) {
        document.Parse(text.c_str(), text.size());
        if (document.HasParseError()) throw std::invalid_argument("bad test JSON: " + text);
    }
    const JSValue* value() const { return &document; }
    JSDocument document;
};

// The temporary Json lives until the end of the full expression, so the tree still exists while
// toQVariant reads it.
inline QVariant qvariant(const std::string& json) { return toQVariant(*Json(json).value()); }

} // namespace test
} // namespace navgl
