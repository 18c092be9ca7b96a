/*
 * Turns decoding exceptions into one-line diagnostics and limits how often such lines reach a
 * sink. describeDecodeError builds the text that refusalReason and kindOf later take apart, so the
 * " for sentence: [" marker and the ": " separators must stay the same in all three.
 * DiagnosticLimiter counts repeats per kind, while StateLineLimiter keeps just the newest waiting
 * line. Both take the time from the caller.
 */
#include "app/nmea/decode_errors.hpp"

#include "app/nmea/nmea0183.hpp"
#include "engine/base/text_escape.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace nmea {

void writeDiagnosticToStdout(const std::string& line) {
    std::string out = line;
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Without the flush a line could sit in the buffer when the output is a pipe or a file.
    std::fflush(stdout);
}

// `error` must hold an exception, as rethrowing a null pointer is undefined. The first matching
// handler wins, so std::exception has to stand after the specific types.
std::optional<std::string> describeDecodeError(std::exception_ptr error, std::string_view sentence) {
    auto tail = [&] { return " for sentence: [" + std::string(sentence) + "]"; };
    try {
        std::rethrow_exception(error);
    } catch (const nmea0183::unknown_sentence& e) {
        return std::string("NMEA unknown: ") + e.what();
    } catch (const std::runtime_error& e) {
        return std::string("NMEA/AIS runtime_error: ") + e.what() + tail();
    } catch (const std::out_of_range& e) {
        return std::string("NMEA/AIS out_of_range: ") + e.what() + tail();
    } catch (const std::exception& e) {
        return std::string("NMEA/AIS error: ") + e.what() + tail();
    } catch (...) {
        return std::nullopt;
    }
}

std::string refusalReason(const std::string& line) {
    // Without the marker find gives npos, and substr then keeps the whole line.
    std::string message = line.substr(0, line.find(" for sentence: ["));
    const size_t prefix = message.find(": ");
    if (prefix != std::string::npos) message.erase(0, prefix + 2);
    size_t cut = message.find(": ");
    const auto isTag = [&](size_t n) {
        if (n != 3) return false;
        for (size_t i = 0; i < n; ++i)
            if (!(message[i] >= 'A' && message[i] <= 'Z')) return false;
        return true;
    };
    // "GGA: wrong number of fields (13)" has its first separator at 3, after a tag, so the cut
    // moves to the next one; there is none and the text stays whole. "checksum mismatch: x" is cut
    // at once.
    if (cut != std::string::npos && isTag(cut)) cut = message.find(": ", cut + 2);
    if (cut != std::string::npos) message.resize(cut);
    return navgl::util::escapeForDisplay(message);
}

std::string DiagnosticLimiter::kindOf(const std::string& line) {
    std::string kind = line.substr(0, line.find(" for sentence: ["));
    if (kind.rfind("NMEA", 0) == 0) {
        const size_t first = kind.find(": ");
        // The npos test matters: npos + 2 would wrap round to 1 and search from there.
        const size_t second = first == std::string::npos ? first : kind.find(": ", first + 2);
        if (second != std::string::npos) kind.resize(second);
    }
    return navgl::util::escapeForDisplay(kind);
}

void DiagnosticLimiter::sayCount(const std::string& kind, const Kind& k, const DiagnosticSink& sink, int64_t nowMs) {
    if (k.held == 0 || !sink) return;
    // Rounds up to whole seconds: 60001 ms gives 61, and 0 ms gives 1.
    const int64_t seconds = std::max<int64_t>(1, (nowMs - k.sinceMs + 999) / 1000);
    sink(kind + ": " + std::to_string(k.held) + " more in the last " + std::to_string(seconds) + " s");
}

bool DiagnosticLimiter::say(const std::string& line, const DiagnosticSink& sink, int64_t nowMs) {
    const std::string kind = kindOf(line);
    auto it = kinds_.find(kind);
    if (it == kinds_.end()) {
        // Says the held counts before the map is emptied, so none is lost.
        if (kinds_.size() >= kMaxKinds) flush(sink, nowMs);
        kinds_.emplace(kind, Kind{nowMs, 0});
        if (sink) sink(navgl::util::escapeForDisplay(line));
        return true;
    }
    Kind& k = it->second;
    // With lines at 0, 10, 20 and 70 s, the first is written, the next two are held, and the last
    // brings out "2 more in the last 70 s" and is itself held as 1.
    if (nowMs - k.sinceMs < kIntervalMs) {
        ++k.held;
        return false;
    }
    // A new interval: a run says its count and this line counts in the
    // next one; a lone line after a quiet interval is said whole.
    if (k.held > 0) {
        sayCount(kind, k, sink, nowMs);
        k = Kind{nowMs, 1};
        return false;
    }
    k = Kind{nowMs, 0};
    if (sink) sink(navgl::util::escapeForDisplay(line));
    return true;
}

void DiagnosticLimiter::flush(const DiagnosticSink& sink, int64_t nowMs) {
    for (const auto& [kind, k] : kinds_) sayCount(kind, k, sink, nowMs);
    // After this the next line of any kind is written whole again.
    kinds_.clear();
}

// Needs a waiting line, which poll has checked. The state is settled before the sink runs, so a
// sink that throws does not get the same line again.
void StateLineLimiter::say(const DiagnosticSink& sink, int64_t nowMs) {
    said_ = true;
    saidMs_ = nowMs;
    std::string line = std::move(*waiting_);
    // A moved-from optional still holds a value, so it has to be emptied explicitly.
    waiting_.reset();
    if (sink) sink(line);
}

void StateLineLimiter::offer(std::string line, const DiagnosticSink& sink, int64_t nowMs) {
    // Replaces an older waiting line: after one said at 0 s, offers at 10 and 30 s leave only the
    // latter for a poll at 60 s.
    waiting_ = std::move(line);
    poll(sink, nowMs);
}

void StateLineLimiter::poll(const DiagnosticSink& sink, int64_t nowMs) {
    if (!waiting_) return;
    // A clock that went back (it never should) counts as a new interval.
    if (!said_ || nowMs - saidMs_ >= kIntervalMs || nowMs < saidMs_) say(sink, nowMs);
}

void StateLineLimiter::reset() {
    said_ = false;
    saidMs_ = 0;
    waiting_.reset();
}

} // namespace nmea
