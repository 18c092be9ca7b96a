// The demo chart copied into a fresh storage root, and only there.

#include "app/core/app_options.hpp"
#include "app/net/map_index.hpp"
#include "app/shell/mainwin/first_start.hpp"
#include "app/shell/storage_root.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qov;

namespace {

// QOV_SOURCE_DIR is a string literal from the build, joined to "/assets" at compile time, so the
// tests read the source tree's assets whatever the working directory is.
const QString kAssets = QStringLiteral(QOV_SOURCE_DIR "/assets");

// A file that cannot be opened gives an empty array, not the hash of empty content. Two missing
// files therefore compare equal, so a comparison of two digests needs a separate check that the
// file is there.
QByteArray digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

// Paths are relative to the folder and sorted, because QDirIterator promises no order; two
// listings can then be compared directly. Hidden files are included so that a stray dot file shows
// up too.
QStringList filesBelow(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

class FirstStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The device context and the map index are shared by the whole process. The context is
        // reset before the new root is prepared, and the index is reloaded last so that it reads
        // this root instead of keeping the entries of the test before.
        resetDeviceContextForTesting();
        root = dir.path() + QStringLiteral("/root");
        ASSERT_TRUE(prepareDeviceContext(root));
        MapIndex::instance()->reload();
    }
    // Runs before the fixture's members are destroyed, so the context lets go of the root while
    // the temporary folder still exists.
    void TearDown() override { resetDeviceContextForTesting(); }

    QTemporaryDir dir;
    QString root;
};

} // namespace

TEST_F(FirstStartTest, AFreshRootGetsTheDemoChartStoreAndItsIndexEntry) {
    const QString store = AppOptions::instance().vectorChartStorePath();
    const FirstStartResult result = installDemoChartOnFirstStart(kAssets);
    EXPECT_TRUE(result.copied);
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    // The store sits where the chart source reads it, byte for byte the shipped one.
    EXPECT_EQ(digest(store), digest(kAssets + QStringLiteral("/charts/dodiradod.db")));
    // QFile::copy carries permissions over, so a store copied from a read-only asset tree would
    // fail here. A missing store fails as well, which the digest comparison alone would not show
    // if both files were unreadable.
    EXPECT_TRUE(QFileInfo(store).isWritable());
    ASSERT_EQ(MapIndex::instance()->count(), 1);
    EXPECT_EQ(MapIndex::instance()->entries()[0].name, QStringLiteral("7_67_40"));
    for (const QString& file : filesBelow(root)) EXPECT_FALSE(file.endsWith(QStringLiteral(".part"))) << file.toStdString();

    // A second start leaves everything as it is, even a changed store.
    QFile changed(store);
    // One appended byte is enough to change the digest. If the second call copied the chart again,
    // the digest would return to the shipped one and differ from `before`.
    ASSERT_TRUE(changed.open(QIODevice::Append));
    changed.write("x");
    changed.close();
    const QByteArray before = digest(store);
    EXPECT_FALSE(installDemoChartOnFirstStart(kAssets).copied);
    EXPECT_EQ(digest(store), before);
}

TEST_F(FirstStartTest, ARootWhoseChartsWereDeletedStaysWithoutCharts) {
    // Deleting every chart leaves an empty index behind: no demo chart comes back.
    MapIndex::instance()->clearAll();
    // Without the index file this root would look like a fresh one and the rest of the test would
    // prove nothing, hence ASSERT.
    ASSERT_TRUE(QFileInfo::exists(MapIndex::indexFilePath()));
    const FirstStartResult result = installDemoChartOnFirstStart(kAssets);
    EXPECT_FALSE(result.copied);
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(AppOptions::instance().vectorChartStorePath()));
}

TEST_F(FirstStartTest, AssetsWithoutTheDemoChartSayWhyAndLeaveNothingBehind) {
    QTemporaryDir emptyAssets;
    // Preparing the root may already have created files, so the listing is compared with this
    // snapshot and not with an empty list.
    const QStringList before = filesBelow(root);
    const FirstStartResult result = installDemoChartOnFirstStart(emptyAssets.path());
    EXPECT_FALSE(result.copied);
    EXPECT_TRUE(result.error.contains(QStringLiteral("demo chart"))) << result.error.toStdString();
    EXPECT_EQ(filesBelow(root), before);
    EXPECT_EQ(MapIndex::instance()->count(), 0);
}

