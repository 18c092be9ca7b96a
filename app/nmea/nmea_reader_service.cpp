#include "app/nmea/nmea_reader_service.hpp"

#include "app/core/app_options.hpp"

#include <QDateTime>
#include <QMutexLocker>

#include <mutex>

namespace nmea {

void setUseRawSpeedFromSensor(bool on) { qov::AppOptions::instance().setUseRawSpeedFromSensor(on); }
bool useRawSpeedFromSensor() { return qov::AppOptions::instance().useRawSpeedFromSensor(); }

NmeaReaderService::NmeaReaderService(bool emitData, QObject* parent)
    : QObject(parent),
      emitData_(emitData),
      fixTracker_(std::make_shared<GpsFixTracker>()),
      sink_(writeDiagnosticToStdout),
      nowMs_([] { return int64_t(QDateTime::currentMSecsSinceEpoch()); }) {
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

void NmeaReaderService::diagnostic(const std::string& line) { decodeLimiter_.say(line, sink_, nowMs_()); }

void NmeaReaderService::connectionDiagnostic(const DiagnosticSink& sink, const QString& text) {
    connectionLimiter_.say(text.toStdString(), sink, nowMs_());
}

void NmeaReaderService::flushDiagnostics(const DiagnosticSink& connectionSink) {
    decodeLimiter_.flush(sink_, nowMs_());
    connectionLimiter_.flush(connectionSink, nowMs_());
}

void NmeaReaderService::handleReceivedBytes(const QByteArray& chunk) {
    if (chunk.isEmpty()) return;
    try {
        if (emitData_) emit dataReceived(QString::fromUtf8(chunk));
    } catch (...) {
        if (auto l = describeDecodeError(std::current_exception(), std::string_view())) diagnostic(*l);
    }
    // NMEA is ASCII: the lines are cut from the raw bytes, so a multi-byte
    // character split between two chunks is not mangled.
    try {
        auto result = lines_.feed(std::string_view(chunk.constData(), size_t(chunk.size())),
                                  [this](std::string_view line) { processLine(line); });
        if (result.droppedLines > 0)
            diagnostic("NMEA/AIS error: line longer than " + std::to_string(LineAssembler::kMaxLineBytes) +
                       " bytes dropped");
    } catch (...) {
        // Only resource failures get here; every line has its own handler.
        if (auto l = describeDecodeError(std::current_exception(), std::string_view())) diagnostic(*l);
    }
    emitCompletedAisMessages();
}

void NmeaReaderService::processLine(std::string_view line) {
    try {
        switch (aisStream_.addLine(line)) {
        case ais::AddResult::Accepted:
            return;
        case ais::AddResult::Refused:
            diagnostic("NMEA/AIS error: " + aisStream_.lastError() + " for sentence: [" + std::string(line) + "]");
            return;
        case ais::AddResult::NotAis:
            break;
        }
        nmea0183::Sentence sentence;
        try {
            sentence = nmea0183::parse(line);
        } catch (...) {
            if (auto l = describeDecodeError(std::current_exception(), line)) {
                const int64_t now = nowMs_();
                decodeLimiter_.say(*l, sink_, now);
                // A sentence of a type nobody reads is no refusal. Users that
                // attach later hear it too: told again every few seconds.
                const std::string kind = DiagnosticLimiter::kindOf(*l);
                if (l->rfind("NMEA unknown", 0) != 0 &&
                    (kind != lastRefusal_ || now - lastRefusalMs_ >= kRefusalRepeatMs)) {
                    lastRefusal_ = kind;
                    lastRefusalMs_ = now;
                    const size_t colon = kind.find(": ");
                    emit inputRefused(QStringLiteral("sentences refused: ") +
                                      QString::fromStdString(colon == std::string::npos ? kind : kind.substr(colon + 2)));
                }
            }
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
    // stays alive) but gives no position and no speed.
    if (f.voidFix) return true;
    if (!std::isnan(f.speed)) fixTracker_->setSensorSpeed(f.speed);
    if (!f.hasPosition()) return false;
    if (!std::isnan(f.altitude)) fixTracker_->setAltitude(f.altitude, f.latitude, f.longitude);
    const int64_t fixTime = fixTracker_->fixTimeMs(f, nowMs_());
    fixTracker_->addFix(f.latitude, f.longitude, fixTime);
    double altitude = fixTracker_->altitudeAt(f.latitude, f.longitude);
    double speed = useRawSpeedFromSensor() ? fixTracker_->sensorSpeed() : fixTracker_->computedSpeed();
    emit gpsLocationReceived(f.longitude, f.latitude, altitude, speed, qint64(fixTime));
    return true;
}

void NmeaReaderService::handleInstrumentSentence(const nmea0183::Sentence& sentence) {
    if (!instruments_->addParsed(sentence)) return;
    if (auto data = instruments_->toInstrumentsData()) emit rawInstrumentsDataReceived(data);
}

void NmeaReaderService::emitCompletedAisMessages() {
    while (AisMsgSharedPtr m = aisStream_.popMessage()) {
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
