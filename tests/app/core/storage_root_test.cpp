/*
 * Checks how the storage root is chosen, how the install id is created and kept, and which paths
 * the deletion functions may touch. Root and id are process-wide state: the first successful
 * preparation fixes them, and later calls change nothing until a reset. The fixture therefore
 * resets before and after each test, and a test calls reset itself to imitate a new start of the
 * program.
 */
#include "app/core/file_utils.hpp"
#include "app/core/storage_root.hpp"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace qov;

namespace {

class StorageRoot : public ::testing::Test {
protected:
    void SetUp() override { resetDeviceContextForTesting(); }
    void TearDown() override { resetDeviceContextForTesting(); }
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
};

// ASSERT_TRUE leaves just this helper when it fails, not the calling test; it also requires the
// function to return void.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
}

} // namespace

TEST_F(StorageRoot, HostFolderBecomesTheRootOnceAndForAll) {
    const QString charts = path(QStringLiteral("host/charts"));
    ASSERT_TRUE(prepareDeviceContext(charts));
    EXPECT_EQ(storageRoot(), charts);
    EXPECT_EQ(storageFolderName(), QStringLiteral("charts"));
    EXPECT_TRUE(folderExists(charts));
    const QString id = installId();
    EXPECT_TRUE(id.startsWith(QStringLiteral("rurodudero_{")));
    // The prefix "rurodudero_" has 11 characters. The other 38 are a UUID in its usual text form:
    // 32 hex digits, 4 hyphens and the two braces.
    EXPECT_EQ(id.size(), 11 + 38);
    EXPECT_TRUE(fileExists(installIdFilePath()));
    // A second call with another folder changes nothing.
    EXPECT_TRUE(prepareDeviceContext(path(QStringLiteral("other"))));
    EXPECT_EQ(storageRoot(), charts);
    // The second call reports success because a root is in place, yet it must not even create the
    // folder it was given.
    EXPECT_FALSE(folderExists(path(QStringLiteral("other"))));

    // The id is read back unchanged on the next start.
    resetDeviceContextForTesting();
    ASSERT_TRUE(prepareDeviceContext(charts));
    // The reset cleared the state in memory, so an equal id can have come from the file alone.
    EXPECT_EQ(installId(), id);
}

TEST_F(StorageRoot, InvalidIdFilesAreReplaced) {
    const QString root = path(QStringLiteral("r"));
    ASSERT_TRUE(setUpStorageRoot(root));
    // A lone "0", blanks and an empty text are not accepted as ids. Each is overwritten with a new
    // one, and the read below checks that the file and the memory agree on it.
    for (const QString& bad : {QStringLiteral("0"), QStringLiteral("   "), QString()}) {
        writeScrambledTextFile(installIdFilePath(), bad);
        ASSERT_TRUE(setUpInstallId());
        EXPECT_TRUE(installId().startsWith(QStringLiteral("rurodudero_"))) << bad.toStdString();
        bool ok = false;
        EXPECT_EQ(readScrambledTextFile(installIdFilePath(), &ok), installId());
    }
}

TEST_F(StorageRoot, FolderWithoutSeparatorFails) {
    const QString previous = QDir::currentPath();
    // If the bare name were accepted, the folder would be made in the current directory, so this
    // moves it into the temporary one first. The old directory is restored at the end because it
    // applies to the whole process.
    QDir::setCurrent(dir.path());
    EXPECT_FALSE(prepareDeviceContext(QStringLiteral("charts")));
    EXPECT_FALSE(deviceContextPrepared());
    EXPECT_EQ(storageRoot(), QString());
    QDir::setCurrent(previous);
}

TEST_F(StorageRoot, DefaultRootLivesInTheApplicationDataFolder) {
    // Qt's test mode redirects the standard folders, which keeps the user's real data folder out
    // of this. It can be switched off straight after the preparation because the root is already
    // fixed by then.
    QStandardPaths::setTestModeEnabled(true);
    ASSERT_TRUE(prepareDeviceContext(QString()));
    QStandardPaths::setTestModeEnabled(false);
    EXPECT_EQ(storageFolderName(), QStringLiteral(".harborvault_"));
    EXPECT_TRUE(storageRoot().endsWith(QStringLiteral("/.harborvault_")));
    const QString mapFile = storageRoot() + QStringLiteral("/mgldir/maps/a.db");
    makePath(storageRoot() + QStringLiteral("/mgldir/maps"));
    touch(mapFile);
    EXPECT_TRUE(isInsideStorage(mapFile));
    deleteIOneFile(mapFile);
    EXPECT_FALSE(fileExists(mapFile));
    // This root lies outside the fixture's temporary folder, so nothing else would remove it.
    QDir(storageRoot()).removeRecursively();
}

// The deletion guard works on canonical paths: a name that only looks like
// the root, a way out through "..", or a link to the outside do not pass.
TEST_F(StorageRoot, DeletionGuardTable) {
    const QString root = path(QStringLiteral("store"));
    EXPECT_FALSE(isInsideStorage(root + QStringLiteral("/file"))) << "no root yet";
    ASSERT_TRUE(prepareDeviceContext(root));
    makePath(root + QStringLiteral("/sub"));
    makePath(path(QStringLiteral("outside")));
    touch(path(QStringLiteral("outside/secret")));
    ASSERT_EQ(::symlink(path(QStringLiteral("outside")).toUtf8().constData(),
                        (root + QStringLiteral("/link")).toUtf8().constData()),
              0);
    // The folders leading to an entry are resolved but its last part is not. "/link" is thus an
    // entry of the root and may go, while "/link/secret" resolves to outside/secret and may not.
    // "/sub/../../outside" steps back to the root, then above it. The root itself is refused, a
    // file not made yet is accepted, and letter case matters.
    struct Case {
        QString path;
        bool inside;
    } cases[] = {
        {root + QStringLiteral("/sub/file.db"), true},
        {root + QStringLiteral("/sub"), true},
        {root + QStringLiteral("/not/yet/made.db"), true},
        {root + QStringLiteral("//sub/./x"), true},
        {root + QStringLiteral("/link"), true}, // the link itself, not its target
        {root, false},
        {root + QStringLiteral("/"), false},
        {root + QStringLiteral("/../outside/secret"), false},
        {root + QStringLiteral("/sub/../../outside"), false},
        {root + QStringLiteral("/link/secret"), false},
        {path(QStringLiteral("store_copy/file")), false},
        {path(QStringLiteral("outside/store/file")), false},
        {QDir::tempPath() + QStringLiteral("/file"), false},
        {root.toUpper() + QStringLiteral("/file"), false},
        {QStringLiteral("relative/store/file"), false},
        {QString(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(isInsideStorage(c.path), c.inside) << c.path.toStdString();

    // Deleting through the link removes the link and keeps what it points at.
    deleteFolder(root + QStringLiteral("/link"));
    // isSymLink() looks at the entry itself; an existence check would follow the link and answer
    // for the folder outside.
    EXPECT_FALSE(QFileInfo(root + QStringLiteral("/link")).isSymLink());
    EXPECT_TRUE(fileExists(path(QStringLiteral("outside/secret"))));
}
