// libFuzzer target over the replay tool's reader: the input is one log file
// of NMEA 0183 and AIS lines, decoded to JSON as nmea_replay decodes it.
//
// Besides the sanitizers it checks: every object written is one well-formed
// JSON object on a line of its own, as many as counted; diagnostics carry no
// control characters; and every sentence that parses formats to a sentence
// that parses again to the same text (the codec round trips what it reads,
// as the autopilot output relies on).

#include "app/nmea/nmea0183.hpp"
#include "app/nmea/nmea_replay.hpp"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// The year two-digit years are placed near, so that runs are repeatable.
constexpr int kReferenceYear = 2026;

[[noreturn]] void fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "nmea_replay_fuzzer: %s [%.*s]\n", what, int(detail.size()), detail.data());
    std::abort();
}

// parse(format(s)) formats as s does, for a sentence that parses.
void checkRoundTrip(std::string_view line) {
    nmea0183::Sentence first;
    try {
        first = nmea0183::parse(nmea0183::skipTagBlocks(line), nmea0183::ChecksumCheck::Ignore, kReferenceYear);
    } catch (const std::exception&) {
        return;
    }
    const std::string text = nmea0183::format(first.body, first.talker);
    nmea0183::Sentence second;
    try {
        second = nmea0183::parse(text, nmea0183::ChecksumCheck::Required, kReferenceYear);
    } catch (const std::exception& e) {
        fail(e.what(), text);
    }
    if (nmea0183::format(second.body, second.talker) != text) fail("formats differently when read back", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::istringstream in(input);
    std::ostringstream out, diagnostics;
    const nmea::ReplayCounts counts = nmea::replayLog(in, out, diagnostics);

    std::istringstream objects(out.str());
    size_t written = 0;
    for (std::string line; std::getline(objects, line);) {
        ++written;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) fail("JSON does not read back", line);
    }
    if (written != counts.sentences + counts.aisMessages) fail("objects written and counted differ");
    for (unsigned char c : diagnostics.str())
        if ((c < 0x20 && c != '\n') || c == 0x7f) fail("diagnostic with control characters", diagnostics.str());

    size_t start = 0;
    for (size_t i = 0; i <= input.size(); ++i) {
        if (i < input.size() && input[i] != '\n' && input[i] != '\r') continue;
        if (i > start) checkRoundTrip(std::string_view(input).substr(start, i - start));
        start = i + 1;
    }
    return 0;
}
