// libFuzzer target over what a live NMEA 0183 connection reads: the bytes
// go through the reader service the way the serial, TCP and UDP readers
// hand them over (line assembly, tag blocks, the AIS assembler, the sentence
// decoder, fixes, instruments), and every fix, instrument reading and AIS
// message it emits goes on to the tracking manager, the target information
// (kinds, icons, static data, the details list) and the JSON writer.
//
// Input: three header bytes, then the bytes received.
//   byte 0  bit 0: datagrams (UDP) rather than a byte stream (serial, TCP);
//           bit 1: fixes carry the sensor's speed; bits 2-7 seed the chunk cuts
//           (and, for datagrams, which of two senders sends each)
//   byte 1  longest chunk (0: the rest is one chunk)
//   byte 2  the clock's step from one chunk to the next, in 100 ms
// The clock starts at a fixed time, so runs are repeatable.
//
// Besides the sanitizers it checks: the line assembler cuts the same lines
// whatever the chunks (against a plain split of the whole input), no line it
// hands out is empty, holds a line end or is longer than its bound; a fix is
// a real position; diagnostics and refusals carry no control characters;
// every AIS message's JSON is one well-formed object; the AIS assemblers of
// the senders and of the sources and groups their tag blocks name keep to
// their bound (the lines once more through ais::SourceAssemblers alone,
// from three senders).

#include "app/nmea/ais_sources.hpp"
#include "app/nmea/ais_target_info.hpp"
#include "app/nmea/line_assembler.hpp"
#include "app/nmea/nmea_reader_service.hpp"
#include "app/nmea/nmea_replay.hpp"
#include "app/nmea/nmea_tracking.hpp"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// 2026-12-27 12:00 UTC, in ms since the epoch.
constexpr int64_t kClockStartMs = 1'798'372'800'000;

[[noreturn]] void fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "nmea_stream_fuzzer: %s [%.*s]\n", what, int(detail.size()), detail.data());
    std::abort();
}

class FuzzReader : public nmea::NmeaReaderService {
public:
    FuzzReader() : NmeaReaderService(true) {}
    bool isConnected() override { return false; }
    void doWork() override {}
    // What a reader's loop does when it ends: the held diagnostics' counts.
    void endLoop(const nmea::DiagnosticSink& sink) { flushDiagnostics(sink); }
    // What a reader does when a connection begins (opened, connected, the
    // first datagram after a silence).
    void startConnection() { connectionStarted(); }
};

void checkText(const char* what, std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) fail(what, text);
}

void checkJsonObject(const std::string& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) fail("AIS JSON does not read back", json);
}

// The lines a plain split of `bytes` gives: CR and LF end lines, empty ones
// are skipped, longer ones than the assembler's bound are dropped.
void splitLines(std::string_view bytes, std::vector<std::string>& out) {
    size_t start = 0;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r') continue;
        const size_t n = i - start;
        if (n > 0 && n <= nmea::LineAssembler::kMaxLineBytes) out.emplace_back(bytes.substr(start, n));
        start = i + 1;
    }
}

