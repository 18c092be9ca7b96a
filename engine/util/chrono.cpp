#include "engine/util/chrono.hpp"

#include "engine/util/event.hpp"
#include "engine/util/log.hpp"

#include <curl/curl.h>
#include <dlfcn.h>

#include <limits>

namespace navgl {
namespace util {

namespace {

using DateParser = decltype(&curl_getdate);

// libcurl is loaded at the first date read, not with the program: of its
// library only the date parser is used, and it brings nineteen libraries that
// nothing else needs and every start would otherwise load, initialise and
// relocate before the first frame.
// Loaded locally, so its symbols never join the program's. Null when it
// cannot be loaded (said once).
DateParser loadDateParser() {
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    void* symbol = library ? dlsym(library, "curl_getdate") : nullptr;
    if (!symbol) {
        const char* why = dlerror();
        Log::record(EventSeverity::Error, Event::HttpRequest, "HTTP dates cannot be read: libcurl: %s",
                    why ? why : "no curl_getdate");
        return nullptr;
    }
    return reinterpret_cast<DateParser>(symbol);
}

} // namespace

Timestamp parseTimestamp(const char* text) {
    static const DateParser parse = loadDateParser();
    return Timestamp(Seconds(parse ? parse(text, nullptr) : -1));
}

Timestamp parseTimestamp(int32_t seconds) {
    return Timestamp(Seconds(seconds));
}

Duration saturatingSeconds(int64_t seconds) {
    constexpr int64_t limit = std::numeric_limits<int64_t>::max() / 1000000000;
    if (seconds >= limit) {
        return Duration::max();
    }
    if (seconds <= -limit) {
        return Duration::min();
    }
    return std::chrono::duration_cast<Duration>(Seconds(seconds));
}

Timestamp saturatingAdd(Timestamp t, Seconds s) {
    const int64_t a = t.time_since_epoch().count();
    const int64_t b = s.count();
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? Timestamp::max() : Timestamp::min();
    }
    return Timestamp(Seconds(sum));
}

Duration saturatingDifference(Timestamp a, Timestamp b) {
    int64_t diff;
    if (__builtin_sub_overflow(a.time_since_epoch().count(), b.time_since_epoch().count(), &diff)) {
        return a > b ? Duration::max() : Duration::min();
    }
    return saturatingSeconds(diff);
}

} // namespace util
} // namespace navgl
