#include "app/nmea/nmea_reader_service.hpp"

#include "app/core/app_options.hpp"
#include "app/core/monotonic_clock.hpp"

#include <QDateTime>
#include <QMutexLocker>

#include <algorithm>
#include <mutex>
#include <utility>

namespace nmea {

void setUseRawSpeedFromSensor(bool on) { qov::AppOptions::instance().setUseRawSpeedFromSensor(on); }
bool useRawSpeedFromSensor() { return qov::AppOptions::instance().useRawSpeedFromSensor(); }

NmeaReaderService::NmeaReaderService(bool emitData, QObject* parent)
    : QObject(parent),
      emitData_(emitData),
      fixTracker_(std::make_shared<GpsFixTracker>()),
      sink_(writeDiagnosticToStdout),
      nowMs_([] { return int64_t(QDateTime::currentMSecsSinceEpoch()); }),
      intervalMs_(qov::monotonicNowMs) {
    instruments_ = std::make_unique<RawInstrumentsData>([this](const std::string& l) { diagnostic(l); });
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<AisMsgSharedPtr>("AisMsgSharedPtr");
        qRegisterMetaType<InstrumentsDataSharedPtr>("InstrumentsDataSharedPtr");
    });
}

NmeaReaderService::~NmeaReaderService() = default;

void NmeaReaderService::setDiagnosticSink(DiagnosticSink sink) { sink_ = std::move(sink); }
void NmeaReaderService::setClock(std::function<int64_t()> nowMs) { nowMs_ = std::move(nowMs); }
void NmeaReaderService::setIntervalClock(std::function<int64_t()> nowMs) { intervalMs_ = std::move(nowMs); }

NmeaReaderService::StandingError NmeaReaderService::standingError() const {
    QMutexLocker lock(&standingMutex_);
    return standing_;
}

void NmeaReaderService::setStandingError(int code, const QString& text) {
    QMutexLocker lock(&standingMutex_);
    standing_ = {code, text};
}

void NmeaReaderService::clearStandingError() {
    QMutexLocker lock(&standingMutex_);
    standing_ = {};
}

void NmeaReaderService::diagnostic(const std::string& line) { decodeLimiter_.say(line, sink_, intervalMs_()); }

void NmeaReaderService::connectionDiagnostic(const DiagnosticSink& sink, const QString& text) {
    connectionLimiter_.say(text.toStdString(), sink, intervalMs_());
}

void NmeaReaderService::flushDiagnostics(const DiagnosticSink& connectionSink) {
    decodeLimiter_.flush(sink_, intervalMs_());
    connectionLimiter_.flush(connectionSink, intervalMs_());
}

void NmeaReaderService::handleReceivedBytes(const QByteArray& chunk) {
    currentSender_.clear();
    handleChunk(chunk, false);
}

namespace {
// Whether a line ends as a sentence does: '*' and two hex digits.
bool endsWithChecksum(std::string_view line) {
    return line.size() >= 3 && line[line.size() - 3] == '*' && nmea0183::checksumValue(line.substr(line.size() - 2));
}
bool startsASentence(const QByteArray& bytes) {
    return !bytes.isEmpty() && (bytes[0] == '$' || bytes[0] == '!' || bytes[0] == '\\');
}
} // namespace

void NmeaReaderService::handleReceivedDatagram(const QByteArray& datagram, const QString& sender) {
    // An IEC 61162-450 datagram starts with its header; its sentences follow.
    const std::string_view header = nmea0183::kIec61162_450Header;
    const bool iec = datagram.startsWith(QByteArray::fromRawData(header.data(), int(header.size())));
    const QByteArray body = iec ? datagram.mid(int(header.size())) : datagram;
    // A tail held from the sender's last datagram goes on in this one, unless
    // this one starts a sentence of its own or comes from another sender:
    // then the tail is ended as it is.
    if (heldTail_ && (iec || sender != heldTailSender_ || startsASentence(body))) endHeldTail();
    currentSender_ = sender.toStdString();
    handleChunk(body, true);
    heldTailSender_ = sender;
}

void NmeaReaderService::connectionStarted() {
    // A line or a message the last connection left unfinished cannot go on
    // in this one: its first bytes come from wherever the feed is now.
    if (!lines_.pending().empty()) passOver("the end of the last connection", lines_.pending());
    lines_.clear();
    heldTail_ = false;
    // Every sender and source starts again too: its assembler is made anew
    // when it is heard.
    ais_.restart();
    firstLine_ = true;
}

void NmeaReaderService::passOver(const std::string& what, std::string_view line) {
    diagnostic("NMEA/AIS: passed over at a connection's start: " + what + " for sentence: [" + std::string(line) +
               "]");
}

