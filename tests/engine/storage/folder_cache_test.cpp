/*
 * Checks how tiles are kept as single files under a cache folder, in the modes that read the
 * folder only, try it before the network, or leave it aside. A test lays out files or fixture
 * folders, sets the network's answer in net and asks for one tile. It then checks the answer, the
 * files now on disk and the number of network calls. Path building and atomic writing are also
 * called directly, without a request.
 */
#include "engine/storage/default_file_source_impl.hpp"
#include "engine/util/compression.hpp"

#include "file_source_fixture.hpp"

using namespace navgl;
using namespace navgl::test;
using Reason = Response::Error::Reason;
using namespace std::chrono_literals;

namespace {

class FolderCache : public FileSourceTest {
protected:
    std::string fixtureFolder() { return dataPath("folder_cache/qovweather"); }
    std::string plainTile(const std::string& zxy) { return readFileBytes(dataPath("mvt_plain/" + zxy + ".pbf")); }

    std::vector<std::string> filesUnder(const std::string& folder) {
        std::vector<std::string> out;
        // A folder that was never created counts as empty; the iterator would throw on it.
        if (!std::filesystem::exists(folder)) return out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
            // Only regular files are listed, so empty folders left behind do not show.
            if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), folder).string());
        }
        // The order of directory iteration is unspecified, so the list is sorted to be comparable.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Calls the path function directly, so neither a file nor a request is involved.
std::string pathOf(const TileCacheOptions& options, int z, int32_t x, int32_t y) {
    return DefaultFileSource::Impl::tileFilePath(tileResource(options, int8_t(z), x, y), x, y, z);
}

} // namespace

// The path is the cache folder, then maps/z/x/y and the extension. A trailing slash on the folder
// is not doubled, and a column of -1 is written as it stands. The longest rejected extension has
// 11 letters after its dot, one more than allowed.
TEST_F(FolderCache, TilePaths) {
    struct Case {
        std::string cachePath, extension;
        int z;
        int32_t x, y;
        std::string expected;
    } cases[] = {
        { "/cache/qovweather", ".png", 6, 33, 21, "/cache/qovweather/maps/6/33/21.png" },
        { "/cache/qovweather/", ".png", 6, 33, 21, "/cache/qovweather/maps/6/33/21.png" },
        { "/cache/w", ".pbf", 0, -1, 0, "/cache/w/maps/0/-1/0.pbf" },
        { "/cache/w", ".webp2", 3, 1, 2, "/cache/w/maps/3/1/2.webp2" },
        // An extension from a server that is not a dot and 1 to 10 letters or
        // digits gives the default one.
        { "/cache/w", "/../../../etc/passwd", 3, 1, 2, "/cache/w/maps/3/1/2.pbf" },
        { "/cache/w", ".p/b", 3, 1, 2, "/cache/w/maps/3/1/2.pbf" },
        { "/cache/w", "png", 3, 1, 2, "/cache/w/maps/3/1/2.pbf" },
        { "/cache/w", ".", 3, 1, 2, "/cache/w/maps/3/1/2.pbf" },
        { "/cache/w", ".abcdefghijk", 3, 1, 2, "/cache/w/maps/3/1/2.pbf" },
        // A cache folder that climbs out gives no path at all.
        { "/cache/../etc", ".pbf", 3, 1, 2, "" },
        { "", ".pbf", 3, 1, 2, "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, pathOf(folderOptions(c.cachePath, TileCacheOptions::FileOnly, 0, c.extension), c.z, c.x, c.y))
            << c.cachePath << " " << c.extension;
    }
}

TEST_F(FolderCache, FileOnlyReadsPlainAndGzipFiles) {
    const Response plain = one(tileResource(folderOptions(fixtureFolder(), TileCacheOptions::FileOnly, 0), 8, 135, 82));
    ASSERT_TRUE(plain.data);
    EXPECT_EQ(plainTile("8/135/82"), *plain.data);

    // The GDAL-made gzip tree is answered with the inflated bytes.
    const auto gzOptions = folderOptions(dataPath("folder_cache/qovweather_gz"), TileCacheOptions::FileOnly, 0);
    // Walks the plain tree and asks the gzip tree for the same tiles, so each plain file is the
    // expected answer for its compressed twin.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dataPath("mvt_plain"))) {
        if (!e.is_regular_file()) continue;
        const auto rel = std::filesystem::relative(e.path(), dataPath("mvt_plain"));
        // The relative path is taken apart by its components: 8/135/82.pbf yields 8, 135 and,
        // without the extension, 82.
        auto it = rel.begin();
        const int z = std::stoi((it++)->string());
        const int x = std::stoi((it++)->string());
        const int y = std::stoi(it->stem().string());
        const Response inflated = one(tileResource(gzOptions, int8_t(z), x, y));
        ASSERT_TRUE(inflated.data) << rel;
        EXPECT_EQ(readFileBytes(e.path().string()), *inflated.data) << rel;
    }

    const std::string bad = dataPath("folder_cache/qovweather_bad");
    // Bytes that cannot be inflated give an error that names the file, and no partial data.
    const Response damaged = one(tileResource(folderOptions(bad, TileCacheOptions::FileOnly, 0), 8, 135, 82));
    ASSERT_TRUE(damaged.error);
    EXPECT_EQ(Reason::Other, damaged.error->reason);
    EXPECT_EQ("Error reading file " + bad + "/maps/8/135/82.pbf", damaged.error->message);
    EXPECT_FALSE(damaged.data);

    // A tile file that inflates past a tile's limit: an error for it alone.
    writeFileBytes(tmp.file("bomb/maps/8/135/82.pbf"), util::gzipCompress(std::string(std::size_t(64) << 20, '\0')));
    // The 64 MiB of zeros shrink to a small file, so it is the inflated size that runs into the 4
    // MiB limit (4194304 bytes), not the size on disk.
    const Response bomb = one(tileResource(folderOptions(tmp.file("bomb"), TileCacheOptions::FileOnly, 0), 8, 135, 82));
    ASSERT_TRUE(bomb.error);
    EXPECT_EQ("inflated data over the limit of 4194304 bytes: " + tmp.file("bomb") + "/maps/8/135/82.pbf",
              bomb.error->message);
}

