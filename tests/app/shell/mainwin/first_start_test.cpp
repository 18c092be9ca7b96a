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

const QString kAssets = QStringLiteral(QOV_SOURCE_DIR "/assets");

QByteArray digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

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
        resetDeviceContextForTesting();
        root = dir.path() + QStringLiteral("/root");
        ASSERT_TRUE(prepareDeviceContext(root));
        MapIndex::instance()->reload();
    }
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
    EXPECT_TRUE(QFileInfo(store).isWritable());
    ASSERT_EQ(MapIndex::instance()->count(), 1);
    EXPECT_EQ(MapIndex::instance()->entries()[0].name, QStringLiteral("7_67_40"));
    for (const QString& file : filesBelow(root)) EXPECT_FALSE(file.endsWith(QStringLiteral(".part"))) << file.toStdString();

    // A second start leaves everything as it is, even a changed store.
    QFile changed(store);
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
    ASSERT_TRUE(QFileInfo::exists(MapIndex::indexFilePath()));
    const FirstStartResult result = installDemoChartOnFirstStart(kAssets);
    EXPECT_FALSE(result.copied);
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(AppOptions::instance().vectorChartStorePath()));
}

TEST_F(FirstStartTest, AssetsWithoutTheDemoChartSayWhyAndLeaveNothingBehind) {
    QTemporaryDir emptyAssets;
    const QStringList before = filesBelow(root);
    const FirstStartResult result = installDemoChartOnFirstStart(emptyAssets.path());
    EXPECT_FALSE(result.copied);
    EXPECT_TRUE(result.error.contains(QStringLiteral("demo chart"))) << result.error.toStdString();
    EXPECT_EQ(filesBelow(root), before);
    EXPECT_EQ(MapIndex::instance()->count(), 0);
}

TEST_F(FirstStartTest, TheDemoViewComesFromTheChartDescription) {
    double lat = 0, lon = 0, zoom = 0;
    ASSERT_TRUE(demoChartView(kAssets, lat, lon, zoom));
    EXPECT_DOUBLE_EQ(lat, 54.50);
    EXPECT_DOUBLE_EQ(lon, 10.30);
    EXPECT_DOUBLE_EQ(zoom, 12);
    QTemporaryDir emptyAssets;
    EXPECT_FALSE(demoChartView(emptyAssets.path(), lat, lon, zoom));
}

TEST_F(FirstStartTest, WithoutAStorageRootNothingIsCopiedAnywhere) {
    resetDeviceContextForTesting();
    const QString here = QDir::currentPath();
    const QStringList before = QDir(here).entryList(QDir::Files);
    const FirstStartResult result = installDemoChartOnFirstStart(kAssets);
    EXPECT_FALSE(result.copied);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_EQ(QDir(here).entryList(QDir::Files), before);
}
