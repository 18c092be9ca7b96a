// A host that names a depth unit but no storage folder, in a process whose
// options have not been read yet (this program holds this one case, as the
// options are read once per process).

#include "app/core/app_options.hpp"
#include "app/shell/qov_map_widget.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The depth unit goes into the options of the storage folder the program
// then uses: those already stored there are read first, not replaced by
// defaults that the next save would write over the user's file.
TEST(EmbeddingOptions, ADepthUnitNamedWithoutAFolderKeepsTheStoredOptions) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString opts = root.filePath(QStringLiteral("opts"));
    {
        QFile file(opts);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(<options kph="1" du="0" tos="1" exportfile="1" ><gps></gps><ais></ais><apil></apil></options>)");
    }
    qputenv("QOV_STORAGE_ROOT", root.path().toLocal8Bit());

    delete qov::QovMapWidget::createQovMapWidget(nullptr, QStringLiteral(R"({"depthunit": "fathom"})"));

    qov::AppOptions& options = qov::AppOptions::instance();
    EXPECT_EQ(options.depthUnit(), 2);
    EXPECT_EQ(options.storedDistanceUnit(), 1);
    EXPECT_TRUE(options.exportToDisk());
    options.save();
    const QByteArray saved = fileText(opts);
    EXPECT_NE(saved.indexOf(R"(kph="1")"), -1) << saved.toStdString();
    EXPECT_NE(saved.indexOf(R"(du="2")"), -1) << saved.toStdString();
    EXPECT_NE(saved.indexOf(R"(exportfile="1")"), -1) << saved.toStdString();
}