TEST_F(FolderCache, FileOnlyParentSearch) {
    // Halving 9/300/200 twice leads by way of 8/150/100 to 7/75/50. Zoom 8 has no file, so the
    // search has to go on past a gap.
    writeFileBytes(tmp.file("w/maps/7/75/50.pbf"), "ancestor");
    const Response r = one(tileResource(folderOptions(tmp.file("w"), TileCacheOptions::FileOnly, 0), 9, 300, 200));
    // A found ancestor is answered as a redirect to its tile, without its bytes and without an
    // error.
    ASSERT_TRUE(r.tileRedirect);
    EXPECT_FALSE(r.error);
    EXPECT_FALSE(r.data);
    EXPECT_EQ((TileRedirect{ { 7, 75, 50 }, TileRedirect::Plain }), *r.tileRedirect);

    // With the minimum zoom equal to the tile's own, no ancestor may be looked for, and the file
    // at zoom 7 stays unused.
    const Response atMin = one(tileResource(folderOptions(tmp.file("w"), TileCacheOptions::FileOnly, 9), 9, 300, 200));
    ASSERT_TRUE(atMin.error);
    EXPECT_EQ(Reason::NotFoundInFileOnlyMode, atMin.error->reason);
    EXPECT_EQ("", atMin.error->message);

    // Rows of a TMS source: the redirect names the row counted from the north.
    writeFileBytes(tmp.file("t/maps/7/75/" + std::to_string(127 - 50) + ".pbf"), "tms ancestor");
    // The request counts its row from the north while the file is named from the south: row 50 of
    // the 128 rows at zoom 7 is file 127 - 50 = 77. It agrees with the tile itself, as 511 - 200 =
    // 311 and 311 / 4 gives 77.
    const Response tms = one(tileResource(folderOptions(tmp.file("t"), TileCacheOptions::FileOnly, 0), 9, 300, 200,
                                          Resource::TileScheme::TMS));
    ASSERT_TRUE(tms.tileRedirect);
    EXPECT_EQ((TileRedirect::Target{ 7, 75, 50 }), tms.tileRedirect->target);
    // In this mode even a miss must not reach the network.
    EXPECT_EQ(0u, net->callCount());
}

