/*
 * Checks that a key has one holder at a time, first between guard objects in one process, then
 * against the real launcher run as a child process. Guards built from the same text derive the
 * same two digests, which is how separate objects and processes meet on one lock and one shared
 * memory block.
 */
#include "launcher/single_instance_guard.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using qov::SingleInstanceGuard;

namespace {
// A new UUID on each call keeps a test from meeting a key that a parallel run holds.
QString uniqueKey() { return QStringLiteral("shell-ui-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }
} // namespace

TEST(SingleInstanceGuard, KeysAreStableDistinctHexDigests) {
    SingleInstanceGuard a(QStringLiteral("qov-run-one_app-88-00"));
    SingleInstanceGuard b(QStringLiteral("qov-run-one_app-88-00"));
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{40}$"));
    EXPECT_TRUE(hex.match(a.lockKey()).hasMatch());
    EXPECT_TRUE(hex.match(a.sharedMemoryKey()).hasMatch());
    EXPECT_NE(a.lockKey(), a.sharedMemoryKey());
    EXPECT_EQ(a.lockKey(), b.lockKey());
    EXPECT_EQ(a.sharedMemoryKey(), b.sharedMemoryKey());
    // SHA-1 of "ab": a known digest.
    EXPECT_EQ(SingleInstanceGuard::hashedKey(QStringLiteral("a"), QStringLiteral("b")),
              QStringLiteral("da23614e02469a0d7c7bd1bdab5c9c474b1904dc"));
}

TEST(SingleInstanceGuard, OnlyOneHolderAtATimeAndReleaseFreesIt) {
    const QString key = uniqueKey();
    SingleInstanceGuard first(key);
    ASSERT_TRUE(first.claimInstance());
    EXPECT_FALSE(first.otherInstanceRunning()); // its own marker does not count
    {
        SingleInstanceGuard second(key);
        EXPECT_TRUE(second.otherInstanceRunning());
        EXPECT_FALSE(second.claimInstance());
        EXPECT_TRUE(second.failureText().isEmpty()); // another instance, not a failure
    }
    // The first guard is still alive when the third one claims, so it is this call, not the
    // destructor, that frees the key.
    first.releaseInstance();
    SingleInstanceGuard third(key);
    EXPECT_TRUE(third.claimInstance());
}

TEST(SingleInstanceGuard, ASecondLauncherExitsAtOnceWithZero) {
    int argc = 1;
    char name[] = "guard_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // The test holds the launcher's own default key, so the child must find it taken. If a real
    // copy holds it already, the claim fails and the test is skipped.
    SingleInstanceGuard running(qov::defaultInstanceKey());
    if (!running.claimInstance()) GTEST_SKIP() << "a copy of the program already runs on this machine";
    QTemporaryDir root;
    QProcess launcher;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QOV_STORAGE_ROOT"), root.path());
    launcher.setProcessEnvironment(env);
    launcher.start(QStringLiteral(SEABRIM_QT_PATH), QStringList());
    // A launcher that kept running would use up the ten seconds and fail here.
    ASSERT_TRUE(launcher.waitForFinished(10000));
    EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launcher.exitCode(), 0);
    EXPECT_TRUE(launcher.readAllStandardError().isEmpty());
    // It never got as far as the storage folder.
    EXPECT_TRUE(QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}
