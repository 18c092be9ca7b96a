#include "app/nmea/nmea_alarms.hpp"

#include <QMediaPlayer>
#include <QUrl>

namespace nmea {

namespace {
class MediaAlarmPlayer : public AlarmPlayer {
public:
    explicit MediaAlarmPlayer(const QString& file) { player_.setMedia(QUrl::fromLocalFile(file)); }
    void play() override {
        // A sound still playing goes on; one that has ended starts again.
        if (player_.state() != QMediaPlayer::PlayingState) player_.play();
    }

private:
    QMediaPlayer player_;
};
} // namespace

AlarmPlayerFactory mediaAlarmPlayerFactory() {
    return [](const QString& file) -> std::unique_ptr<AlarmPlayer> { return std::make_unique<MediaAlarmPlayer>(file); };
}

} // namespace nmea