// Something exists at the tile's path but cannot be read as a file. Both modes answer NotFound,
// and the hybrid one does not turn to the network for a replacement.
TEST_F(FolderCache, FolderInPlaceOfATileIsNotFound) {
    std::filesystem::create_directories(tmp.file("w/maps/3/1/2.pbf"));
    for (uint8_t mode : { TileCacheOptions::FileOnly, TileCacheOptions::Hybrid }) {
        const Response r = one(tileResource(folderOptions(tmp.file("w"), mode, 0), 3, 1, 2));
        ASSERT_TRUE(r.error);
        EXPECT_EQ(Reason::NotFound, r.error->reason);
        EXPECT_EQ("", r.error->message);
    }
    EXPECT_EQ(0u, net->callCount());
}

TEST_F(FolderCache, HybridWritesTheUnscrambledTile) {
    const auto key = fixtureKey();
    const auto options = folderOptions(tmp.file("qovweather"), TileCacheOptions::Hybrid, 0, ".pbf", key);
    const Resource resource = tileResource(options, 6, 33, 20);
    const std::string plain = plainTile("6/33/20");
    {
        std::lock_guard<std::mutex> lock(net->mutex);
        // The network delivers the scrambled bytes. The key in the options has to be applied
        // before the tile is both answered and written.
        net->automatic[resource.url] = dataResponse(xorBytes(plain, *key));
    }
    Response r = one(resource);
    ASSERT_TRUE(r.data);
    EXPECT_EQ(plain, *r.data);
    EXPECT_EQ(plain, readFileBytes(tmp.file("qovweather/maps/6/33/20.pbf")));
    EXPECT_EQ(std::vector<std::string>{ "maps/6/33/20.pbf" }, filesUnder(tmp.file("qovweather")))
        << "no temporary file is left behind";

    // The options still carry the key. Applying it to the plain file would scramble the tile
    // again, so equal bytes show that the key is left out for files read from the folder.
    r = one(resource);
    ASSERT_TRUE(r.data);
    EXPECT_EQ(plain, *r.data) << "served from the file, not unscrambled again";
    EXPECT_EQ(1u, net->callCount());
}

TEST_F(FolderCache, HybridWritesNothingForRedirectsErrorsAndNotModified) {
    const auto options = folderOptions(tmp.file("w"), TileCacheOptions::Hybrid, 0);
    // This answer and the not-modified one carry data as well, so it is their marks and not a lack
    // of bytes that must keep them from being written.
    Response redirect = dataResponse("r");
    redirect.tileRedirect = TileRedirect{ { 3, 1, 1 }, TileRedirect::Missing | TileRedirect::Mark };
    Response error;
    error.error = std::make_unique<Response::Error>(Reason::NotFound, "");
    Response notModified = dataResponse("n");
    notModified.notModified = true;
    int x = 0;
    for (const Response& answer : { redirect, error, notModified }) {
        // Each answer gets a column of its own and so a URL of its own; no entry in automatic
        // replaces an earlier one.
        const Resource resource = tileResource(options, 6, x++, 0);
        {
            std::lock_guard<std::mutex> lock(net->mutex);
            net->automatic[resource.url] = answer;
        }
        // The result is not needed, but the call waits for the answer and a settle time, so a
        // write would have had its chance before the folder is listed.
        one(resource);
    }
    EXPECT_TRUE(filesUnder(tmp.file("w")).empty());
}

