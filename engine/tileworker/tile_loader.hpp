#pragma once

// Gets a tile's bytes from the file source: first from the local caches
// (the tile stores answer here, by the tile's cache record), then, while the
// tile is required, from the network, unless a local tile store or folder
// gave the first answer (the network request would only read it again); and
// turns each answer into new data, new time stamps, an error with its
// reason, or a redirect or missing notice. Render thread only; destroying
// the loader cancels its request.

#include "engine/sources/tileset.hpp"
#include "engine/storage/file_source.hpp"
#include "engine/storage/resource.hpp"
#include "engine/storage/response.hpp"
#include "engine/tiles/render_parameters.hpp"
#include "engine/tiles/tile.hpp"
#include "engine/util/async_request.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace navgl {

// Whether tiles of type T take local answers straight to their worker.
template <class T, class = void>
struct HandsOffLocalAnswers : std::false_type {};
template <class T>
struct HandsOffLocalAnswers<T, std::void_t<decltype(std::declval<T&>().localAnswerHandOff(
                                   std::declval<std::shared_ptr<std::atomic<bool>>>()))>> : std::true_type {};

template <class T>
class TileLoader {
public:
    TileLoader(T& tile_, const OverscaledTileID& id, const TileParameters& parameters, const Tileset& tileset,
               const std::optional<TileCacheOptions>& cacheOptions)
        : tile(tile_),
          resource(Resource::tile(tileset.tiles.at(0), parameters.pixelRatio, int32_t(id.canonical.x),
                                  int32_t(id.canonical.y), int8_t(id.canonical.z),
                                  tileset.scheme == Tileset::Scheme::TMS ? Resource::TileScheme::TMS
                                                                         : Resource::TileScheme::XYZ,
                                  Resource::LoadingMethod::CacheOnly, cacheOptions)),
          fileSource(parameters.fileSource) {
        if (!fileSource) throw std::invalid_argument("A loading tile needs a file source");
        if (fileSource->supportsCacheOnlyRequests()) {
            loadFromCache();
        } else if (necessity == TileNecessity::Required) {
            loadFromNetwork();
        }
    }

    ~TileLoader() = default;
    TileLoader(const TileLoader&) = delete;
    TileLoader& operator=(const TileLoader&) = delete;

    void setNecessity(TileNecessity value) {
        if (value == necessity) return;
        necessity = value;
        if (necessity == TileNecessity::Required) {
            if (!request && !answeredLocally) loadFromNetwork();
        } else if (resource.loadingMethod == Resource::LoadingMethod::NetworkOnly && request) {
            request.reset();
        }
    }

private:
    void loadFromCache() {
        resource.loadingMethod = Resource::LoadingMethod::CacheOnly;
        auto answered = [this](Response response) {
            request.reset();
            tile.markTriedCache();
            if (response.error && response.error->reason == Response::Error::Reason::NotFound) {
                resource.priorModified = response.modified;
                resource.priorExpires = response.expires;
                resource.priorEtag = response.etag;
                resource.priorData = response.data;
            } else {
                loadedData(response, handedOff && handedOff->exchange(false));
            }
            answeredLocally = response.local;
            if (necessity == TileNecessity::Required && !answeredLocally) loadFromNetwork();
        };
        if constexpr (HandsOffLocalAnswers<T>::value) {
            handedOff = std::make_shared<std::atomic<bool>>(false);
            request = fileSource->requestWithLocalHandOff(resource, tile.localAnswerHandOff(handedOff),
                                                          std::move(answered));
        } else {
            request = fileSource->request(resource, std::move(answered));
        }
    }

    void loadFromNetwork() {
        resource.loadingMethod = Resource::LoadingMethod::NetworkOnly;
        request = fileSource->request(resource, [this](Response response) { loadedData(response); });
    }

    // `dataWithWorker`: the answer's bytes went to the tile's worker as they
    // were read.
    void loadedData(const Response& response, bool dataWithWorker = false) {
        if (response.tileRedirect) {
            const auto& redirect = *response.tileRedirect;
            tile.notifyRedirect(CanonicalTileID(redirect.target.z, redirect.target.x, redirect.target.y),
                                (redirect.flags & TileRedirect::Missing) != 0,
                                (redirect.flags & TileRedirect::Mark) != 0);
        } else if (response.error && response.error->reason != Response::Error::Reason::NotFound) {
            tile.setError(std::make_exception_ptr(std::runtime_error(response.error->message)),
                          int32_t(response.error->reason));
        } else if (response.notModified) {
            resource.priorExpires = response.expires;
            tile.setTimestamps(response.modified, response.expires);
        } else {
            resource.priorModified = response.modified;
            resource.priorExpires = response.expires;
            resource.priorEtag = response.etag;
            tile.setTimestamps(response.modified, response.expires);
            if constexpr (HandsOffLocalAnswers<T>::value) {
                if (dataWithWorker) {
                    tile.handedOffDataTaken();
                    return;
                }
            }
            tile.setData(response.noContent ? nullptr : response.data);
        }
    }

    T& tile;
    TileNecessity necessity = TileNecessity::Optional;
    // The cache answer was read from a local tile store or folder.
    bool answeredLocally = false;
    // Set on the file source's thread when it handed the cache answer's
    // bytes to the tile's worker.
    std::shared_ptr<std::atomic<bool>> handedOff;
    Resource resource;
    FileSource* fileSource;
    std::unique_ptr<AsyncRequest> request;
};

} // namespace navgl
