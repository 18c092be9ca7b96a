#include "app/nmea/nmea_alarms.hpp"

#include "app/core/app_log.hpp"
#include "app/nmea/media_sound.hpp"

namespace nmea {

namespace {
class MediaAlarmPlayer : public AlarmPlayer {
public:
    explicit MediaAlarmPlayer(const QString& file) : sound_(qov::makeMediaSound(file)) {}
    ~MediaAlarmPlayer() override { sound_->setOnError({}); }
    // A sound still playing goes on; one that has ended starts again.
    // A file gone since the player was made is not asked for.
    void play() override {
        const std::optional<qov::AlarmSoundTrouble> now = trouble();
        if (!now || now->failure == qov::AlarmSoundFailure::PlayerError) sound_->play();
    }
    std::optional<qov::AlarmSoundTrouble> trouble() const override {
        return qov::alarmSoundTrouble(*sound_, qov::mediaSoundModuleProblem());
    }
    void setOnTrouble(std::function<void()> changed) override {
        // Called from the player's error signal: nothing may leave it.
        sound_->setOnError([changed = std::move(changed)](const QString&) {
            try {
                if (changed) changed();
            } catch (...) {
                qov::warningText("Alarm sound: its error could not be reported");
            }
        });
    }

private:
    std::unique_ptr<qov::MediaSound> sound_;
};
} // namespace

AlarmPlayerFactory mediaAlarmPlayerFactory() {
    return [](const QString& file) -> std::unique_ptr<AlarmPlayer> { return std::make_unique<MediaAlarmPlayer>(file); };
}

} // namespace nmea
