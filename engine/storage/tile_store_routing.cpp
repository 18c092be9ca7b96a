// Chart tiles from the SQLite tile stores.

#include "engine/storage/default_file_source_impl.hpp"
#include "engine/storage/storage_errors.hpp"
#include "engine/util/compression.hpp"

namespace navgl {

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

Response redirectTo(int z, uint32_t x, uint32_t y, Resource::TileScheme scheme) {
    Response response;
    response.tileRedirect = TileRedirect{ { static_cast<uint8_t>(z), x, northRow(y, z, scheme) }, TileRedirect::Plain };
    return response;
}

} // namespace storage

using Reason = Response::Error::Reason;

void DefaultFileSource::Impl::requestFromTileStore(AsyncRequest* handle, Resource resource, Answer answer) {
    const TileCacheOptions& options = *resource.tileCacheOptions;
    QovMbtilesDb* store = nullptr;
    std::string failure;
    if (options.mode != TileCacheOptions::NetworkOnly) {
        store = findOrOpenTileStore(options.sqliteCache->path, options.sqliteCache->name, false, &failure);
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
    } catch (...) {
        if (failure) {
            *failure = storage::exceptionText(std::current_exception());
        }
        return nullptr;
    }
}

void DefaultFileSource::Impl::requestFromQovMbTiles(AsyncRequest* handle, Resource resource, Answer answer,
                                                    QovMbtilesDb* store, const std::string& storeFailure) {
    const TileCacheOptions& options = *resource.tileCacheOptions;
    const uint8_t mode = options.mode;

    auto fallback = [&] {
        // The store is looked up again when an answer arrives: it may have
        // been closed (deleted) meanwhile.
        Callback onAnswer = [this, copy = resource, path = options.sqliteCache->path,
                             table = options.sqliteCache->name, answer](Response response) {
            const TileCacheOptions& o = *copy.tileCacheOptions;
            try {
                if (o.mode != TileCacheOptions::NetworkOnly && !response.tileRedirect) {
                    putTileInStore(copy, response, findOpenTileStore(path, table));
                }
                if (o.ek) {
                    response.xorWithKey(*o.ek);
                }
            } catch (...) {
                response = storage::errorResponse(Reason::Other, storage::exceptionText(std::current_exception()));
            }
            answer(std::move(response));
        };
        goOnline(handle, resource, std::move(onAnswer), answer);
    };

    if (mode != TileCacheOptions::FileOnly && mode != TileCacheOptions::Hybrid) {
        fallback();
        return;
    }
    if (!store) {
        answer(storage::errorResponse(Reason::Other, storeFailure.empty() ? "Cannot open tile store" : storeFailure));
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
        answer(storage::errorResponse(Reason::Other, storage::exceptionText(std::current_exception())));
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
                *data = compressed ? util::gzipDecompress(stored) : std::move(stored);
            }
            response.data = std::move(data);
            if (options.ek) {
                response.xorWithKey(*options.ek);
            }
        } catch (...) {
            response = storage::errorResponse(Reason::Other, storage::exceptionText(std::current_exception()));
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
            answer(storage::errorResponse(Reason::Other, storage::exceptionText(std::current_exception())));
            return;
        }
        if (has) {
            answer(storage::redirectTo(parentZ, px, py, tile.scheme));
            return;
        }
    }
    answer(storage::errorResponse(Reason::NotFoundInFileOnlyMode));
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
