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
    first.releaseInstance();
    SingleInstanceGuard third(key);
    EXPECT_TRUE(third.claimInstance());
}

// One test for everything that starts the real program: they share the
// machine-wide key and must not overlap.
TEST(SingleInstanceGuard, ASecondLauncherExitsAtOnceWithZero) {
    int argc = 1;
    char name[] = "guard_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QOV_STORAGE_ROOT"), root.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const auto runSecond = [&](QProcess& p) {
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(SEABRIM_QT_PATH), QStringList());
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        // One line that says why nothing opens.
        EXPECT_EQ(p.readAllStandardError(), QByteArray("Seabrim is already running\n"));
    };
    {
        // Held by this process.
        SingleInstanceGuard running(qov::defaultInstanceKey());
        if (!running.claimInstance()) GTEST_SKIP() << "a copy of the program already runs on this machine";
        QProcess second;
        runSecond(second);
        // It never got as far as the storage folder.
        EXPECT_TRUE(QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    }
    // Held by a real first instance, which keeps running and prepares its
    // storage root.
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(SEABRIM_QT_PATH), QStringList());
    ASSERT_TRUE(first.waitForStarted(10000));
    const auto rootIsEmpty = [&] {
        return QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty();
    };
    for (int i = 0; i < 100 && rootIsEmpty(); ++i) first.waitForFinished(50);
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
    EXPECT_FALSE(rootIsEmpty()); // the install identity was written
    QProcess second;
    runSecond(second);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    // The marker a killed instance leaves does not block the next start.
    SingleInstanceGuard next(qov::defaultInstanceKey());
    EXPECT_TRUE(next.claimInstance());
}
