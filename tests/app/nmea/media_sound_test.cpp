// The alarms' sound module: found and loaded at the first sound, and every way
// of not loading it said in the sound's problem text rather than failing.

#include "app/nmea/alarm_tone.hpp"
#include "app/nmea/media_sound.hpp"
#include "app/nmea/nmea_alarms.hpp"

#include "tests/support/qt_messages.hpp"
#include "tests/support/wait.hpp"

#include <QAudioDeviceInfo>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kLoadProblem = QStringLiteral("the sound module could not be loaded: ");

QString buildModule() { return qov::mediaSoundModulePlaces().constLast(); }

TEST(MediaSoundModule, LoadsTheFirstPlaceThatHoldsTheModuleAndSaysWhyOthersFail) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("libseabrim_sound.so"));
    const QString notALibrary = dir.filePath(QStringLiteral("text.so"));
    {
        QFile text(notALibrary);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not an ELF file\n");
    }
    // A real library without the entry point.
    const QString qtCore = QLibraryInfo::location(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt5Core.so.5");
    ASSERT_TRUE(QFile::exists(qtCore)) << qtCore.toStdString();

    struct Case {
        const char* name;
        QStringList places;
        bool loads;
        QStringList said; // parts of the problem text
    };
    const Case cases[] = {
        {"nowhere", {missing}, false, {missing + QStringLiteral(" not found")}},
        {"not a library", {notALibrary}, false, {QStringLiteral("text.so")}},
        {"no entry point", {qtCore}, false, {qtCore + QStringLiteral(" has no seabrimMakeMediaSound")}},
        {"every failure said", {missing, notALibrary}, false, {QStringLiteral(" not found; "), QStringLiteral("text.so")}},
        {"after places that fail", {missing, notALibrary, qtCore, buildModule()}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qov::MediaSoundModule module = qov::loadMediaSoundModule(c.places);
        EXPECT_EQ(module.make != nullptr, c.loads);
        if (c.loads) {
            EXPECT_TRUE(module.problem.isEmpty()) << module.problem.toStdString();
        } else {
            EXPECT_TRUE(module.problem.startsWith(kLoadProblem)) << module.problem.toStdString();
        }
        for (const QString& part : c.said) EXPECT_TRUE(module.problem.contains(part)) << module.problem.toStdString();
    }
}

TEST(MediaSoundModule, TheProgramsSoundsComeFromTheModule) {
    const QString file = QStringLiteral(QOV_SOURCE_DIR "/assets/styles/anchoralarm.mp3");
    ASSERT_TRUE(QFile::exists(file));
    std::unique_ptr<qov::MediaSound> sound = qov::makeMediaSound(file);
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->errorText().startsWith(kLoadProblem)) << sound->errorText().toStdString();
    EXPECT_EQ(sound->file(), file);
    // Without a media back end (a bare test machine) the player keeps no state.
    if (sound->available()) {
        sound->setVolume(30);
        EXPECT_EQ(sound->volume(), 30);
    }
    sound->play();
    sound->stop();
    EXPECT_FALSE(sound->playing());
    // A second sound takes the module already loaded.
    EXPECT_FALSE(qov::makeMediaSound(file)->errorText().startsWith(kLoadProblem));
}

