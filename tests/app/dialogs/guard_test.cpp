#include "launcher/single_instance_guard.hpp"

#include "tests/support/wait.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using qov::SingleInstanceGuard;

namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "guard_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

bool isEmptyFolder(const QString& path) {
    return QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty();
}

// The environment of a started program: its storage root, and its key
// folder below `temp` (no runtime folder), as another user's would be.
QProcessEnvironment programEnvironment(const QString& root, const QString& temp) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QOV_STORAGE_ROOT"), root);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), temp);
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    return env;
}

QString keyFolderBelow(const QString& temp) { return temp + QStringLiteral("/seabrim-") + QString::number(::getuid()); }

QString lockFile(const QString& temp, const QString& root) {
    return keyFolderBelow(temp) + QLatin1Char('/') + qov::instanceKey(root) + QStringLiteral(".lock");
}

// Whether the started program holds the lock of `root` in its key folder:
// its process id is in the file (written once it holds the lock), and the
// lock is taken.
bool holds(const QString& temp, const QString& root, const QProcess& p) {
    QFile f(lockFile(temp, root));
    if (!f.open(QIODevice::ReadOnly) || f.readAll().trimmed() != QByteArray::number(p.processId())) return false;
    SingleInstanceGuard probe(keyFolderBelow(temp), qov::instanceKey(root));
    return probe.otherInstanceRunning();
}

} // namespace

TEST(SingleInstanceGuard, KeysNameTheUserAndTheStorageRoot) {
    const QRegularExpression form(QStringLiteral("^seabrim-[0-9a-f]{40}$"));
    const QString a = qov::instanceKey(QStringLiteral("/data/boat"));
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(form.match(qov::instanceKey(QString())).hasMatch());
    const struct {
        const char* root;
        bool same;
    } cases[] = {
        {"/data/boat", true},
        {"/data/./boat/", true},
        {"/data/x/../boat", true},
        {"/data/boat2", false},
        {"/data", false},
        {"", false}, // the default root
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        EXPECT_EQ(c.same, qov::instanceKey(QString::fromUtf8(c.root)) == a);
    }
    // A relative root is the same folder as its absolute form.
    EXPECT_EQ(qov::instanceKey(QStringLiteral("boat")), qov::instanceKey(QDir::current().filePath(QStringLiteral("boat"))));
    // SHA-1 of "ab": a known digest.
    EXPECT_EQ(SingleInstanceGuard::hashedKey(QStringLiteral("a"), QStringLiteral("b")),
              QStringLiteral("da23614e02469a0d7c7bd1bdab5c9c474b1904dc"));
}

TEST(SingleInstanceGuard, OnlyOneHolderAtATimeAndReleaseFreesIt) {
    QTemporaryDir folder;
    const QString key = qov::instanceKey(QStringLiteral("/some/root"));
    SingleInstanceGuard first(folder.path(), key);
    ASSERT_TRUE(first.claimInstance()) << first.failureText().toStdString();
    EXPECT_FALSE(first.otherInstanceRunning()); // its own lock does not count
    {
        SingleInstanceGuard second(folder.path(), key);
        EXPECT_TRUE(second.otherInstanceRunning());
        EXPECT_FALSE(second.claimInstance());
        EXPECT_TRUE(second.failureText().isEmpty()); // another instance, not a failure
        // Another root of the same user is free.
        SingleInstanceGuard other(folder.path(), qov::instanceKey(QStringLiteral("/other/root")));
        EXPECT_TRUE(other.claimInstance());
    }
    first.releaseInstance();
    SingleInstanceGuard third(folder.path(), key);
    EXPECT_TRUE(third.claimInstance());
}

// The holder's file holds its process id alone, whatever an earlier holder
// left there: a longer text, a shorter one, none.
TEST(SingleInstanceGuard, TheHoldersFileHoldsItsProcessIdAlone) {
    QTemporaryDir folder;
    const QString key = qov::instanceKey(QStringLiteral("/some/root"));
    const QString path = folder.filePath(key + QStringLiteral(".lock"));
    const QByteArray own = QByteArray::number(qint64(::getpid())) + '\n';
    for (const QByteArray& before : {QByteArray("4194304999999\nleft over\n"), QByteArray("7\n"), QByteArray()}) {
        SCOPED_TRACE(before.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(before), before.size());
        file.close();
        SingleInstanceGuard guard(folder.path(), key);
        ASSERT_TRUE(guard.claimInstance()) << guard.failureText().toStdString();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), own);
    }
}

