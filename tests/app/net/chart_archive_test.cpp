#include "app/net/chart_archive.hpp"

#include "app/core/qov_exception.hpp"
#include "app/core/storage_root.hpp"
#include "tests/support/folder_tree.hpp"
#include "tests/support/locked_folder.hpp"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qov;

namespace {

using Tree = qovtest::FolderTree;
using qovtest::treeOf;

// What the file system says of an error number.
QString saying(int error) { return QString::fromStdString(std::generic_category().message(error)); }

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An installed chart of two files beside another chart's file and an empty
// folder, and its new version staged: the two files replaced and one more.
class MoveFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetDeviceContextForTesting();
        ASSERT_TRUE(prepareDeviceContext(root.path()));
        top = root.path() + QStringLiteral("/top");
        staging = root.path() + QStringLiteral("/maps/tmp/unpacked");
        journal = root.path() + QStringLiteral("/maps/install-journal.json");
        ASSERT_TRUE(writeFile(top + "/a.db", "old a"));
        ASSERT_TRUE(writeFile(top + "/sub/b.db", "old b"));
        ASSERT_TRUE(writeFile(top + "/other.db", "another chart"));
        ASSERT_TRUE(QDir().mkpath(top + "/sub2"));
        stage(staging);
    }
    void TearDown() override { resetDeviceContextForTesting(); }

    void stage(const QString& folder) {
        ASSERT_TRUE(writeFile(folder + "/a.db", "new a"));
        ASSERT_TRUE(writeFile(folder + "/sub/b.db", "new b"));
        ASSERT_TRUE(writeFile(folder + "/sub2/c.db", "new c"));
    }
    Tree newTree() const {
        return {{"a.db", "new a"}, {"other.db", "another chart"}, {"sub/", {}},
                {"sub/b.db", "new b"}, {"sub2/", {}}, {"sub2/c.db", "new c"}};
    }
    // The error moveFiles gave, empty when it gave none.
    QString move(const QString& from, const std::function<void()>& afterEachStep = {}) {
        try {
            moveFiles(from, files, top, journal, afterEachStep);
        } catch (const QovException& e) {
            return e.message().isEmpty() ? QStringLiteral("<empty message>") : e.message();
        }
        return QString();
    }

    QTemporaryDir root;
    QString top;
    QString staging;
    QString journal;
    const QStringList files{"a.db", "sub/b.db", "sub2/c.db"};
};

TEST_F(MoveFilesTest, AChartOfSeveralFilesReplacesTheInstalledOneWhole) {
    EXPECT_EQ(move(staging), QString());
    EXPECT_EQ(treeOf(top), newTree());
    EXPECT_FALSE(QFileInfo::exists(journal));
    // Moved, not copied.
    EXPECT_FALSE(QFileInfo::exists(staging + "/a.db"));
}

