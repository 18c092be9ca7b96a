// Tiles from a folder tree of tile files (the folder tile cache).

#include "engine/storage/default_file_source_impl.hpp"
#include "engine/storage/storage_errors.hpp"
#include "engine/util/vector_tile_reader.hpp"

#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace navgl {

namespace storage {
namespace {

// A dot and 1 to 10 ASCII letters or digits.
bool isSafeExtension(const std::string& ext) {
    // The length counts the dot, so ".pbf" has size 4 and a lone "." is refused.
    if (ext.size() < 2 || ext.size() > 11 || ext[0] != '.') {
        return false;
    }
    for (std::size_t i = 1; i < ext.size(); ++i) {
        const char c = ext[i];
        // Explicit ranges keep the test independent of the locale, and leave out '/' and further
        // dots, so an extension cannot add a path segment.
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

// Compares whole path components: "a/../b" is caught, while a folder named "a..b" is allowed.
bool hasParentSegment(const std::string& path) {
    for (const auto& part : std::filesystem::path(path)) {
        if (part == "..") {
            return true;
        }
    }
    return false;
}

// Tests by opening for reading, so a file that exists but may not be read counts as absent.
bool fileExists(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        std::fclose(f);
        return true;
    }
    return false;
}

// An empty `error` means success; whenever it is set, `data` is empty, so a partly read tile is
// not passed on.
struct FileRead {
    std::string data;
    std::string error;
};

// zlib hands through a file without a gzip header unchanged, so compressed and plain tiles take
// the same path.
FileRead readGzipOrPlainFile(const std::string& path) {
    FileRead result;
    gzFile file = gzopen(path.c_str(), "r");
    if (!file) {
        result.error = "Cannot read file " + path;
        return result;
    }
    std::string buffer(32768, '\0');
    while (!gzeof(file)) {
        const int n = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) {
            result.error = "Error reading file " + path;
            result.data.clear();
            break;
        }
        // An empty file also ends here: zlib reports no error for it, and the result is empty data
        // without an error.
        if (n == 0) {
            // End of the data without the end-of-file mark: a truncated
            // stream or a read error.
            int code = Z_OK;
            gzerror(file, &code);
            if (code != Z_OK) {
                result.error = "Error reading file " + path;
                result.data.clear();
            }
            break;
        }
        // Tested before the append, so `data` stays within the limit and at most one buffer of
        // 32768 bytes is inflated beyond it.
        if (result.data.size() + static_cast<std::size_t>(n) > vtile::maxTileBytes) {
            // A tile inflating beyond what any tile holds (a zip bomb).
            result.error = "inflated data over the limit of " + std::to_string(vtile::maxTileBytes) + " bytes: " + path;
            result.data.clear();
            break;
        }
        result.data.append(buffer.data(), static_cast<std::size_t>(n));
    }
    gzclose(file);
    return result;
}

} // namespace

// Writes a temporary file beside the target and renames it over the target, so a reader sees the
// old file or the whole new one. The folder must exist already. On failure the temporary file is
// removed and the target stays as it was.
bool writeFileAtomically(const std::string& path, const std::string& data) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            // An interrupted write is tried again from the same position; other errors end the
            // loop.
            ok = errno == EINTR;
        } else {
            // write() may take only part of the data, so the next pass goes on after the bytes it
            // took.
            written += static_cast<std::size_t>(n);
        }
    }
    // Closing can report a write error that came late, so its result is checked before the rename
    // makes the file visible.
    if (::close(fd) != 0) {
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
    }
    return ok;
}

} // namespace storage

using Reason = Response::Error::Reason;

// Builds the path of one tile file, or returns an empty string when the cache folder is unusable.
// Only the options are read from `resource`; the position is passed separately so that the search
// for parent tiles can use it too. With the folder "/data/t" and the extension ".pbf", zoom 5, x
// 3, y 7 gives "/data/t/maps/5/3/7.pbf". The resource must have its cache options set.
std::string DefaultFileSource::Impl::tileFilePath(const Resource& resource, int32_t x, int32_t y, int z) {
    const TileCacheOptions& options = *resource.tileCacheOptions;
    if (options.cachePath.empty() || storage::hasParentSegment(options.cachePath)) {
        return {};
    }
    // The extension may come from a server: anything unusual gives the
    // default one.
    const std::string& extension =
        storage::isSafeExtension(options.tileExtension) ? options.tileExtension : std::string(".pbf");

    std::string path = options.cachePath;
    if (path.back() != '/') {
        path += '/';
    }
    path += "maps/";
    path += std::to_string(static_cast<unsigned>(static_cast<uint8_t>(z)));
    path += '/';
    path += std::to_string(x);
    path += '/';
    path += std::to_string(y);
    path += extension;

    // The tile must stay inside the source's folder.
    const auto folder = std::filesystem::path(options.cachePath + "/").lexically_normal().string();
    const auto normal = std::filesystem::path(path).lexically_normal().string();
    if (normal.compare(0, folder.size(), folder) != 0) {
        return {};
    }
    return path;
}

