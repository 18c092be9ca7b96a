#include "app/nmea/nmea_alarms.hpp"

#include "app/nmea/alarm_tone.hpp"

namespace nmea {

namespace {
// The tone plays through once at each play; a player that fails says so
// through trouble() and the trouble callback.
class MediaAlarmPlayer : public AlarmPlayer, private qov::AlarmToneListener {
public:
    explicit MediaAlarmPlayer(const QString& file)
        : tone_(file, qov::AlarmToneRepeat::Once, this, QStringLiteral("Alarm sound")) {}
    void play() override { tone_.play(); }
    std::optional<qov::AlarmSoundTrouble> trouble() const override { return tone_.trouble(); }
    void setOnTrouble(std::function<void()> changed) override { changed_ = std::move(changed); }

private:
    void onToneError(const QString&) override {
        if (changed_) changed_();
    }

    std::function<void()> changed_;
    qov::AlarmTone tone_; // after what its callbacks use: it goes first
};
} // namespace

AlarmPlayerFactory mediaAlarmPlayerFactory() {
    return [](const QString& file) -> std::unique_ptr<AlarmPlayer> { return std::make_unique<MediaAlarmPlayer>(file); };
}

} // namespace nmea