TEST_F(FolderCache, NetworkOnlyNeverReadsOrWritesTheFolder) {
    // The file differs from the network's bytes, so the answer tells which of the two was used.
    writeFileBytes(tmp.file("w/maps/1/0/0.pbf"), "on disk");
    const auto options = folderOptions(tmp.file("w"), TileCacheOptions::NetworkOnly, 0);
    const Resource present = tileResource(options, 1, 0, 0);
    const Resource absent = tileResource(options, 1, 1, 0);
    {
        std::lock_guard<std::mutex> lock(net->mutex);
        net->automatic[present.url] = dataResponse("from network");
        net->automatic[absent.url] = dataResponse("from network");
    }
    EXPECT_EQ("from network", *one(present).data);
    EXPECT_EQ("from network", *one(absent).data);
    // The tile that was absent has been fetched but not stored; the only file is the one written
    // above.
    EXPECT_EQ(std::vector<std::string>{ "maps/1/0/0.pbf" }, filesUnder(tmp.file("w")));
}

TEST_F(FolderCache, FailedWriteRemovesItsTemporaryFile) {
    // The target is a folder with content: the rename fails.
    std::filesystem::create_directories(tmp.file("w/target/inner"));
    // A file cannot be renamed over a folder that is not empty, so the last step fails after the
    // data has been written. The result must be false, and the list below shows that no temporary
    // file stays.
    EXPECT_FALSE(storage::writeFileAtomically(tmp.file("w/target"), "data"));
    EXPECT_EQ(std::vector<std::string>{}, filesUnder(tmp.file("w")));
    EXPECT_TRUE(storage::writeFileAtomically(tmp.file("w/file"), "data"));
    // An existing file is no obstacle: its content is replaced as a whole.
    EXPECT_TRUE(storage::writeFileAtomically(tmp.file("w/file"), "replaced"));
    EXPECT_EQ("replaced", readFileBytes(tmp.file("w/file")));
    EXPECT_EQ(std::vector<std::string>{ "file" }, filesUnder(tmp.file("w")));
}

// What the folder itself answers is marked as read locally, so the tile's
// loader asks no further; an answer from the network or a failing read is not.
TEST_F(FolderCache, AnswersReadFromTheFolderAreMarkedLocal) {
    writeFileBytes(tmp.file("w/maps/9/300/200.pbf"), "tile");
    // Tile 10/600/400 of the table has two ancestors on disk, 9/300/200 one level up and this one
    // three levels up. Only the mark is checked there, not which of them answers.
    writeFileBytes(tmp.file("w/maps/7/75/50.pbf"), "ancestor");
    // A folder where the tile file should be, for the case of a read that fails.
    std::filesystem::create_directories(tmp.file("w/maps/9/301/200.pbf"));
    // There is no file for 9/1/1. The URL does not depend on the mode, so this one entry answers
    // both the hybrid and the network-only case.
    const Resource online = tileResource(folderOptions(tmp.file("w"), TileCacheOptions::Hybrid, 0), 9, 1, 1);
    // Nothing found counts as an answer of the folder too: 9/0/0 with minimum zoom 9 is marked
    // local although there is no tile. The folder in place of a tile is not, since that read gave
    // no usable result.
    expectLocalMarks(
        {
            { "tile file", TileCacheOptions::FileOnly, 0, 9, 300, 200, true },
            { "tile file of a hybrid source", TileCacheOptions::Hybrid, 0, 9, 300, 200, true },
            { "ancestor file", TileCacheOptions::FileOnly, 0, 10, 600, 400, true },
            { "nothing down to the minimum zoom", TileCacheOptions::FileOnly, 9, 9, 0, 0, true },
            { "folder in place of the tile", TileCacheOptions::FileOnly, 0, 9, 301, 200, false },
            { "hybrid tile from the network", TileCacheOptions::Hybrid, 0, 9, 1, 1, false },
            { "network only", TileCacheOptions::NetworkOnly, 0, 9, 1, 1, false },
        },
        online, dataResponse("from the network"),
        [&](uint8_t mode, int32_t minZoom) { return folderOptions(tmp.file("w"), mode, minZoom); });
    EXPECT_EQ(2u, net->callCount()) << "only the answers from the network went online";
}
