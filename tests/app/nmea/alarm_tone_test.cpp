// An alarm's tone: what play asks of the player, the failed file tried again
// a minute on or at once when it changes, the tone that repeats until stop,
// and the player's signals that nothing the owner throws leaves.

#include "app/nmea/alarm_tone.hpp"

#include "tests/support/log_capture.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace qov;

// What the test's players did; it outlives them.
struct Players {
    // Counts constructions, while alive counts the players left of them: 2 made and 1 alive means
    // that a second player replaced the first.
    int made = 0;
    int alive = 0;
    int plays = 0;   // of every player
    int stops = 0;
    QString errorAtMaking; // the error a new player has from the start
    std::function<void()> ended;               // the newest player's callbacks
    std::function<void(const QString&)> error;
    // Points into the newest player, so that a test can set the error it reports; null once that
    // player is destroyed.
    QString* newestError = nullptr;
};

// Plays nothing and passes what is asked of it to the shared Players, which a test can still read
// once the tone has destroyed the player. available() stays true even with an error, so
// errorText() is where this fake shows a failure.
class FakeSound final : public MediaSound {
public:
    FakeSound(QString file, Players& players) : file_(std::move(file)), players_(players) {
        ++players_.made;
        ++players_.alive;
        error_ = players_.errorAtMaking;
        players_.newestError = &error_;
    }
    ~FakeSound() override {
        --players_.alive;
        // A replacement may be made before the old player is destroyed; the pointer then belongs
        // to the new one and must stay.
        if (players_.newestError == &error_) players_.newestError = nullptr;
    }
    void play() override { ++players_.plays; }
    void stop() override { ++players_.stops; }
    bool playing() const override { return false; }
    qint64 positionMs() const override { return -1; }
    void setVolume(int) override {}
    int volume() const override { return 100; }
    QString file() const override { return file_; }
    bool available() const override { return true; }
    QString errorText() const override { return error_; }
    // An empty function replaces the stored one too, which is how a test sees that the callbacks
    // were taken off.
    void setOnEnded(std::function<void()> ended) override { players_.ended = std::move(ended); }
    void setOnError(std::function<void(const QString&)> failed) override { players_.error = std::move(failed); }

private:
    QString file_;
    QString error_;
    Players& players_;
};

// The newest player reports `text` as the media back end does: its error
// text set, then its signal.
void failPlayer(Players& players, const QString& text) {
    // A failed ASSERT leaves just this helper, not the test that called it; it still keeps a null
    // pointer from being written through.
    ASSERT_NE(players.newestError, nullptr);
    *players.newestError = text;
    ASSERT_TRUE(players.error);
    players.error(text);
}

struct Listener : AlarmToneListener {
    void onToneError(const QString& text) override {
        errors.push_back(text);
        if (throws) throw std::runtime_error("listener failed");
    }
    void onToneEnded() override {
        ++ended;
        if (throws) throw std::runtime_error("listener failed");
    }
    std::vector<QString> errors;
    int ended = 0;
    bool throws = false;
};

class AlarmToneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("tingsound.mp3"));
        write("ID3 first");
    }
    // Replaces the whole content. The fake player does not read it; what counts is that the file
    // exists and that a later write differs from it, in length as well: 9 bytes in SetUp, 24 in
    // the retry test.
    void write(const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    // The functions read the fixture's members when called, so advancing now or setting
    // moduleProblem reaches a tone already made. They hold the fixture's address, hence a tone
    // must not outlive it.
    AlarmToneSource source() {
        AlarmToneSource s;
        s.make = [this](const QString& f) { return std::make_unique<FakeSound>(f, players); };
        s.moduleProblem = [this] { return moduleProblem; };
        s.nowMs = [this] { return now; };
        return s;
    }

    QTemporaryDir dir;
    QString file;
    Players players;
    Listener listener;
    QString moduleProblem;
    int64_t now = 1000;
};

