// Why an alarm's tone cannot play: the line its panel shows and the log,
// which hears each kind of failure once however often the tone is retried.

#include "app/nmea/alarm_sound_problem.hpp"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qov;

// A sound that says what the test wants about its file and its player.
class StubSound final : public MediaSound {
public:
    StubSound(QString file, QString error) : file_(std::move(file)), error_(std::move(error)) {}
    void play() override {}
    void stop() override {}
    bool playing() const override { return false; }
    qint64 positionMs() const override { return -1; }
    void setVolume(int) override {}
    int volume() const override { return 100; }
    QString file() const override { return file_; }
    bool available() const override { return error_.isEmpty(); }
    QString errorText() const override { return error_; }
    void setOnEnded(std::function<void()>) override {}
    void setOnError(std::function<void(const QString&)>) override {}

private:
    QString file_, error_;
};

TEST(AlarmSoundProblem, EachFailureGivesItsPanelLineAndLogLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tone = dir.filePath(QStringLiteral("tingsound.mp3"));
    {
        QFile file(tone);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ID3");
    }
    const QString gone = dir.filePath(QStringLiteral("anchoralarm.mp3"));
    const QString moduleProblem =
        QStringLiteral("the sound module could not be loaded: /opt/seabrim/libseabrim_sound.so not found");
    struct Case {
        const char* name;
        QString file, error, moduleProblem;
        bool fails;
        AlarmSoundFailure failure;
        QString line;
        std::string log;
    } cases[] = {
        {"module missing, before the file", gone, QString(), moduleProblem, true, AlarmSoundFailure::ModuleMissing,
         "The alarm sound cannot play: the sound module could not be loaded.", moduleProblem.toStdString()},
        {"file missing", gone, QString(), QString(), true, AlarmSoundFailure::FileMissing,
         "The alarm sound cannot play: the tone file anchoralarm.mp3 is missing.",
         "Alarm sound file missing: " + gone.toStdString()},
        {"no file named", QString(), QString(), QString(), true, AlarmSoundFailure::FileMissing,
         "The alarm sound cannot play: the tone file is missing.", "Alarm sound file missing: "},
        {"a folder, not a file", dir.path(), QString(), QString(), true, AlarmSoundFailure::FileMissing,
         "The alarm sound cannot play: the tone file " + QFileInfo(dir.path()).fileName() + " is missing.",
         "Alarm sound file missing: " + dir.path().toStdString()},
        {"player error, its full stop kept single", tone, "Could not determine type of stream.", QString(), true,
         AlarmSoundFailure::PlayerError, "The alarm sound cannot play: Could not determine type of stream.",
         "Alarm sound " + tone.toStdString() + ": Could not determine type of stream."},
        {"no media service", tone, "no media service is available", QString(), true, AlarmSoundFailure::PlayerError,
         "The alarm sound cannot play: no media service is available.",
         "Alarm sound " + tone.toStdString() + ": no media service is available"},
        {"nothing wrong", tone, QString(), QString(), false, AlarmSoundFailure::PlayerError, QString(), std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AlarmSoundTrouble> trouble = alarmSoundTrouble(StubSound(c.file, c.error), c.moduleProblem);
        ASSERT_EQ(trouble.has_value(), c.fails);
        if (!trouble) continue;
        EXPECT_EQ(trouble->failure, c.failure);
        std::vector<std::string> log;
        AlarmSoundProblem problem([&](const std::string& l) { log.push_back(l); });
        EXPECT_TRUE(problem.report(*trouble));
        EXPECT_EQ(problem.line(), c.line);
        EXPECT_EQ(log, std::vector<std::string>{c.log});
    }
}

TEST(AlarmSoundProblem, ASecondFailureOfTheSameKindIsNotLoggedAgain) {
    std::vector<std::string> log;
    AlarmSoundProblem problem([&](const std::string& l) { log.push_back(l); });
    EXPECT_TRUE(problem.line().isEmpty());
    const AlarmSoundTrouble missing = fileMissingTrouble(QStringLiteral("/assets/styles/tingsound.mp3"));
    EXPECT_TRUE(problem.report(missing));
    EXPECT_FALSE(problem.report(missing)); // the retry twice a second: nothing new
    EXPECT_EQ(log.size(), 1u);
    // Another kind is news for the log and the panel.
    EXPECT_TRUE(problem.report(playerErrorTrouble(QStringLiteral("/a.mp3"), QStringLiteral("Resource not found"))));
    EXPECT_EQ(problem.line(), QStringLiteral("The alarm sound cannot play: Resource not found."));
    EXPECT_FALSE(problem.report(playerErrorTrouble(QStringLiteral("/a.mp3"), QStringLiteral("Resource not found"))));
    // The same kind with other words changes the panel, not the log.
    EXPECT_TRUE(problem.report(fileMissingTrouble(QStringLiteral("/elsewhere/anchoralarm.mp3"))));
    EXPECT_EQ(problem.line(), QStringLiteral("The alarm sound cannot play: the tone file anchoralarm.mp3 is missing."));
    EXPECT_TRUE(problem.report(moduleMissingTrouble(QStringLiteral("the sound module could not be loaded: x"))));
    EXPECT_FALSE(problem.report(moduleMissingTrouble(QStringLiteral("the sound module could not be loaded: x"))));
    EXPECT_EQ(log, (std::vector<std::string>{"Alarm sound file missing: /assets/styles/tingsound.mp3",
                                             "Alarm sound /a.mp3: Resource not found",
                                             "the sound module could not be loaded: x"}));
}

// A failed tone file is left alone between alarms while it stays as it was,
// but not for good: a minute after its last failure it is tried again (an
// audio device that would not open may be back), and at once when the file
// changes or another one is chosen.
TEST(FailedSoundFile, TriedAgainAMinuteOnOrWhenTheFileChanges) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("tone.mp3"));
    const QString other = dir.filePath(QStringLiteral("other.mp3"));
    for (const QString& path : {file, other}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no sound\n");
    }
    int64_t now = 1000;
    FailedSoundFile failed([&now] { return now; });
    EXPECT_FALSE(failed.stillFailing(file)); // nothing failed yet
    failed.failed(file);
    struct Step {
        int64_t at;
        const char* what;
        bool stillFailing;
    } steps[] = {
        {1000, "at once", true},
        {1000 + FailedSoundFile::kRetryMs - 1, "just under a minute", true},
        {1000 + FailedSoundFile::kRetryMs, "a minute on", false},
        {1000 + 10 * FailedSoundFile::kRetryMs, "ten minutes on", false},
    };
    for (const Step& s : steps) {
        now = s.at;
        EXPECT_EQ(failed.stillFailing(file), s.stillFailing) << s.what;
        EXPECT_FALSE(failed.stillFailing(other)) << s.what;
    }
    // Failing again starts the minute again.
    failed.failed(file);
    EXPECT_TRUE(failed.stillFailing(file));
    // The file changed: tried at once.
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("longer now\n");
    }
    EXPECT_FALSE(failed.stillFailing(file));
    failed.failed(file);
    failed.clear();
    EXPECT_FALSE(failed.any());
    EXPECT_FALSE(failed.stillFailing(file));
}

} // namespace