TEST_F(MoveFilesTest, FilesFromAnotherFileSystemAreCopiedIn) {
    QTemporaryDir shm(QStringLiteral("/dev/shm/chart-staging-XXXXXX"));
    struct stat a {}, b {};
    if (!shm.isValid() || ::stat(QFile::encodeName(shm.path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(top).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system beside the test's folder";
    stage(shm.path());
    EXPECT_EQ(move(shm.path()), QString());
    EXPECT_EQ(treeOf(top), newTree());
    EXPECT_FALSE(QFileInfo::exists(journal));
}

// A copy from another file system that fails says why (what the file system
// said of the file that failed) and leaves the installed chart as it was: a
// folder staged where a file should be cannot be read, even by root.
TEST_F(MoveFilesTest, ACopyFromAnotherFileSystemThatFailsSaysWhy) {
    QTemporaryDir shm(QStringLiteral("/dev/shm/chart-staging-XXXXXX"));
    struct stat a {}, b {};
    if (!shm.isValid() || ::stat(QFile::encodeName(shm.path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(top).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system beside the test's folder";
    const Tree before = treeOf(top);
    stage(shm.path());
    ASSERT_TRUE(QFile::remove(shm.path() + "/sub/b.db"));
    ASSERT_TRUE(QDir().mkpath(shm.path() + "/sub/b.db/inside"));
    const QString message = move(shm.path());
    const QString prefix = "Could not install " + top + "/sub/b.db: ";
    EXPECT_TRUE(message.startsWith(prefix) && message.size() > prefix.size()) << message.toStdString();
    EXPECT_EQ(treeOf(top), before);
    EXPECT_FALSE(QFileInfo::exists(journal));
}

TEST_F(MoveFilesTest, AFailureAtAnyFileLeavesTheInstalledChartAsItWas) {
    struct Case {
        const char* what;
        QString lockFolder; // made unchangeable, empty for none
        std::function<void()> damage;
        QString error;
    };
    const auto noDamage = [] {};
    const std::vector<Case> cases = {
        {"the first installed file cannot be kept aside", top, noDamage, "Could not replace " + top + "/a.db"},
        {"a later installed file cannot be kept aside", top + "/sub", noDamage,
         "Could not replace " + top + "/sub/b.db"},
        {"a later new file cannot go in", top + "/sub2", noDamage,
         "Could not install " + top + "/sub2/c.db: " + qovtest::lockedFolderReason()},
        {"the first staged file is missing", {}, [this] { QFile::remove(staging + "/a.db"); },
         "Could not install " + top + "/a.db: " + saying(ENOENT)},
        {"a later staged file is missing", {}, [this] { QFile::remove(staging + "/sub2/c.db"); },
         "Could not install " + top + "/sub2/c.db: " + saying(ENOENT)},
        {"a folder stands at a later file's place", {},
         [this] { writeFile(top + "/sub2/c.db/inside", "x"); },
         "Could not replace " + top + "/sub2/c.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        const Tree before = treeOf(top);
        std::unique_ptr<qovtest::LockedFolder> lock;
        if (!c.lockFolder.isEmpty()) {
            lock = std::make_unique<qovtest::LockedFolder>(c.lockFolder);
            if (!lock->locked()) {
                std::cout << "[ skipped  ] " << c.what << ": the folder cannot be locked here\n";
                continue;
            }
        }
        EXPECT_EQ(move(staging), c.error);
        lock.reset();
        EXPECT_EQ(treeOf(top), before);
        EXPECT_FALSE(QFileInfo::exists(journal));
        // Back to the installed chart and its staged update for the next case.
        QDir(top + "/sub2/c.db").removeRecursively();
        stage(staging);
    }
    // Nothing was left half-done: the update goes in whole.
    EXPECT_EQ(move(staging), QString());
    EXPECT_EQ(treeOf(top), newTree());
}

// The process ends after each step of the move in turn (a crash: no clean-up
// runs); what the next start finds is the old chart or the new one, whole.
TEST_F(MoveFilesTest, AMoveCutShortAtAnyStepIsEndedWholeAtTheNextStart) {
    const Tree oldTree = treeOf(top);
    std::vector<bool> becameNew;
    bool completed = false;
    for (int stop = 0; !completed && stop < 40; ++stop) {
        SCOPED_TRACE("ended after step " + std::to_string(stop));
        fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int steps = 0;
            const QString error = move(staging, [&] {
                if (steps++ == stop) ::_exit(3);
            });
            ::_exit(error.isEmpty() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 1) << "the move failed";
        completed = WEXITSTATUS(status) == 0;
        EXPECT_TRUE(finishInterruptedMove(journal, top));
        EXPECT_FALSE(QFileInfo::exists(journal));
        const Tree after = treeOf(top);
        ASSERT_TRUE(after == oldTree || after == newTree());
        becameNew.push_back(after == newTree());
        // The installed chart back as it was, and its update staged again.
        QDir(top).removeRecursively();
        ASSERT_TRUE(writeFile(top + "/a.db", "old a"));
        ASSERT_TRUE(writeFile(top + "/sub/b.db", "old b"));
        ASSERT_TRUE(writeFile(top + "/other.db", "another chart"));
        ASSERT_TRUE(QDir().mkpath(top + "/sub2"));
        stage(staging);
    }
    ASSERT_TRUE(completed);
    // Old until a point, new from there on.
    ASSERT_GE(becameNew.size(), 3u);
    EXPECT_TRUE(qovtest::oldUntilAStepThenNew(becameNew)) << ::testing::PrintToString(becameNew);
}

// A damaged journal is dropped and the files stay as they are; what it left
// kept aside is never put back over the installed file later.
TEST_F(MoveFilesTest, AJournalThatCannotBeReadLeavesTheFilesAsTheyAre) {
    const Tree installed = treeOf(top);
    ASSERT_TRUE(writeFile(top + "/a.db.install-kept", "older a"));
    const Tree before = treeOf(top);
    // Cut short, or naming what is no chart file of the charts' folder (the
    // undo would remove a file where the journal says none stood).
    const QString outside = root.path() + QStringLiteral("/opts");
    ASSERT_TRUE(writeFile(outside, "the options"));
    for (const QByteArray& text :
         {QByteArray("{\"state\": \"replacing\", \"files\": [tr"),
          "{\"state\": \"replacing\", \"files\": [{\"target\": \"" + outside.toUtf8() + "\", \"kept\": false}]}",
          "{\"state\": \"replacing\", \"files\": [{\"target\": \"" + top.toUtf8() + "/../opts.db\", \"kept\": false}]}",
          "{\"state\": \"replacing\", \"files\": [{\"target\": \"" + top.toUtf8() + "/a.txt\", \"kept\": false}]}"}) {
        SCOPED_TRACE(text.toStdString());
        ASSERT_TRUE(writeFile(journal, text));
        EXPECT_FALSE(finishInterruptedMove(journal, top));
        EXPECT_FALSE(QFileInfo::exists(journal));
        EXPECT_EQ(treeOf(top), before);
        EXPECT_TRUE(QFileInfo::exists(outside));
        EXPECT_TRUE(finishInterruptedMove(journal, top));
    }

    ASSERT_TRUE(QFile::remove(staging + "/sub2/c.db"));
    EXPECT_EQ(move(staging), "Could not install " + top + "/sub2/c.db: " + saying(ENOENT));
    EXPECT_EQ(treeOf(top), installed);
    stage(staging);
    EXPECT_EQ(move(staging), QString());
    EXPECT_EQ(treeOf(top), newTree());
}

// An install whose scope takes only the files below "tide/" of its folder:
// a journal that names anything else (another file of the folder, a path
// through "..", a kept file's name, a folder on no file's way down or
// outside the folder, a file reached through a link) is dropped and acts on
// nothing. One that names its own files
// and the folder it made is undone: the new file and the folder go.
TEST_F(MoveFilesTest, AJournalNamesOnlyTheFilesOfItsOwnScope) {
    const InstallScope tide{top, [](const QString& relative) { return relative.startsWith(QLatin1String("tide/")); }};
    const auto entry = [](const QString& target) {
        return "{\"target\": \"" + target.toUtf8() + "\", \"kept\": false}";
    };
    const auto quoted = [](const QString& path) { return "\"" + path.toUtf8() + "\""; };
    const auto journalOf = [](const QByteArray& files, const QByteArray& made = QByteArray()) {
        return "{\"state\": \"replacing\", \"files\": [" + files + "]" +
               (made.isEmpty() ? QByteArray() : ", \"made\": [" + made + "]") + "}";
    };
    ASSERT_TRUE(QFile::link(top + "/sub", top + "/linked"));
    struct Case {
        const char* what;
        InstallScope scope;
        QByteArray text;
    };
    const std::vector<Case> cases = {
        {"a file of the folder the scope does not take", tide, journalOf(entry(top + "/a.db"))},
        {"a path through ..", tide, journalOf(entry(top + "/tide/../a.db"))},
        {"a kept file's name", tide, journalOf(entry(top + "/tide/a.db.install-kept"))},
        {"a folder on no file's way", tide, journalOf(entry(top + "/tide/x.bin"), quoted(top + "/sub2"))},
        {"a made folder outside the folder", tide, journalOf(entry(top + "/tide/x.bin"), quoted(root.path()))},
        {"a chart file through a link", chartInstallScope(top), journalOf(entry(top + "/linked/b.db"))},
    };
    const Tree before = treeOf(top);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(journal, c.text));
        EXPECT_FALSE(finishInterruptedMove(journal, c.scope));
        EXPECT_FALSE(QFileInfo::exists(journal));
        EXPECT_EQ(treeOf(top), before);
    }
    ASSERT_TRUE(QFile::remove(top + "/linked"));

    // Its own: the file that went in where none was, and the folder it made.
    ASSERT_TRUE(writeFile(top + "/tide/deep/new.bin", "went in"));
    ASSERT_TRUE(writeFile(journal, journalOf(entry(top + "/tide/deep/new.bin"),
                                          quoted(top + "/tide") + ", " + quoted(top + "/tide/deep"))));
    EXPECT_TRUE(finishInterruptedMove(journal, tide));
    EXPECT_FALSE(QFileInfo::exists(top + "/tide/deep/new.bin"));
    EXPECT_FALSE(QFileInfo::exists(top + "/tide"));
    EXPECT_FALSE(QFileInfo::exists(journal));
}

// A move that fails removes the folders it made for its files, and only
// those that stay empty; moving a file the scope does not take, or one with
// a link on its way, is refused before anything is made or moved.
TEST_F(MoveFilesTest, AFailedMoveRemovesTheFoldersItMadeAndNothingElse) {
    const InstallScope any{top, [](const QString&) { return true; }};
    ASSERT_TRUE(writeFile(staging + "/new/deep/d.db", "new d"));
    ASSERT_TRUE(writeFile(staging + "/readme.txt", "no chart"));
    const Tree before = treeOf(top);
    const QStringList withNewFolders{"a.db", "new/deep/d.db", "sub2/missing.db"};
    try {
        moveFiles(staging, withNewFolders, any, journal);
        ADD_FAILURE() << "a missing staged file went in";
    } catch (const QovException& e) {
        EXPECT_EQ(e.message(), "Could not install " + top + "/sub2/missing.db: " + saying(ENOENT));
    }
    EXPECT_EQ(treeOf(top), before);
    EXPECT_FALSE(QFileInfo::exists(journal));

    stage(staging);
    EXPECT_EQ(move(staging), QString());
    try {
        moveFiles(staging, {"readme.txt"}, top, journal);
        ADD_FAILURE() << "a chart install took a file that is no chart";
    } catch (const QovException& e) {
        EXPECT_EQ(e.message(), "Could not install " + top + "/readme.txt");
    }
    EXPECT_EQ(treeOf(top), newTree());
    // Nor does a file go in through a link on its way.
    ASSERT_TRUE(QFile::link(top + "/sub", top + "/linked"));
    ASSERT_TRUE(writeFile(staging + "/linked/x.db", "through a link"));
    try {
        moveFiles(staging, {"linked/x.db"}, top, journal);
        ADD_FAILURE() << "a file went in through a link";
    } catch (const QovException& e) {
        EXPECT_EQ(e.message(), "Could not install " + top + "/linked/x.db");
    }
    EXPECT_FALSE(QFileInfo::exists(top + "/sub/x.db"));
}

} // namespace