// A computer without an audio output (no sound card, no sound server): the
// media back end would play the tone into nothing and report no error. The
// sound says why it cannot play, a moment after it was asked to, as the back
// end reports its own errors, and plays nothing.
TEST(MediaSoundModule, WithoutAnAudioOutputASoundSaysSoWhenAskedToPlay) {
    if (!QAudioDeviceInfo::defaultOutputDevice().isNull()) GTEST_SKIP() << "this computer has an audio output";
    const QString file = QStringLiteral(QOV_SOURCE_DIR "/assets/styles/tingsound.mp3");
    ASSERT_TRUE(QFile::exists(file));
    qovtest::QtMessages qt; // the back end's own complaints stay out of the output
    std::unique_ptr<qov::MediaSound> sound = qov::makeMediaSound(file);
    ASSERT_NE(sound, nullptr);
    if (!sound->available()) GTEST_SKIP() << "no media back end here: " << sound->errorText().toStdString();
    const QString noOutput = QStringLiteral("the computer has no audio output");
    EXPECT_TRUE(sound->errorText().isEmpty()) << "nothing is known before a play";
    QStringList reported;
    sound->setOnError([&](const QString& text) { reported << text; });
    sound->play();
    EXPECT_FALSE(sound->playing());
    EXPECT_EQ(sound->errorText(), noOutput);
    ASSERT_TRUE(qovtest::waitFor([&] { return !reported.isEmpty(); }, 5000));
    EXPECT_EQ(reported, QStringList{noOutput});
    EXPECT_FALSE(sound->playing());
    // A sound gone before its report is due reports nothing.
    {
        std::unique_ptr<qov::MediaSound> brief = qov::makeMediaSound(file);
        brief->setOnError([&](const QString& text) { reported << text; });
        brief->play();
    }
    qovtest::runPending();
    EXPECT_EQ(reported.size(), 1);

    // What an alarm makes of it: the reason its panel gives, and no new try
    // for a minute.
    struct Errors : qov::AlarmToneListener {
        void onToneError(const QString& text) override { texts << text; }
        QStringList texts;
    } errors;
    qov::AlarmTone tone(file, qov::AlarmToneRepeat::Once, &errors, QStringLiteral("Alarm sound"));
    EXPECT_EQ(tone.play(), qov::AlarmToneStart::Asked);
    ASSERT_TRUE(qovtest::waitFor([&] { return !errors.texts.isEmpty(); }, 5000));
    EXPECT_EQ(tone.play(), qov::AlarmToneStart::Held);
    ASSERT_TRUE(tone.trouble().has_value());
    EXPECT_EQ(qov::alarmSoundProblemLine(tone.trouble()->reason),
              QStringLiteral("The alarm sound cannot play: the computer has no audio output."));
}

} // namespace

namespace {
// Counts the errors the media back end reports to a tone.
struct ToneErrors : qov::AlarmToneListener {
    void onToneError(const QString&) override { ++count; }
    int count = 0;
};
} // namespace

// A tone file that is no sound: the media back end's own error comes at the
// first try only; the player is not asked again while the file stays as it
// is (each try is held at once, so no error can follow it), and a file put
// right is tried again.
TEST(MediaAlarmPlayer, AFileThatIsNoSoundIsTriedOnceUntilItChanges) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("tingsound.mp3"));
    {
        QFile text(file);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("this is a text file, not a sound\n");
    }
    qovtest::QtMessages qt;
    // The alarms' player of the file, and the tone it plays through, on the
    // media back end.
    std::unique_ptr<nmea::AlarmPlayer> player = nmea::mediaAlarmPlayerFactory()(file);
    int troubles = 0;
    player->setOnTrouble([&] { ++troubles; });
    player->play();
    if (!qovtest::waitFor([&] { return troubles > 0 || player->trouble().has_value(); }, 5000))
        GTEST_SKIP() << "the media back end reports nothing for a file that is no sound here";
    ASSERT_TRUE(player->trouble().has_value());
    EXPECT_EQ(player->trouble()->failure, qov::AlarmSoundFailure::PlayerError);
    ToneErrors errors;
    qov::AlarmTone tone(file, qov::AlarmToneRepeat::Once, &errors, QStringLiteral("Alarm sound"));
    ASSERT_EQ(tone.play(), qov::AlarmToneStart::Asked);
    ASSERT_TRUE(qovtest::waitFor([&] { return errors.count > 0; }, 5000));
    const std::string first = qt.text();
    // Held, not asked: the back end has nothing to report an error on.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tone.play(), qov::AlarmToneStart::Held) << i;
    for (int i = 0; i < 5; ++i) player->play();
    qovtest::runPending();
    EXPECT_EQ(qt.text(), first);
    EXPECT_EQ(errors.count, 1);
    EXPECT_LE(troubles, 1);

    // The file put right (a real sound in its place): a new player tries it,
    // and the old failure is gone with the old player.
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(QStringLiteral(QOV_SOURCE_DIR "/assets/styles/tingsound.mp3"), file));
    EXPECT_EQ(tone.play(), qov::AlarmToneStart::AskedChangedFile);
    player->play();
    const std::optional<qov::AlarmSoundTrouble> now = player->trouble();
    EXPECT_TRUE(!now || now->reason != QStringLiteral("Could not determine type of stream.")) << now->reason.toStdString();
}