void NmeaReaderService::endHeldTail() {
    heldTail_ = false;
    // The tail is the last sender's: so are the AIS parts in it.
    currentSender_ = heldTailSender_.toStdString();
    try {
        lines_.endLine([this](std::string_view line) { processLine(line); });
    } catch (...) {
        if (auto l = describeDecodeError(std::current_exception(), std::string_view())) diagnostic(*l);
    }
    emitCompletedAisMessages();
}

void NmeaReaderService::handleChunk(const QByteArray& chunk, bool wholeMessage) {
    if (chunk.isEmpty()) return;
    try {
        if (emitData_) emit dataReceived(QString::fromUtf8(chunk));
    } catch (...) {
        if (auto l = describeDecodeError(std::current_exception(), std::string_view())) diagnostic(*l);
    }
    updateReferenceYear();
    // NMEA is ASCII: the lines are cut from the raw bytes, so a multi-byte
    // character split between two chunks is not mangled.
    try {
        const auto onLine = [this](std::string_view line) { processLine(line); };
        auto result = lines_.feed(std::string_view(chunk.constData(), size_t(chunk.size())), onLine);
        if (result.droppedLines > 0)
            diagnostic("NMEA/AIS error: line longer than " + std::to_string(LineAssembler::kMaxLineBytes) +
                       " bytes dropped");
        // The last sentence of a datagram ends with it. A tail that is not
        // yet a sentence (no checksum at its end: a sender that cuts its
        // stream into datagrams anywhere) waits for the sender's next one.
        if (wholeMessage) {
            if (endsWithChecksum(lines_.pending()) || lines_.discarding()) lines_.endLine(onLine);
            heldTail_ = !lines_.pending().empty();
        }
    } catch (...) {
        // Only resource failures get here; every line has its own handler.
        if (auto l = describeDecodeError(std::current_exception(), std::string_view())) diagnostic(*l);
    }
    emitCompletedAisMessages();
}

void NmeaReaderService::updateReferenceYear() {
    // The year changes only with the day: worked out again when the clock
    // has moved to another UTC day.
    constexpr int64_t kMsPerDay = 86'400'000;
    const int64_t now = nowMs_();
    const int64_t day = now / kMsPerDay - (now % kMsPerDay < 0 ? 1 : 0);
    if (referenceYear_ != 0 && day == referenceDay_) return;
    referenceDay_ = day;
    referenceYear_ = nmea0183::referenceYearOfClock(QDateTime::fromMSecsSinceEpoch(now, Qt::UTC).date().year());
}

void NmeaReaderService::refuse(std::exception_ptr error, std::string_view line) {
    if (auto l = describeDecodeError(error, line)) refuse(*l);
}

void NmeaReaderService::refuse(const std::string& diagnosticLine) {
    const int64_t now = intervalMs_();
    decodeLimiter_.say(diagnosticLine, sink_, now);
    // A sentence of a type nobody reads is no refusal. Users that attach
    // later hear it too: told again every few seconds.
    if (diagnosticLine.rfind("NMEA unknown", 0) == 0) return;
    const std::string why = refusalReason(diagnosticLine);
    if (why == lastRefusal_ && now - lastRefusalMs_ < kRefusalRepeatMs) return;
    lastRefusal_ = why;
    lastRefusalMs_ = now;
    emit inputRefused(QStringLiteral("sentences refused: ") + QString::fromStdString(why));
}

void NmeaReaderService::processLine(std::string_view line) {
    try {
        // Bytes before the sentence (a NUL or the noise of a serial line
        // opening) and blanks after it are no part of it; its checksum tells
        // whether the rest is whole.
        line = nmea0183::trimToSentence(line);
        // The first line of a connection begins wherever the feed was: a
        // line that starts no sentence or tag block is the end of one sent
        // before, and a backslash right before a sentence closes a tag
        // block whose start went before (the sentence after it is whole).
        if (std::exchange(firstLine_, false) && !line.empty()) {
            if (line[0] != '$' && line[0] != '!' && line[0] != '\\') {
                passOver("the end of a sentence sent before it", line);
                return;
            }
            if (line.size() > 1 && line[0] == '\\' && (line[1] == '$' || line[1] == '!')) {
                passOver("the end of a tag block sent before it", line);
                line.remove_prefix(1);
            }
        }
        // NMEA 0183 4.x tag blocks (IEC 61162-450 datagrams always carry
        // one) are checked and passed over; the sentence after them is read.
        std::string_view text;
        nmea0183::TagBlockFields tags;
        try {
            text = nmea0183::skipTagBlocks(line, &tags);
        } catch (...) {
            refuse(std::current_exception(), line);
            return;
        }
        if (text.empty()) return;
        // A sentence whose line end was lost runs into the next one: the
        // cut ones are refused, the one that ends the line is read.
        if (const size_t last = text.find_last_of("$!"); last != 0 && last != std::string_view::npos) {
            refuse("NMEA/AIS error: sentence cut short by the next one for sentence: [" + std::string(line) + "]");
            processLine(text.substr(last));
            return;
        }
        switch (ais_.addLine(currentSender_, tags, text)) {
        case ais::AddResult::Accepted:
            return;
        case ais::AddResult::Refused:
            refuse("NMEA/AIS error: " + ais_.lastError() + " for sentence: [" + std::string(line) + "]");
            return;
        case ais::AddResult::PassedOver:
            passOver(ais_.lastError(), line);
            return;
        case ais::AddResult::NotAis:
            break;
        }
        nmea0183::Sentence sentence;
        try {
            sentence = nmea0183::parse(text, nmea0183::ChecksumCheck::Required, referenceYear_);
        } catch (...) {
            refuse(std::current_exception(), line);
            return;
        }
        if (!handleGpsSentence(sentence)) handleInstrumentSentence(sentence);
    } catch (...) {
        if (auto l = describeDecodeError(std::current_exception(), line)) diagnostic(*l);
    }
}