// Answers a tile according to the cache mode. FileOnly uses files alone and may point to a parent
// tile, Hybrid goes online when the file is missing, and other modes go online without looking at
// the folder.
void DefaultFileSource::Impl::requestFromFileLevelCache(AsyncRequest* handle, Resource resource, Answer answer) {
    const TileCacheOptions& options = *resource.tileCacheOptions;
    const uint8_t mode = options.mode;

    // Captures by reference, so it may only be called before this function returns. The inner
    // handler runs with the download's answer and therefore captures just `this`; it stores the
    // decoded answer.
    auto fallback = [&] {
        fetchTileOnline(handle, resource, answer, [this](const Resource& copy, const Response&, const Response& decoded) {
            writeTileFile(copy, decoded);
        });
    };

    if (mode != TileCacheOptions::FileOnly && mode != TileCacheOptions::Hybrid) {
        fallback();
        return;
    }
    if (!resource.tileData) {
        answer(storage::errorResponse(Reason::Other, "Tile request without tile data"));
        return;
    }
    const Resource::TileData& tile = *resource.tileData;
    // A signed zoom lets the search for parents count down past 0 and stop.
    const int z = tile.z;
    const std::string path = tileFilePath(resource, tile.x, tile.y, z);
    if (path.empty()) {
        answer(storage::errorResponse(Reason::Other, "Invalid tile cache path"));
        return;
    }

    struct stat info {};
    const int rc = ::stat(path.c_str(), &info);
    // Only a missing file leads to the fallback or the parents. Other stat failures go on to the
    // read below, which reports them as errors.
    if (rc != 0 && errno == ENOENT) {
        if (mode == TileCacheOptions::Hybrid) {
            fallback();
            return;
        }
        // Tries the nearest parent first: for zoom 5 and a minimum zoom of 2 it looks at zooms 4,
        // 3 and 2. The answer is a redirect to the parent, not its data.
        for (int parentZ = z - 1; parentZ >= options.minZoom && parentZ >= 0; --parentZ) {
            const uint32_t px = storage::ancestorIndex(tile.x, z - parentZ);
            const uint32_t py = storage::ancestorIndex(tile.y, z - parentZ);
            const std::string parent =
                tileFilePath(resource, static_cast<int32_t>(px), static_cast<int32_t>(py), parentZ);
            if (!parent.empty() && storage::fileExists(parent)) {
                answer(storage::redirectTo(parentZ, px, py, tile.scheme));
                return;
            }
        }
        answer(storage::missingInFileOnlyMode());
        return;
    }
    // Caught here because a folder in the tile's place holds no tile data to read.
    if (rc == 0 && S_ISDIR(info.st_mode)) {
        answer(storage::errorResponse(Reason::NotFound));
        return;
    }

    storage::FileRead read = storage::readGzipOrPlainFile(path);
    if (!read.error.empty()) {
        answer(storage::errorResponse(Reason::Other, std::move(read.error)));
        return;
    }
    Response response;
    response.data = std::make_shared<const std::string>(std::move(read.data));
    // Marks the answer as read from a local store, which the local hand-off depends on.
    response.local = true;
    answer(std::move(response));
}

// Stores a downloaded tile for later requests. Errors, unchanged answers and answers without data
// leave an existing file alone.
void DefaultFileSource::Impl::writeTileFile(const Resource& resource, const Response& response) {
    if (response.error || response.notModified || !response.data || !resource.tileData) {
        return;
    }
    try {
        const Resource::TileData& tile = *resource.tileData;
        const std::string path = tileFilePath(resource, tile.x, tile.y, tile.z);
        const std::size_t slash = path.rfind('/');
        // The folder part is cut off at the last slash, so an empty path has to be turned away
        // first.
        if (path.empty() || slash == std::string::npos) {
            return;
        }
        std::error_code ec;
        std::filesystem::create_directories(path.substr(0, slash), ec);
        // An error is ignored when the folder is there after all, since only its existence matters
        // for the write.
        if (ec && !std::filesystem::is_directory(path.substr(0, slash))) {
            return;
        }
        storage::writeFileAtomically(path, *response.data);
    } catch (...) {
        // A failed write leaves the answer as it is.
    }
}

} // namespace navgl
