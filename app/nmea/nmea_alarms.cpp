#include "app/nmea/nmea_alarms.hpp"

#include "app/core/app_log.hpp"

#include <QFileInfo>

#include <cmath>

namespace nmea {

std::string nmeaAlarmKindName(int kind) {
    switch (kind) {
    case 0: return "Depth";
    case 1: return "Wind Speed";
    default: return std::string();
    }
}

int nmeaAlarmKindBits(int kind) {
    switch (kind) {
    case 0: return MinDepthAlarm | MaxDepthAlarm;
    case 1: return MinWindSpeedAlarm | MaxWindSpeedAlarm;
    default: return 0;
    }
}

namespace {
// The bit a value of one kind raises: the minimum first, then the maximum.
int breachedBit(int enabledBits, double value, int minBit, int maxBit) {
    if (std::isnan(value)) return 0;
    if ((enabledBits & minBit) && value <= nmeaAlarmThreshold(minBit)) return minBit;
    if ((enabledBits & maxBit) && value >= nmeaAlarmThreshold(maxBit)) return maxBit;
    return 0;
}
} // namespace

bool isValueInAlarm(int enabledBits, int sensor, double value) {
    if (enabledBits == 0 || sensor == 0) return false;
    if (sensor & KindDepth) return breachedBit(enabledBits, value, MinDepthAlarm, MaxDepthAlarm) != 0;
    if (sensor & KindWind) return breachedBit(enabledBits, value, MinWindSpeedAlarm, MaxWindSpeedAlarm) != 0;
    return false;
}

int alarmBitFor(int enabledBits, const InstrumentsData& record) {
    if (enabledBits == 0 || record.sentenceKinds == 0) return 0;
    // A depth record is never tested for wind.
    if (record.sentenceKinds & KindDepth)
        return breachedBit(enabledBits, record.depth, MinDepthAlarm, MaxDepthAlarm);
    if (record.sentenceKinds & KindWind)
        return breachedBit(enabledBits, record.windSpeed, MinWindSpeedAlarm, MaxWindSpeedAlarm);
    return 0;
}

AlarmPlayer::~AlarmPlayer() = default;

NmeaAlarmWatcher::NmeaAlarmWatcher(AlarmPlayerFactory factory)
    : factory_(std::move(factory)), sink_([](const std::string& l) { qov::warningText(l); }), toneProblem_(sink_) {}

NmeaAlarmWatcher::~NmeaAlarmWatcher() = default;

void NmeaAlarmWatcher::onInstrumentsData(NmeaInstrumentsSerivce*, int enabledBits,
                                         const InstrumentsDataSharedPtr& record) {
    if (!record) return;
    const int bit = alarmBitFor(enabledBits, *record);
    if (bit == 0) return;
    if (alarmRaised) alarmRaised(bit);
    soundAlarm(bit);
}

AlarmPlayer* NmeaAlarmWatcher::playerFor(std::unique_ptr<AlarmPlayer>& slot, QString& slotFile, const QString& file) {
    // Another file (the assets moved) gets a player of its own.
    if (slot && slotFile != file) slot.reset();
    if (slot) return slot.get();
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        // Said once per file; the alarm itself goes on without this sound.
        if (!missingLogged_.contains(file)) {
            missingLogged_.insert(file);
            if (sink_) sink_("Alarm sound file missing: " + file.toStdString());
        }
        return nullptr;
    }
    if (factory_) slot = factory_(file);
    slotFile = file;
    return slot.get();
}

AlarmPlayer* NmeaAlarmWatcher::tone() {
    const QString file = alarmToneSoundPath();
    if (tone_ && toneFile_ != file) tone_.reset();
    if (tone_) return tone_.get();
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        // Said once by the tone's problem, which the alarm line shows.
        reportTone(qov::fileMissingTrouble(file));
        return nullptr;
    }
    if (factory_) tone_ = factory_(file);
    toneFile_ = file;
    if (tone_)
        tone_->setOnTrouble([this] {
            if (tone_)
                if (std::optional<qov::AlarmSoundTrouble> trouble = tone_->trouble()) reportTone(*trouble);
        });
    return tone_.get();
}

void NmeaAlarmWatcher::playTone(AlarmPlayer* tone) {
    if (!tone) return;
    tone->play();
    if (std::optional<qov::AlarmSoundTrouble> trouble = tone->trouble()) reportTone(*trouble);
    // A tone that plays again (another file, or the file mended) takes the
    // line away; a failure it meets later says so again.
    else if (toneProblem_.clear() && soundProblemChanged) soundProblemChanged(QString());
}

void NmeaAlarmWatcher::reportTone(const qov::AlarmSoundTrouble& trouble) {
    if (toneProblem_.report(trouble) && soundProblemChanged) soundProblemChanged(toneProblem_.line());
}

void NmeaAlarmWatcher::soundNoDataAlarm() { playTone(tone()); }

void NmeaAlarmWatcher::soundAlarm(int bit) {
    const int index = bit == 2 ? 1 : bit == 4 ? 2 : bit == 8 ? 3 : 0;
    const int slotBit = index == 0 ? 1 : bit;
    AlarmPlayer* message = playerFor(players_[index], playerFiles_[index], nmeaAlarmSoundPath(slotBit));
    AlarmPlayer* toneNow = tone();
    // Tone and message start together.
    playTone(toneNow);
    if (message) message->play();
}

} // namespace nmea