TEST_F(AlarmToneTest, ThePlayerIsAskedOnlyWhenNothingStopsIt) {
    struct Case {
        const char* name;
        QString moduleProblem;
        bool fileThere;
        QString errorAtMaking;
        AlarmToneStart start;
        std::optional<AlarmSoundFailure> trouble;
    } cases[] = {
        {"module missing", QStringLiteral("the sound module could not be loaded: x not found"), true, QString(),
         AlarmToneStart::Held, AlarmSoundFailure::ModuleMissing},
        {"file missing", QString(), false, QString(), AlarmToneStart::Held, AlarmSoundFailure::FileMissing},
        {"player failed before any play", QString(), true, QStringLiteral("Could not open audio device."),
         AlarmToneStart::Held, AlarmSoundFailure::PlayerError},
        {"nothing wrong", QString(), true, QString(), AlarmToneStart::Asked, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Any tone of the round before is gone by now, so no live player is left to count down
        // alive on the fresh record.
        players = Players();
        players.errorAtMaking = c.errorAtMaking;
        moduleProblem = c.moduleProblem;
        const QString played = c.fileThere ? file : dir.filePath(QStringLiteral("gone.mp3"));
        AlarmTone tone(played, AlarmToneRepeat::Once, &listener, QStringLiteral("Alarm sound"), source());
        // Three calls show that a held tone stays held and that an asked one passes each play on
        // to the same player.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(tone.play(), c.start);
        EXPECT_EQ(players.plays, c.start == AlarmToneStart::Asked ? 3 : 0);
        // Even a held tone has its one player; what holds it is that play() is not passed on.
        EXPECT_EQ(players.made, 1);
        const std::optional<AlarmSoundTrouble> trouble = tone.trouble();
        EXPECT_EQ(trouble.has_value(), c.trouble.has_value());
        if (trouble && c.trouble) {
            EXPECT_EQ(trouble->failure, *c.trouble);
        }
    }
    // None of these failures came as a signal from the player, so they are read from trouble() and
    // the listener hears nothing.
    EXPECT_TRUE(listener.errors.empty());
}

TEST_F(AlarmToneTest, AFailedFileIsTriedAgainAMinuteOnOrAtOnceWhenItChanges) {
    AlarmTone tone(file, AlarmToneRepeat::Once, &listener, QStringLiteral("Alarm sound"), source());
    ASSERT_EQ(tone.play(), AlarmToneStart::Asked);
    failPlayer(players, QStringLiteral("Could not open audio device."));
    EXPECT_EQ(listener.errors, std::vector<QString>{QStringLiteral("Could not open audio device.")});
    ASSERT_TRUE(tone.trouble().has_value());
    EXPECT_EQ(tone.trouble()->failure, AlarmSoundFailure::PlayerError);

    // Within the minute the failed player is not asked again, nor replaced.
    now += FailedSoundFile::kRetryMs - 1;
    // One millisecond short of kRetryMs since the failure; the added 1 below reaches it exactly,
    // and that is already enough for a new try.
    EXPECT_EQ(tone.play(), AlarmToneStart::Held);
    EXPECT_EQ(players.plays, 1);
    EXPECT_EQ(players.made, 1);

    // A minute on, a new player tries the same file; the old one is gone.
    now += 1;
    EXPECT_EQ(tone.play(), AlarmToneStart::Asked);
    EXPECT_EQ(players.plays, 2);
    EXPECT_EQ(players.made, 2);
    EXPECT_EQ(players.alive, 1);
    EXPECT_FALSE(tone.trouble().has_value());

    // It fails too; the file put right is tried at once, by another player.
    failPlayer(players, QStringLiteral("Could not determine type of stream."));
    EXPECT_EQ(tone.play(), AlarmToneStart::Held);
    write("ID3 a real sound at last");
    // The clock has not moved since the second failure, so the new content alone lets the tone be
    // tried, and the result says so: AskedChangedFile, not Asked.
    EXPECT_EQ(tone.play(), AlarmToneStart::AskedChangedFile);
    EXPECT_EQ(players.plays, 3);
    EXPECT_EQ(players.made, 3);
    EXPECT_EQ(players.alive, 1);
    EXPECT_EQ(listener.errors.size(), 2u);

    // The file gone: held without a new player.
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(tone.play(), AlarmToneStart::Held);
    EXPECT_EQ(players.made, 3);
    EXPECT_EQ(tone.trouble()->failure, AlarmSoundFailure::FileMissing);
}

TEST_F(AlarmToneTest, ARepeatingToneStartsAgainAtItsEndUntilStop) {
    struct Case {
        const char* name;
        AlarmToneRepeat repeat;
        // The first play counts: 1 + 2 restarts = 3 until stop, and 1 for a tone played once.
        int playsAfterTwoEnds;
    } cases[] = {
        {"until stop", AlarmToneRepeat::UntilStop, 3},
        {"once", AlarmToneRepeat::Once, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        players = Players();
        listener = Listener();
        AlarmTone tone(file, c.repeat, &listener, QStringLiteral("Alarm sound"), source());
        tone.play();
        ASSERT_TRUE(players.ended);
        players.ended();
        players.ended();
        EXPECT_EQ(players.plays, c.playsAfterTwoEnds);
        EXPECT_EQ(listener.ended, 2);
        // Stopped, an end that was on its way starts nothing.
        tone.stop();
        // stop() leaves the callback on the player, so a late end still arrives: the listener
        // counts it as the third, but no play follows.
        players.ended();
        EXPECT_EQ(players.plays, c.playsAfterTwoEnds);
        EXPECT_EQ(listener.ended, 3);
    }
}

TEST_F(AlarmToneTest, NothingTheListenerThrowsLeavesThePlayersSignals) {
    qovtest::LogCapture log;
    listener.throws = true;
    AlarmTone tone(file, AlarmToneRepeat::UntilStop, &listener, QStringLiteral("Anchor alarm sound"), source());
    tone.play();
    EXPECT_NO_THROW(players.ended());
    EXPECT_EQ(players.plays, 2); // the tone goes on all the same
    EXPECT_NO_THROW(failPlayer(players, QStringLiteral("Could not open audio device.")));
    EXPECT_EQ(tone.play(), AlarmToneStart::Held); // the failure was noted before the listener threw
    // The text given to the tone's constructor opens its log lines, which tells one tone's trouble
    // from another's.
    EXPECT_EQ(log.count("Anchor alarm sound: its end could not be reported"), 1u);
    EXPECT_EQ(log.count("Anchor alarm sound: its error could not be reported"), 1u);
}

TEST_F(AlarmToneTest, AToneGoneLeavesNoCallbackOnItsPlayer) {
    {
        AlarmTone tone(file, AlarmToneRepeat::UntilStop, &listener, QStringLiteral("Alarm sound"), source());
        tone.play();
        ASSERT_TRUE(players.ended && players.error);
    }
    // The tone has to take its callbacks back before it goes: left on a player, they could still
    // be called for a destroyed tone.
    EXPECT_FALSE(players.ended);
    EXPECT_FALSE(players.error);
    EXPECT_EQ(players.alive, 0);
    EXPECT_GE(players.stops, 1);
}

} // namespace
