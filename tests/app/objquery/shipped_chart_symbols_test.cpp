// The object query shows each charted object's symbol ("imak") beside it:
// every symbol name that a chart the program ships (or lays down on its
// first start) carries must name a file of the symbol folder that decodes to
// a picture. The tiles are read as the program reads them: the chart stores
// through the storage's SQLite wrapper, unpacked and unscrambled with the
// source's key, the station tiles unpacked from the shipped tide archive as
// the first start does, every tile decoded by the vector tile reader.

#include "app/core/app_options.hpp"
#include "app/core/zip_limits.hpp"
#include "app/net/zip_extract.hpp"
#include "app/objquery/feature_icon.hpp"
#include "engine/chart/chart_attributes.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/storage/response.hpp"
#include "engine/storage/tile_store.hpp"
#include "engine/tiledata/vector_tile_data.hpp"
#include "engine/util/compression.hpp"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const QString kAssets = QStringLiteral(QOV_ASSETS_DIR);

// Where each symbol name was first seen: "chart / layer / class".
using SymbolNames = std::map<std::string, std::string>;

struct TileCounts {
    int tiles = 0;
    int features = 0;
    int named = 0;
};

// The symbol names of one tile's features, and the classes of those that
// carry none.
void collectNames(std::string bytes, const std::shared_ptr<const std::vector<uint8_t>>& key, const std::string& chart,
                  SymbolNames& names, std::multiset<std::string>& unnamedClasses, TileCounts& counts) {
    if (bytes.size() > 1 && uint8_t(bytes[0]) == 0x1f && uint8_t(bytes[1]) == 0x8b)
        bytes = navgl::util::gzipDecompress(bytes);
    if (key) {
        navgl::Response response;
        response.data = std::make_shared<std::string>(std::move(bytes));
        response.xorWithKey(*key);
        bytes = *response.data;
    }
    ++counts.tiles;
    const navgl::VectorTileData tile(std::make_shared<const std::string>(std::move(bytes)));
    const auto layerNames = tile.layerNameList();
    for (const std::string& layerName : *layerNames) {
        const auto layer = tile.getLayer(layerName);
        for (std::size_t i = 0; i < layer->featureCount(); ++i) {
            const auto feature = layer->getFeature(i);
            ++counts.features;
            const std::string name = navgl::expandFor("{imak}", *feature);
            const std::string type = navgl::expandFor("{type}", *feature);
            if (name.empty()) {
                unnamedClasses.insert(type);
                continue;
            }
            ++counts.named;
            names.emplace(name, chart + " / " + layerName + " / " + type);
        }
    }
}

struct ShippedChart {
    const char* what;
    QString file;              // under the assets folder
    std::string table;         // a chart store's tile table; empty: tiles in a zip archive
    bool keyed;                // tiles scrambled with the chart source's tile key
    QString tilesInArchive;    // the tile folder inside the archive
};

TEST(ShippedChartSymbols, EverySymbolNameOfTheShippedChartsHasAPicture) {
    const auto tileKey = navgl::parseByteListText(qov::AppOptions::instance().chartTileKey().toStdString());
    ASSERT_TRUE(tileKey && !tileKey->empty());
    const std::vector<ShippedChart> charts = {
        {"demo chart", QStringLiteral("charts/dodiradod.db"), "dodiradod", true, QString()},
        {"world base map", QStringLiteral("charts/basemap.db"), "basemap", false, QString()},
        {"tide and current stations", QStringLiteral("tides/qovweather3.zip"), std::string(), false,
         QStringLiteral("qovweather/maps")},
    };
    // A chart store shipped later has a row above, so that its names are
    // checked too.
    for (const QFileInfo& store : QDir(kAssets + "/charts").entryInfoList({QStringLiteral("*.db")}, QDir::Files)) {
        bool listed = false;
        for (const ShippedChart& c : charts) listed |= c.file == "charts/" + store.fileName();
        EXPECT_TRUE(listed) << "the chart store " << store.fileName().toStdString() << " is not checked";
    }

    SymbolNames names;
    std::map<std::string, std::multiset<std::string>> unnamed; // per chart
    for (const ShippedChart& c : charts) {
        SCOPED_TRACE(c.what);
        TileCounts counts;
        const QString path = kAssets + "/" + c.file;
        const auto key = c.keyed ? tileKey : nullptr;
        if (!c.table.empty()) {
            ASSERT_TRUE(navgl::isPlainSqlIdentifier(c.table));
            navgl::io::sqlite::Database db(QFile::encodeName(path).toStdString(), SQLITE_OPEN_READONLY);
            navgl::io::sqlite::Statement rows(db, "select tiledata from " + c.table);
            while (rows.step()) collectNames(rows.columnBytes(0), key, c.what, names, unnamed[c.what], counts);
        } else {
            QTemporaryDir unpacked;
            ASSERT_TRUE(unpacked.isValid());
            QString error;
            ASSERT_TRUE(qov::extractZipSafely(path, unpacked.path(), nullptr, &error, qov::ZipLimits::shippedTides(),
                                              false))
                << error.toStdString();
            QDirIterator it(unpacked.path() + "/" + c.tilesInArchive, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile tile(it.next());
                ASSERT_TRUE(tile.open(QIODevice::ReadOnly));
                collectNames(tile.readAll().toStdString(), key, c.what, names, unnamed[c.what], counts);
            }
        }
        // Read for real: tiles with features.
        EXPECT_GT(counts.tiles, 100);
        EXPECT_GT(counts.features, counts.tiles);
        std::cerr << c.what << ": " << counts.tiles << " tiles, " << counts.features << " features, " << counts.named
                  << " with a symbol name\n";
    }

    // The demo chart's marks and its anchorage name their symbols.
    for (const char* cls : {"BOYLAT", "BCNLAT", "BOYCAR", "BOYSAW", "BOYISD", "BOYSPP", "ACHARE"})
        EXPECT_EQ(unnamed["demo chart"].count(cls), 0u) << cls << " features without a symbol name";
    ASSERT_GE(names.size(), 10u);

    for (const auto& [name, where] : names) {
        SCOPED_TRACE(name + " (" + where + ")");
        QImage image;
        ASSERT_TRUE(qov::objquery::readNamedSymbol(kAssets, name, image)) << "no readable file";
        ASSERT_FALSE(image.isNull()) << "the file is no picture";
        EXPECT_LE(image.width(), 2 * qov::objquery::featureIconSize);
        EXPECT_LE(image.height(), 2 * qov::objquery::featureIconSize);
        int drawn = 0;
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x) drawn += qAlpha(argb.pixel(x, y)) > 128;
        EXPECT_GT(drawn, 20) << "the picture is all but empty";
    }
}

} // namespace