TEST_F(FirstStartTest, TheDemoViewComesFromTheChartDescription) {
    double lat = 0, lon = 0, zoom = 0;
    // ASSERT, because after a failure the three values would still be the zeros set above and the
    // comparisons would only add noise.
    ASSERT_TRUE(demoChartView(kAssets, lat, lon, zoom));
    EXPECT_DOUBLE_EQ(lat, 54.50);
    EXPECT_DOUBLE_EQ(lon, 10.30);
    EXPECT_DOUBLE_EQ(zoom, 12);
    QTemporaryDir emptyAssets;
    EXPECT_FALSE(demoChartView(emptyAssets.path(), lat, lon, zoom));
}

TEST_F(FirstStartTest, WithoutAStorageRootNothingIsCopiedAnywhere) {
    // Undoes what SetUp prepared, so this test alone runs with no root at all.
    resetDeviceContextForTesting();
    // A path built on an empty root is relative and would land in the working directory, so that
    // is where a stray copy would show. The listing covers the files directly in it, not those in
    // subfolders.
    const QString here = QDir::currentPath();
    const QStringList before = QDir(here).entryList(QDir::Files);
    const FirstStartResult result = installDemoChartOnFirstStart(kAssets);
    EXPECT_FALSE(result.copied);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_EQ(QDir(here).entryList(QDir::Files), before);
}

TEST_F(FirstStartTest, TheShippedMagneticModelGoesInUnlessANewerOneIsThere) {
    const QString target = AppOptions::instance().wmmCoefficientsPath();
    const QString shipped = kAssets + QStringLiteral("/geomag/WMM.COF");
    QFile shippedFile(shipped);
    ASSERT_TRUE(shippedFile.open(QIODevice::ReadOnly));
    const QByteArray shippedText = shippedFile.readAll();
    // The shipped model with another epoch in its header line.
    auto withEpoch = [&](const char* epoch) {
        // Works on a copy, so shippedText stays as read. The replacement has the same six
        // characters as "2025.0", which keeps the header's columns in place. A shipped model of
        // another epoch needs this literal and the cases below changed along with it.
        QByteArray text = shippedText;
        const int at = text.indexOf("2025.0");
        text.replace(at, 6, epoch);
        return text;
    };
    // Each case gives the file present beforehand and whether the shipped model must replace it.
    // The "same epoch" text has an extra newline so that its digest differs from the shipped one:
    // a needless overwrite would be noticed even though the epochs match.
    const struct {
        const char* what;
        QByteArray present; // empty: no file
        bool copied;
    } cases[] = {
        {"none yet", QByteArray(), true},
        {"an older download", withEpoch("2020.0"), true},
        {"a damaged file", QByteArray("not a model\n"), true},
        {"the same epoch", withEpoch("2025.0") + "\n", false},
        {"a newer download", withEpoch("2030.0"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left. For the first case there may be nothing to remove, and
        // QFile::remove then just returns false.
        QFile::remove(target);
        if (!c.present.isEmpty()) {
            // QFile creates a file but not its folders, and a fresh root may not have this one
            // yet.
            ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.present);
        }
        const FirstStartResult result = installShippedMagneticModel(kAssets);
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        EXPECT_EQ(result.copied, c.copied);
        // After a copy the target must equal the shipped file; otherwise it must still hold
        // exactly the bytes written above.
        EXPECT_EQ(digest(target), c.copied ? digest(shipped) : QCryptographicHash::hash(c.present, QCryptographicHash::Sha1));
        // The model must be the only file in its folder, so a temporary file left by the copy
        // fails the case.
        EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files), QStringList{"WMM.COF"});
    }
    // Assets without the model: nothing is touched, and the reason is told.
    QTemporaryDir empty;
    const FirstStartResult none = installShippedMagneticModel(empty.path());
    EXPECT_FALSE(none.copied);
    EXPECT_FALSE(none.error.isEmpty());
    // The target still holds the text of the last case, the 2030.0 model. Reordering the cases or
    // adding one after it changes what has to be expected here.
    EXPECT_EQ(digest(target), QCryptographicHash::hash(withEpoch("2030.0"), QCryptographicHash::Sha1));
}
