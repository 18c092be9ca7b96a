// Chart tiles from the SQLite tile stores.

#include "engine/storage/default_file_source_impl.hpp"
#include "engine/storage/storage_errors.hpp"
#include "engine/util/compression.hpp"
#include "engine/util/vector_tile_reader.hpp"

#include <sqlite3.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

namespace navgl {

using Reason = Response::Error::Reason;

namespace storage {

// Ancestor (zoom, column, row) of a tile `shift` zoom levels up; rows are
// shifted as they stand (a TMS row shifts to the TMS row of its ancestor).
uint32_t ancestorIndex(int32_t v, int shift) {
    return shift >= 32 ? 0u : static_cast<uint32_t>(v) >> shift;
}

// The row of a tile at zoom z counted from the north.
uint32_t northRow(uint32_t row, int z, Resource::TileScheme scheme) {
    if (scheme != Resource::TileScheme::TMS) {
        return row;
    }
    const uint32_t dim = z < 32 ? (uint32_t(1) << z) : 0u;
    return dim - 1u - row;
}

// Why the bytes are not a tile of the source's kind, or nothing when they
// are: a vector tile the reader takes whole, or an image the codec decodes.
std::optional<std::string> tileProblem(const std::string& bytes, bool vector) {
    if (vector) {
        try {
            vtile::checkTile(bytes);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::nullopt;
    }
    QByteArray raw = QByteArray::fromRawData(bytes.data(), int(bytes.size()));
    QBuffer buffer(&raw);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // A tile image is a few hundred pixels a side; a header that claims far
    // more would only make the decoder ask for the memory.
    constexpr int maxSide = 4096;
    if (!size.isValid() || size.width() > maxSide || size.height() > maxSide) {
        return std::string("not an image of at most 4096 x 4096 pixels the codec reads");
    }
    if (reader.read().isNull()) {
        return "not an image the codec reads: " + reader.errorString().toStdString();
    }
    return std::nullopt;
}

bool expectsVectorTiles(const TileCacheOptions& options) {
    if (options.sqliteCache) {
        return options.sqliteCache->compressed;
    }
    return options.tileExtension == ".pbf" || options.tileExtension == ".mvt";
}

// SQLite's own code and text for a failure of a tile store.
std::string sqliteFailureText(const io::sqlite::error& e) {
    return std::string("SQLite error ") + std::to_string(e.code) + ": " + sqlite3_errstr(e.code);
}

bool admitTileAnswer(const Resource& resource, Response& response) {
    if (response.error || response.notModified || !response.data || !resource.tileCacheOptions) {
        return false;
    }
    if (auto problem = tileProblem(*response.data, expectsVectorTiles(*resource.tileCacheOptions))) {
        // The tile's owner logs the error once.
        response = errorResponse(Reason::Other, "Tile answer refused for " + resource.url + ": " + *problem);
        return false;
    }
    return true;
}

Response redirectTo(int z, uint32_t x, uint32_t y, Resource::TileScheme scheme) {
    Response response;
    response.tileRedirect = TileRedirect{ { static_cast<uint8_t>(z), x, northRow(y, z, scheme) }, TileRedirect::Plain };
    response.local = true;
    return response;
}

Response missingInFileOnlyMode() {
    Response response = errorResponse(Reason::NotFoundInFileOnlyMode);
    response.local = true;
    return response;
}

} // namespace storage

void DefaultFileSource::Impl::requestFromTileStore(AsyncRequest* handle, Resource resource, Answer answer) {
    const TileCacheOptions& options = *resource.tileCacheOptions;
    QovMbtilesDb* store = nullptr;
    std::string failure;
    if (options.mode != TileCacheOptions::NetworkOnly) {
        const std::string& path = options.sqliteCache->path;
        store = findOrOpenTileStore(path, options.sqliteCache->name, false, &failure);
        // A store that will not open fails every tile of the map alike: the
        // first tile's error names the store and why, and the tiles after it
        // are missing until the store opens or fails otherwise.
        const auto key = std::make_pair(path, options.sqliteCache->name);
        if (store) {
            storeFailures.erase(key);
        } else {
            failure = "Tile store " + path + " cannot be opened: " + failure;
            auto known = storeFailures.find(key);
            if (known != storeFailures.end() && known->second == failure) {
                failure.clear();
            } else {
                storeFailures[key] = failure;
            }
        }
    }
    requestFromQovMbTiles(handle, std::move(resource), std::move(answer), store, failure);
}

QovMbtilesDb* DefaultFileSource::Impl::findOpenTileStore(const std::string& path, const std::string& tableName) {
    for (const auto& store : stores) {
        if (store->matches(path, tableName)) {
            return store.get();
        }
    }
    return nullptr;
}

QovMbtilesDb* DefaultFileSource::Impl::findOrOpenTileStore(const std::string& path, const std::string& tableName,
                                                           bool readOnly, std::string* failure) {
    if (QovMbtilesDb* open = findOpenTileStore(path, tableName)) {
        return open;
    }
    try {
        auto store = makeQovMbtiles(path, tableName, readOnly);
        stores.push_back(std::move(store));
        return stores.back().get();
    } catch (const io::sqlite::error& e) {
        if (failure) {
            *failure = storage::sqliteFailureText(e);
        }
        return nullptr;
    } catch (...) {
        if (failure) {
            *failure = storage::exceptionText(std::current_exception());
        }
        return nullptr;
    }
}

Response DefaultFileSource::Impl::tileStoreReadError(const TileCacheOptions& options, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const io::sqlite::error& e) {
        // The store's failure, not the tile's (a damaged page, a file cut
        // short while open): said once, naming the store; the tiles that
        // fail the same way after it are missing.
        const auto key = std::make_pair(options.sqliteCache->path, options.sqliteCache->name);
        std::string text = "Tile store " + key.first + " cannot be read: " + storage::sqliteFailureText(e);
        std::string& told = storeReadFailures[key];
        if (told == text) {
            return storage::errorResponse(Reason::NotFoundInFileOnlyMode);
        }
        told = text;
        return storage::errorResponse(Reason::Other, std::move(text));
    } catch (...) {
        // The tile's own (it does not inflate, say).
        return storage::errorResponse(Reason::Other, storage::exceptionText(std::current_exception()));
    }
}

void DefaultFileSource::Impl::requestFromQovMbTiles(AsyncRequest* handle, Resource resource, Answer answer,
                                                    QovMbtilesDb* store, const std::string& storeFailure) {
    const TileCacheOptions& options = *resource.tileCacheOptions;
    const uint8_t mode = options.mode;

    auto fallback = [&] {
        // The store is looked up again when an answer arrives: it may have
        // been closed (deleted) meanwhile. It keeps tiles as they came.
        fetchTileOnline(handle, resource, answer,
                        [this, path = options.sqliteCache->path, table = options.sqliteCache->name](
                            const Resource& copy, const Response& asSent, const Response&) {
                            putTileInStore(copy, asSent, findOpenTileStore(path, table));
                        });
    };

    if (mode != TileCacheOptions::FileOnly && mode != TileCacheOptions::Hybrid) {
        fallback();
        return;
    }
    if (!store) {
        // No text: an earlier tile's error told why the store will not open.
        answer(storeFailure.empty() ? storage::errorResponse(Reason::NotFoundInFileOnlyMode)
                                    : storage::errorResponse(Reason::Other, storeFailure));
        return;
    }
    if (!resource.tileData) {
        answer(storage::errorResponse(Reason::Other, "Tile request without tile data"));
        return;
    }
    const Resource::TileData& tile = *resource.tileData;
    const int z = tile.z;

    bool present = false;
    try {
        present = store->hasTile(z, tile.x, tile.y);
    } catch (...) {
        answer(tileStoreReadError(options, std::current_exception()));
        return;
    }

    if (present) {
        Response response;
        try {
            auto data = std::make_shared<std::string>();
            const bool compressed = options.sqliteCache->compressed;
            const bool keyed = options.ek && !options.ek->empty();
            if (!compressed && !keyed) {
                store->getTile(z, tile.x, tile.y, *data);
            } else {
                std::string stored;
                store->getTile(z, tile.x, tile.y, stored);
                // A stored tile of no bytes (an empty or NULL value) has nothing
                // to inflate: it is an empty tile.
                *data = compressed && !stored.empty() ? util::gzipDecompress(stored, vtile::maxTileBytes)
                                                      : std::move(stored);
            }
            response.data = std::move(data);
            response.local = true;
            if (options.ek) {
                response.xorWithKey(*options.ek);
            }
        } catch (...) {
            response = tileStoreReadError(options, std::current_exception());
        }
        answer(std::move(response));
        return;
    }

    if (mode == TileCacheOptions::Hybrid) {
        fallback();
        return;
    }

    // file_only: the nearest stored ancestor down to the minimum zoom.
    for (int parentZ = z - 1; parentZ >= options.minZoom && parentZ >= 0; --parentZ) {
        const uint32_t px = storage::ancestorIndex(tile.x, z - parentZ);
        const uint32_t py = storage::ancestorIndex(tile.y, z - parentZ);
        bool has = false;
        try {
            has = store->hasTile(parentZ, static_cast<int32_t>(px), static_cast<int32_t>(py));
        } catch (...) {
            answer(tileStoreReadError(options, std::current_exception()));
            return;
        }
        if (has) {
            answer(storage::redirectTo(parentZ, px, py, tile.scheme));
            return;
        }
    }
    answer(storage::missingInFileOnlyMode());
}

void DefaultFileSource::Impl::putTileInStore(const Resource& resource, const Response& response, QovMbtilesDb* store) {
    if (!store || response.error || response.notModified || !response.data || !resource.tileData) {
        return;
    }
    try {
        const Resource::TileData& tile = *resource.tileData;
        const auto& cache = resource.tileCacheOptions->sqliteCache;
        if (cache && cache->compressed) {
            const std::string bytes = util::gzipCompress(*response.data);
            store->putTile(tile.z, tile.x, tile.y, bytes);
        } else {
            store->putTile(tile.z, tile.x, tile.y, *response.data);
        }
    } catch (...) {
        // A failed write-back leaves the answer as it is.
    }
}

} // namespace navgl