bool NmeaReaderService::handleGpsSentence(const nmea0183::Sentence& sentence) {
    GpsFixFields f = gpsFixOf(sentence);
    // A fix the receiver marks void is still a GPS sentence (the connection
    // stays alive) but gives no position and no speed, and ends the speed
    // the last valid one gave.
    if (f.voidFix) {
        fixTracker_->clearSensorSpeed();
        return true;
    }
    const bool isFix = f.hasPosition() || !std::isnan(f.speed);
    if (!isFix) return false;
    const int64_t fixTime = fixTracker_->fixTimeMs(f, nowMs_());
    const int64_t arrived = intervalMs_();
    // An old fix (a burst a receiver sends again as it reconnects) would
    // move the boat back along its past: passed over, said once per kind.
    if (fixTracker_->datedBeforeLastTaken(arrived)) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(fixTracker_->receiverTimeMs(), Qt::UTC);
        const QString when = fixTracker_->receiverDated() ? at.toString(Qt::ISODateWithMs)
                                                          : at.time().toString(Qt::ISODateWithMs);
        diagnostic("NMEA: fix dated before the last one taken passed over: " + when.toStdString());
        return true;
    }
    if (!std::isnan(f.speed)) fixTracker_->setSensorSpeed(f.speed, fixTime);
    if (!f.hasPosition()) return false;
    if (!std::isnan(f.altitude)) fixTracker_->setAltitude(f.altitude, f.latitude, f.longitude);
    fixTracker_->addFix(f.latitude, f.longitude, fixTime);
    fixTracker_->noteTaken(arrived);
    double altitude = fixTracker_->altitudeAt(f.latitude, f.longitude);
    // The sensor's speed goes only with the fix it came with; a fix of a
    // sentence without one (a GLL, a GGA of another moment) takes the
    // computed speed.
    double speed = fixTracker_->computedSpeed();
    if (useRawSpeedFromSensor()) {
        const double sensor = fixTracker_->sensorSpeedOf(fixTime);
        if (!std::isnan(sensor)) speed = sensor;
    }
    emit gpsLocationReceived(f.longitude, f.latitude, altitude, speed, qint64(fixTime));
    return true;
}

void NmeaReaderService::handleInstrumentSentence(const nmea0183::Sentence& sentence) {
    if (!instruments_->addParsed(sentence)) return;
    if (auto data = instruments_->toInstrumentsData()) emit rawInstrumentsDataReceived(data);
}

void NmeaReaderService::emitCompletedAisMessages() {
    while (AisMsgSharedPtr m = ais_.popMessage()) {
        try {
            emit aisMessageReceived(m);
        } catch (...) {
            if (auto l = describeDecodeError(std::current_exception(), std::string_view())) diagnostic(*l);
        }
    }
}

void NmeaReaderService::dropOldestIfFull() {
    if (outgoing_.size() >= kMaxQueuedSentences)
        outgoing_.erase(outgoing_.begin(), outgoing_.begin() + kQueueDropCount);
}

void NmeaReaderService::queueSentence(std::string sentence) {
    QMutexLocker lock(&mutex_);
    dropOldestIfFull();
    outgoing_.push_back(std::move(sentence));
}

void NmeaReaderService::queueSentences(std::vector<std::string> sentences) {
    QMutexLocker lock(&mutex_);
    // The drop rule runs before each sentence, so a long batch cannot push the
    // queue past its bound either.
    for (auto& s : sentences) {
        dropOldestIfFull();
        outgoing_.push_back(std::move(s));
    }
}

std::vector<std::string> NmeaReaderService::takeQueuedSentences() {
    QMutexLocker lock(&mutex_);
    std::vector<std::string> out;
    out.swap(outgoing_);
    return out;
}

size_t NmeaReaderService::queuedSentenceCount() const {
    QMutexLocker lock(&mutex_);
    return outgoing_.size();
}

} // namespace nmea
