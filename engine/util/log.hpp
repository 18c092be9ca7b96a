#pragma once

// Engine logging. A record is offered to the installed observer (debug
// records never are); what it does not consume goes to the platform sink as
// one line "{thread}[Event](code): message".

#include "engine/base/export.hpp"
#include "engine/util/enum.hpp"
#include "engine/util/event.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace navgl {

class QOV_EXPORT Log {
public:
    class Observer {
    public:
        virtual ~Observer() = default;
        // True when the observer consumed the record.
        virtual bool onRecord(EventSeverity severity, Event event, int64_t code,
                              const std::string& msg) = 0;
    };

    // Not synchronised: install or remove while no other thread records.
    static void setObserver(std::unique_ptr<Observer> observer);
    static std::unique_ptr<Observer> removeObserver();
    static bool hasObserver();

    static void record(EventSeverity severity, Event event, int64_t code, const std::string& msg);
    static void record(EventSeverity severity, Event event, const std::string& msg);
    static void record(EventSeverity severity, Event event, int64_t code);
    // printf-style; the text is cut at 4095 characters.
    static void record(EventSeverity severity, Event event, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    // Offers a record to the installed observer alone, never to the platform
    // sink: for a log of its own that writes its lines itself and lets an
    // observer see them too. Debug records are not offered. True when the
    // observer consumed it.
    static bool offer(EventSeverity severity, Event event, int64_t code, const std::string& msg);

    // The line handed to the platform sink for a record.
    static std::string formatLine(Event event, int64_t code, const std::string& msg);
};

} // namespace navgl
