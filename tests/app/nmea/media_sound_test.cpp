// The alarms' sound module: found and loaded at the first sound, and every way
// of not loading it said in the sound's problem text rather than failing.

#include "app/nmea/media_sound.hpp"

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

} // namespace
