#include "app/nmea/nmea_alarms.hpp"

#include "app/nmea/media_sound.hpp"

namespace nmea {

namespace {
class MediaAlarmPlayer : public AlarmPlayer {
public:
    explicit MediaAlarmPlayer(const QString& file) : sound_(qov::makeMediaSound(file)) {}
    // A sound still playing goes on; one that has ended starts again.
    void play() override { sound_->play(); }

private:
    std::unique_ptr<qov::MediaSound> sound_;
};
} // namespace

AlarmPlayerFactory mediaAlarmPlayerFactory() {
    return [](const QString& file) -> std::unique_ptr<AlarmPlayer> { return std::make_unique<MediaAlarmPlayer>(file); };
}

} // namespace nmea