// Everything the target information offers about one message.
void readTargetInfo(const AisMsgSharedPtr& m) {
    double lon = 0, lat = 0, v = 0, course = 0;
    bool headingValid = false, courseValid = false;
    int heading = 0;
    if (aisutils::positionOf(m, lon, lat) && !(std::fabs(lat) <= 90 && std::fabs(lon) <= 180))
        fail("AIS position out of range");
    (void)aisutils::rateOfTurnOf(m, v);
    (void)aisutils::speedOverGroundOf(m, v);
    aisutils::headingAndCourseOf(m, headingValid, heading, courseValid, course);
    (void)aisutils::targetKindOf(m);
    (void)aisutils::iconNameFor(m, false);
    (void)aisutils::iconScaleFor(m, true);
    (void)aisutils::countryForMmsi(m->mmsi, true);
    if (auto info = aisutils::createStaticInfo(m)) {
        (void)info->getName();
        (void)info->getEta();
        (void)info->getDestination();
        (void)info->getCallsign();
        (void)info->getShipTypeName();
        (void)info->getShipTypeDisplayName();
        (void)info->updateFromMessage(m);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const bool datagrams = data[0] & 1;
    nmea::setUseRawSpeedFromSensor((data[0] & 2) != 0);
    uint32_t cutState = (uint32_t(data[0]) >> 2) * 2654435761u + 1;
    const size_t longest = data[1];
    const int64_t stepMs = int64_t(data[2]) * 100;
    const std::string_view input(reinterpret_cast<const char*>(data) + 3, size - 3);

    int64_t now = kClockStartMs;
    nmea::NmeaTrackingManager tracking([&now] { return now; }, nmea::AlarmPlayerFactory());
    tracking.setDiagnosticSink({});
    std::set<std::string> mmsis;

    FuzzReader reader;
    reader.setClock([&now] { return now; });
    reader.setIntervalClock([&now] { return now; });
    reader.setDiagnosticSink([](const std::string& line) { checkText("diagnostic with control characters", line); });
    QObject::connect(&reader, &nmea::NmeaReaderService::inputRefused,
                     [](const QString& why) { checkText("refusal with control characters", why.toStdString()); });
    QObject::connect(&reader, &nmea::NmeaReaderService::gpsLocationReceived,
                     [](double lon, double lat, double, double, qint64) {
                         if (!(std::fabs(lat) <= 90 && std::fabs(lon) <= 180)) fail("fix out of range");
                     });
    QObject::connect(&reader, &nmea::NmeaReaderService::rawInstrumentsDataReceived,
                     [&tracking](InstrumentsDataSharedPtr d) { tracking.onInstrumentsData(d); });
    QObject::connect(&reader, &nmea::NmeaReaderService::aisMessageReceived, [&](AisMsgSharedPtr m) {
        checkJsonObject(nmea::toJson(*m));
        readTargetInfo(m);
        tracking.onAisMessage(m);
        if (mmsis.size() < 64) mmsis.insert(std::to_string(m->mmsi));
    });

    nmea::LineAssembler lines;
    std::vector<std::string> got, expected;
    const auto onLine = [&](std::string_view line) {
        if (line.empty() || line.size() > nmea::LineAssembler::kMaxLineBytes ||
            line.find_first_of("\r\n") != std::string_view::npos)
            fail("line assembler handed out a bad line", line);
        got.emplace_back(line);
    };

    size_t pos = 0;
    while (pos < input.size()) {
        size_t n = input.size() - pos;
        if (longest > 0) {
            cutState ^= cutState << 13;
            cutState ^= cutState >> 17;
            cutState ^= cutState << 5;
            n = std::min(n, size_t(1 + cutState % longest));
        }
        const std::string_view chunk = input.substr(pos, n);
        const QByteArray bytes(chunk.data(), int(chunk.size()));
        // A connection begins at the first chunk and, now and then, again
        // before a later one (a reconnection in the middle of the feed).
        if (pos == 0 || (cutState & 0x70) == 0x70) reader.startConnection();
        if (datagrams) {
            // Two senders, the chunk cuts choosing which sends each datagram:
            // a tail one leaves is never joined with the other's.
            reader.handleReceivedDatagram(bytes, (cutState & 4) ? QStringLiteral("b:10110") : QStringLiteral("a:10110"));
        } else {
            reader.handleReceivedBytes(bytes);
        }
        lines.feed(chunk, onLine);
        if (datagrams) {
            lines.endLine(onLine);
            splitLines(chunk, expected);
        }
        pos += n;
        now += stepMs;
        tracking.onConnectionStatus(0);
    }
    if (!datagrams) {
        lines.endLine(onLine);
        splitLines(input, expected);
    }
    if (got != expected) fail("the lines depend on the chunks");
    ais::SourceAssemblers places;
    for (const std::string& line : got) {
        nmea0183::TagBlockFields tags;
        std::string_view sentence;
        try {
            sentence = nmea0183::skipTagBlocks(nmea0183::trimToSentence(line), &tags);
        } catch (const std::exception&) {
            continue;
        }
        const std::string sender = datagrams ? std::string(1, char('a' + line.size() % 3)) : std::string();
        (void)places.addLine(sender, tags, sentence);
        if (places.assemblerCount() > ais::SourceAssemblers::kMaxAssemblers)
            fail("more AIS assemblers held than their bound", line);
        while (places.popMessage()) {
        }
    }
    reader.endLoop([](const std::string& line) { checkText("diagnostic with control characters", line); });

    now += nmea::NmeaTrackingManager::kInstrumentStaleMs;
    tracking.sweep();
    for (const std::string& mmsi : mmsis) {
        (void)tracking.targetLabel(mmsi);
        if (auto details = tracking.getStaticDataAboutMmsi(mmsi))
            for (const auto& [name, value] : *details) (void)(name.size() + value.size());
    }
    return 0;
}
