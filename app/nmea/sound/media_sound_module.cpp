// The sound module: MediaSound on Qt Multimedia's media player. The program
// loads it at its first sound (see app/nmea/media_sound.hpp).

#include "app/nmea/media_sound.hpp"

#include <QAudioDeviceInfo>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

namespace {

class PlayerSound final : public qov::MediaSound {
public:
    // The file is opened at the first play that can be heard.
    explicit PlayerSound(const QString& file) : file_(file), player_(new QMediaPlayer) {
        QObject::connect(player_, &QMediaPlayer::mediaStatusChanged, player_, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia && ended_) ended_();
        });
        QObject::connect(player_, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), player_,
                         [this](QMediaPlayer::Error) {
                             if (failed_) failed_(player_->errorString());
                         });
    }
    ~PlayerSound() override {
        player_->disconnect();
        player_->stop();
        player_->deleteLater();
    }
    void play() override {
        if (player_->state() == QMediaPlayer::PlayingState) return;
        // Without an audio output (no sound card, no sound server) the media
        // back end plays into nothing and reports no error: nobody would
        // hear the alarm, and nobody would be told. That is a failure to
        // play, reported once, a moment later, as the back end reports its
        // own errors.
        noOutput_ = QAudioDeviceInfo::defaultOutputDevice().isNull();
        if (noOutput_) {
            if (!noOutputReported_) {
                noOutputReported_ = true;
                QTimer::singleShot(0, &guard_, [this] {
                    if (failed_) failed_(errorText());
                });
            }
            return;
        }
        if (player_->media().isNull()) player_->setMedia(QUrl::fromLocalFile(file_));
        player_->play();
    }
    void stop() override { player_->stop(); }
    bool playing() const override { return player_->state() == QMediaPlayer::PlayingState; }
    qint64 positionMs() const override { return player_->position(); }
    void setVolume(int percent) override { player_->setVolume(percent); }
    int volume() const override { return player_->volume(); }
    QString file() const override { return file_; }
    bool available() const override { return player_->availability() == QMultimedia::Available; }
    QString errorText() const override {
        if (player_->error() != QMediaPlayer::NoError) return player_->errorString();
        if (!available()) return QStringLiteral("no media service is available");
        if (noOutput_) return QStringLiteral("the computer has no audio output");
        return QString();
    }
    void setOnEnded(std::function<void()> ended) override { ended_ = std::move(ended); }
    void setOnError(std::function<void(const QString&)> failed) override { failed_ = std::move(failed); }

private:
    QString file_;
    QMediaPlayer* player_;
    bool noOutput_ = false; // at the last play
    bool noOutputReported_ = false;
    std::function<void()> ended_;
    std::function<void(const QString&)> failed_;
    QObject guard_; // a report not yet made goes with this sound
};

} // namespace

extern "C" Q_DECL_EXPORT qov::MediaSound* seabrimMakeMediaSound(const QString& file) {
    try {
        return new PlayerSound(file);
    } catch (...) {
        return nullptr; // the caller's silent sound says so
    }
}