// A lock file that cannot be opened is a failure that says why; a link at
// its place is never followed.
TEST(SingleInstanceGuard, UnusableLockFilesAreFailuresThatSayWhy) {
    QTemporaryDir folder;
    const QString key = QStringLiteral("k");
    const QString target = folder.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QFile::link(target, folder.filePath(key + QStringLiteral(".lock"))));
    SingleInstanceGuard linked(folder.path(), key);
    EXPECT_FALSE(linked.claimInstance());
    EXPECT_TRUE(linked.failureText().contains(QStringLiteral("cannot open the lock file"))) << linked.failureText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    SingleInstanceGuard missing(folder.filePath(QStringLiteral("no/such")), key);
    EXPECT_FALSE(missing.claimInstance());
    EXPECT_FALSE(missing.failureText().isEmpty());
    // No key folder at all: a failure, never a file in the working folder.
    SingleInstanceGuard none(QString(), key);
    EXPECT_FALSE(none.claimInstance());
    EXPECT_EQ(QStringLiteral("no folder for the lock file"), none.failureText());
    EXPECT_FALSE(QFileInfo::exists(key + QStringLiteral(".lock")));
}

TEST(SingleInstanceGuard, KeyFolderIsPrivateToTheUser) {
    QTemporaryDir temp;
    const QByteArray oldTmp = qgetenv("TMPDIR"), oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    qunsetenv("XDG_RUNTIME_DIR");
    QString problem;
    const QString made = qov::instanceKeyFolder(&problem);
    EXPECT_EQ(keyFolderBelow(temp.path()), made) << problem.toStdString();
    struct stat st {};
    ASSERT_EQ(0, ::lstat(QFile::encodeName(made).constData(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777u);
    // Opened to others (or left by someone else): refused, not used.
    ::chmod(QFile::encodeName(made).constData(), 0777);
    problem.clear();
    EXPECT_TRUE(qov::instanceKeyFolder(&problem).isEmpty());
    EXPECT_TRUE(problem.contains(QStringLiteral("not a private folder"))) << problem.toStdString();
    ::chmod(QFile::encodeName(made).constData(), 0700);
    // A runtime folder of the user's own is taken as it is.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(made));
    EXPECT_EQ(made, qov::instanceKeyFolder(nullptr));
    qputenv("TMPDIR", oldTmp);
    if (oldRuntime.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

// The real program: a second start on the same root exits at once with 0,
// another root or another user's key folder starts beside it, and a killed
// instance's leftover lock file never blocks the next start.
TEST(SingleInstanceGuard, SecondStartsKilledInstancesAndOtherKeyFolders) {
    application();
    QTemporaryDir root, otherRoot, tempA, tempB;
    const QProcessEnvironment envA = programEnvironment(root.path(), tempA.path());
    {
        // Held by this process: a second start on that root ends at once.
        ASSERT_TRUE(QDir().mkpath(keyFolderBelow(tempA.path())));
        ::chmod(QFile::encodeName(keyFolderBelow(tempA.path())).constData(), 0700);
        SingleInstanceGuard running(keyFolderBelow(tempA.path()), qov::instanceKey(root.path()));
        ASSERT_TRUE(running.claimInstance());
        QProcess second;
        second.setProcessEnvironment(envA);
        second.start(QStringLiteral(SEABRIM_QT_PATH), QStringList());
        ASSERT_TRUE(second.waitForFinished(30000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(second.readAllStandardError(), QByteArray("Seabrim is already running\n"));
        EXPECT_TRUE(isEmptyFolder(root.path())); // it never got as far as the storage folder
    }
    QProcess first;
    first.setProcessEnvironment(envA);
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(QStringLiteral(SEABRIM_QT_PATH), QStringList());
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(qovtest::waitFor([&] { return holds(tempA.path(), root.path(), first) || first.state() != QProcess::Running; }, 30000));
    ASSERT_EQ(first.state(), QProcess::Running);

    // Another storage root of the same user, and the same root from another
    // user's key folder, start beside it.
    struct Beside {
        const char* what;
        QString root;
        QString temp;
    } besides[] = {{"another root", otherRoot.path(), tempA.path()}, {"another key folder", root.path(), tempB.path()}};
    for (const Beside& b : besides) {
        SCOPED_TRACE(b.what);
        QProcess p;
        p.setProcessEnvironment(programEnvironment(b.root, b.temp));
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(SEABRIM_QT_PATH), QStringList());
        ASSERT_TRUE(p.waitForStarted(10000));
        EXPECT_TRUE(qovtest::waitFor([&] { return holds(b.temp, b.root, p) || p.state() != QProcess::Running; }, 30000));
        EXPECT_EQ(p.state(), QProcess::Running);
        p.kill();
        p.waitForFinished(10000);
    }

    // SIGKILL: nothing is cleaned up, the lock file stays, and yet the next
    // start on that root and key folder runs.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_TRUE(QFileInfo::exists(lockFile(tempA.path(), root.path())));
    QProcess next;
    next.setProcessEnvironment(envA);
    next.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    next.start(QStringLiteral(SEABRIM_QT_PATH), QStringList());
    ASSERT_TRUE(next.waitForStarted(10000));
    EXPECT_TRUE(qovtest::waitFor([&] { return holds(tempA.path(), root.path(), next) || next.state() != QProcess::Running; }, 30000));
    EXPECT_EQ(next.state(), QProcess::Running);
    next.terminate();
    EXPECT_TRUE(next.waitForFinished(30000));
}
