/*
 * Answers resource requests from the assets folder, local files, tile caches, the offline database
 * or the network, doing the work on one actor thread. The front object posts messages to its Impl,
 * which picks the source, files the running task under the request's address and sends answers
 * back through the request's own actor. Cancelling a request posts a message that erases its task.
 * The base URL and the access token are also kept in the front behind mutexes, so that reading
 * them needs no trip to the thread. Database failures are logged, and a network request goes on
 * without the stored copy.
 */
#include "engine/storage/default_file_source.hpp"

#include "engine/storage/asset_file_source.hpp"
#include "engine/storage/default_file_source_impl.hpp"
#include "engine/storage/storage_errors.hpp"
#include "engine/util/chrono.hpp"
#include "engine/util/log.hpp"
#include "engine/util/thread.hpp"

namespace navgl {

namespace {

const char kAssetPrefix[] = "asset://";

// Compares the first 8 characters, case-sensitively; a shorter or empty URL does not match.
bool isAssetURL(const std::string& url) {
    return url.compare(0, sizeof(kAssetPrefix) - 1, kAssetPrefix) == 0;
}

// A stored answer that need not be revalidated is usable even past its expiry. One that must be is
// usable only before `expires`, and not at all when it has none: with an expiry a minute ago, the
// first kind still serves and the second does not.
bool isUsable(const Response& stored) {
    return !stored.mustRevalidate || (stored.expires && util::now() < *stored.expires);
}

} // namespace

namespace storage {

Response errorResponse(Response::Error::Reason reason, std::string message) {
    Response response;
    response.error = std::make_unique<Response::Error>(reason, std::move(message));
    return response;
}

} // namespace storage

// ---- front -------------------------------------------------------------

DefaultFileSource::DefaultFileSource(const std::string& cachePath, const std::string& assetRoot,
                                     uint64_t maximumCacheSize, Providers providers)
    : DefaultFileSource(cachePath, std::make_unique<AssetFileSource>(assetRoot), maximumCacheSize,
                        std::move(providers)) {}

// Members are initialised in the order of their declaration, not of this list: `assetFileSource`
// has to be declared before `impl`, whose thread is built from it.
DefaultFileSource::DefaultFileSource(const std::string& cachePath, std::unique_ptr<FileSource> assetFileSource_,
                                     uint64_t maximumCacheSize, Providers providers)
    : assetFileSource(std::move(assetFileSource_)),
      impl(std::make_unique<util::Thread<Impl>>("DefaultFileSource", assetFileSource, cachePath,
                                                 maximumCacheSize, std::move(providers))),
      alive(std::make_shared<std::atomic<bool>>(true)),
      cachedBaseURL(defaultMapServiceAPIBaseURL) {}

// The flag goes down before the thread does, so that an answer arriving for a request that
// outlives this object is dropped and not passed to its callback.
DefaultFileSource::~DefaultFileSource() {
    alive->store(false);
    impl.reset();
}

std::unique_ptr<AsyncRequest> DefaultFileSource::request(const Resource& resource, Callback callback) {
    return requestWithLocalHandOff(resource, nullptr, std::move(callback));
}

std::unique_ptr<AsyncRequest> DefaultFileSource::requestWithLocalHandOff(const Resource& resource,
                                                                         LocalAnswerHandOff handOff,
                                                                         Callback callback) {
    // Holds the flag by shared pointer and not `this`, so it can still be read once the source is
    // gone. An empty callback is allowed; its answer is dropped.
    auto req = std::make_unique<FileSourceRequest>(
        [alive_ = alive, callback = std::move(callback)](Response response) {
            if (alive_->load() && callback) {
                callback(std::move(response));
            }
        });
    AsyncRequest* handle = req.get();
    auto actor = impl->actor();
    // The raw address goes to the actor as the key under which `request` files the task and
    // `cancel` erases it.
    req->onCancel([actor, handle] { actor.invoke(&Impl::cancel, handle); });
    actor.invoke(&Impl::request, handle, resource, req->actor(), std::move(handOff));
    return req;
}

// The actor gets the URL as a message while the copy changes at once, so the getter may return the
// new URL before the online source has it.
void DefaultFileSource::setAPIBaseURL(const std::string& url) {
    impl->actor().invoke(&Impl::setAPIBaseURL, url);
    std::lock_guard<std::mutex> lock(cachedBaseURLMutex);
    cachedBaseURL = url;
}

std::string DefaultFileSource::getAPIBaseURL() {
    std::lock_guard<std::mutex> lock(cachedBaseURLMutex);
    return cachedBaseURL;
}

void DefaultFileSource::setAccessToken(const std::string& token) {
    impl->actor().invoke(&Impl::setAccessToken, token);
    std::lock_guard<std::mutex> lock(cachedAccessTokenMutex);
    cachedAccessToken = token;
}

void DefaultFileSource::setChartTileURLTemplate(const std::string& urlTemplate) {
    impl->actor().invoke(&Impl::setChartTileURLTemplate, urlTemplate);
}

std::string DefaultFileSource::getAccessToken() {
    std::lock_guard<std::mutex> lock(cachedAccessTokenMutex);
    return cachedAccessToken;
}

void DefaultFileSource::setResourceTransform(std::optional<ActorRef<ResourceTransform>>&& transform) {
    impl->actor().invoke(&Impl::setResourceTransform, std::move(transform));
}

void DefaultFileSource::setOnlineStatus(bool status) {
    impl->actor().invoke(&Impl::setOnlineStatus, status);
}

void DefaultFileSource::put(const Resource& resource, const Response& response) {
    impl->actor().invoke(&Impl::put, resource, response);
}

void DefaultFileSource::pause() {
    impl->pause();
}

void DefaultFileSource::resume() {
    impl->resume();
}

void DefaultFileSource::deleteTilesInQovMbTilesCache(std::shared_ptr<TileStoreList> list, JobCallback callback) {
    impl->actor().invoke(&Impl::deleteTilesInQovMbTilesCache, std::move(list), std::move(callback));
}

void DefaultFileSource::deleteTilesInQovMbTilesCacheSync(std::shared_ptr<TileStoreList> list, bool& ok,
                                                         std::string& error) {
    // Starts as false, so a job that ends without calling the reply counts as a failure with an
    // empty text. On success the caller's `error` is left untouched.
    bool result = false;
    std::string text;
    JobCallback reply = [&](bool r, std::string t) {
        result = r;
        if (!r) {
            text = std::move(t);
        }
    };
    // Blocks until the actor has run the job, which is why the reply may refer to locals of this
    // frame. Calling this on the actor's own thread would make that thread wait for itself.
    impl->actor().ask(&Impl::deleteTilesInQovMbTilesCache, std::move(list), std::move(reply)).get();
    ok = result;
    if (!ok) {
        error = text;
    }
}

void DefaultFileSource::releaseTileStores(std::shared_ptr<TileStoreList> list, std::function<void()> whileClosed) {
    impl->actor().invoke(&Impl::releaseTileStores, std::move(list), std::move(whileClosed));
}

void DefaultFileSource::copyQovSqliteParts(std::shared_ptr<navglh::QovSqlitePartList> parts, JobCallback callback) {
    impl->actor().invoke(&Impl::copyQovSqliteParts, std::move(parts), std::move(callback));
}

// ---- actor -------------------------------------------------------------

DefaultFileSource::Impl::Impl(ActorRef<Impl> self, std::shared_ptr<FileSource> assetFileSource_,
                              const std::string& cachePath, uint64_t maximumCacheSize, Providers providers_)
    : assetFileSource(std::move(assetFileSource_)),
      localFileSource(std::make_unique<LocalFileSource>()),
      providers(std::move(providers_)) {
    // The provider may be unset or may return null; either way the default takes over, so the
    // setters below can use `onlineFileSource` without a check.
    if (providers.online) {
        onlineFileSource = providers.online();
    }
    if (!onlineFileSource) {
        onlineFileSource = std::make_unique<OnlineFileSource>();
    }
    // Posted as a message, so construction does not wait for the database to open. Until it has
    // run `offlineDatabase` is null, which is why its users test it first.
    self.invoke(&Impl::initializeOfflineDatabase, cachePath, maximumCacheSize);
}

DefaultFileSource::Impl::~Impl() = default;

void DefaultFileSource::Impl::initializeOfflineDatabase(std::string cachePath, uint64_t maximumCacheSize) {
    try {
        if (providers.offline) {
            offlineDatabase = providers.offline(cachePath, maximumCacheSize);
        } else {
            offlineDatabase = std::make_unique<OfflineDatabase>(cachePath, maximumCacheSize);
        }
    } catch (...) {
        // Requests then go on as if nothing were stored.
        Log::record(EventSeverity::Error, Event::Database,
                    "Cannot open the offline database: " + storage::exceptionText(std::current_exception()));
    }
}

void DefaultFileSource::Impl::setAPIBaseURL(const std::string& url) {
    onlineFileSource->setAPIBaseURL(url);
}

void DefaultFileSource::Impl::setChartTileURLTemplate(const std::string& urlTemplate) {
    onlineFileSource->setChartTileURLTemplate(urlTemplate);
}

void DefaultFileSource::Impl::setAccessToken(const std::string& token) {
    onlineFileSource->setAccessToken(token);
}

void DefaultFileSource::Impl::setResourceTransform(std::optional<ActorRef<ResourceTransform>>&& transform) {
    onlineFileSource->setResourceTransform(std::move(transform));
}

void DefaultFileSource::Impl::setOnlineStatus(bool status) {
    onlineFileSource->setOnlineStatus(status);
}

// Does nothing without a database. A failed write is only logged; the caller of the front's `put`
// is not told.
void DefaultFileSource::Impl::put(const Resource& resource, const Response& response) {
    if (!offlineDatabase) {
        return;
    }
    try {
        offlineDatabase->put(resource, response);
    } catch (...) {
        Log::record(EventSeverity::Error, Event::Database,
                    "Cannot store a resource: " + storage::exceptionText(std::current_exception()));
    }
}

// The first matching source takes the request: a tile cache, the assets, a local file, then the
// offline database and the network. The resource comes by value because the stored answer's
// validators are written into it before it goes online.
void DefaultFileSource::Impl::request(AsyncRequest* handle, Resource resource, ActorRef<FileSourceRequest> ref,
                                      FileSource::LocalAnswerHandOff handOff) {
    Answer answer = [ref, handOff = std::move(handOff)](Response response) {
        // The hand-off sees only local answers that carry data, not errors, empty or unmodified
        // answers, or redirects. It has to run before the response is moved into the message
        // below.
        if (handOff && response.local && response.data && !response.error && !response.noContent &&
            !response.notModified && !response.tileRedirect) {
            // The requester's copy follows whatever the hand-off does.
            try {
                handOff(response);
            } catch (...) {
                Log::record(EventSeverity::Error, Event::General,
                            "A local tile answer's hand-off failed: " + storage::exceptionText(std::current_exception()));
            }
        }
        ref.invoke(&FileSourceRequest::setResponse, std::move(response));
    };
    try {
        const bool asset = isAssetURL(resource.url);
        // Asset tiles skip the tile caches even when they carry cache options.
        if (resource.kind == Resource::Tile && resource.tileCacheOptions && !asset) {
            if (resource.tileCacheOptions->sqliteCache) {
                requestFromTileStore(handle, std::move(resource), std::move(answer));
            } else {
                requestFromFileLevelCache(handle, std::move(resource), std::move(answer));
            }
            return;
        }
        if (asset) {
            // `answer` is passed as a copy, so it stays callable in the handler at the end. The
            // task stays in the table until `cancel` erases it.
            tasks[handle] = assetFileSource->request(resource, answer);
            return;
        }
        if (LocalFileSource::acceptsURL(resource.url)) {
            tasks[handle] = localFileSource->request(resource, answer);
            return;
        }

        if (resource.hasLoadingMethod(Resource::Cache)) {
            std::optional<Response> stored;
            std::string databaseFailure;
            if (offlineDatabase) {
                // A failing database is passed over: the request goes on
                // as if nothing were stored.
                try {
                    stored = offlineDatabase->get(resource);
                } catch (...) {
                    databaseFailure = storage::exceptionText(std::current_exception());
                    Log::record(EventSeverity::Error, Event::Database,
                                "Cannot read the offline database: " + databaseFailure);
                }
            }
            // A cache-only request ends here in every case and never reaches the network. The
            // message tells a plain miss from a database that failed.
            if (resource.loadingMethod == Resource::CacheOnly) {
                if (!stored) {
                    Response response = storage::errorResponse(
                        Response::Error::Reason::NotFound,
                        databaseFailure.empty() ? "Not found in offline database"
                                                : "Offline database failed: " + databaseFailure);
                    response.noContent = true;
                    answer(std::move(response));
                } else {
                    // The error is added to the stored answer, whose data stays: an entry that
                    // must be revalidated and has expired arrives with both its old bytes and
                    // NotFound.
                    if (!isUsable(*stored)) {
                        stored->error = std::make_unique<Response::Error>(Response::Error::Reason::NotFound,
                                                                          "Cached resource is unusable");
                    }
                    answer(std::move(*stored));
                }
                return;
            }
            // The network request below carries these validators and the old data, whether or not
            // the entry is usable. A usable entry is also answered at once, so the requester can
            // get two answers: the stored one, then the one from the network.
            if (stored) {
                resource.priorModified = stored->modified;
                resource.priorExpires = stored->expires;
                resource.priorEtag = stored->etag;
                resource.priorData = stored->data;
                if (isUsable(*stored)) {
                    answer(*stored);
                }
            }
        }

        if (resource.hasLoadingMethod(Resource::Network)) {
            // The copy is made after the prior fields are filled in, so the database is given them
            // too. Storing comes before answering because the answer moves the response away, and
            // a failed store still lets the answer through.
            Callback online = [this, copy = resource, answer](Response response) {
                if (offlineDatabase) {
                    try {
                        offlineDatabase->put(copy, response);
                    } catch (...) {
                        Log::record(EventSeverity::Error, Event::Database,
                                    "Cannot store a resource: " +
                                        storage::exceptionText(std::current_exception()));
                    }
                }
                answer(std::move(response));
            };
            goOnline(handle, resource, std::move(online), answer);
        }
    } catch (...) {
        answer(storage::errorResponse(Response::Error::Reason::Other,
                                      storage::exceptionText(std::current_exception())));
    }
}

// `callback` receives what the online source answers; `answer` is used only when starting the
// request throws. The right side of the assignment is evaluated first, so a throw adds no entry to
// `tasks`.
void DefaultFileSource::Impl::goOnline(AsyncRequest* handle, const Resource& resource, Callback callback,
                                       const Answer& answer) {
    try {
        tasks[handle] = onlineFileSource->request(resource, std::move(callback));
    } catch (...) {
        answer(storage::errorResponse(Response::Error::Reason::Other,
                                      storage::exceptionText(std::current_exception())));
    }
}

// The resource must have `tileCacheOptions`, since the callback dereferences them without a check.
// `keep` does the storing, so each kind of tile cache can bring its own.
void DefaultFileSource::Impl::fetchTileOnline(AsyncRequest* handle, const Resource& resource, const Answer& answer,
                                              KeepTile keep) {
    Callback onAnswer = [copy = resource, answer, keep = std::move(keep)](Response response) {
        const TileCacheOptions& o = *copy.tileCacheOptions;
        try {
            // Copied before the key is applied, so that `keep` gets the answer as it came beside
            // the one the requester will see.
            const Response asSent = response;
            if (o.ek) {
                response.xorWithKey(*o.ek);
            }
            // Network-only tiles and redirects go to the requester without being kept. Unlike the
            // database store in `request`, an exception from `keep` replaces the tile with an
            // error.
            if (o.mode != TileCacheOptions::NetworkOnly && !response.tileRedirect &&
                storage::admitTileAnswer(copy, response)) {
                keep(copy, asSent, response);
            }
        } catch (...) {
            response = storage::errorResponse(Response::Error::Reason::Other,
                                              storage::exceptionText(std::current_exception()));
        }
        answer(std::move(response));
    };
    goOnline(handle, resource, std::move(onAnswer), answer);
}

// Erasing the entry destroys the task's request handle. A handle with no entry is ignored, as when
// the request was answered without starting a task.
void DefaultFileSource::Impl::cancel(AsyncRequest* handle) {
    tasks.erase(handle);
}

} // namespace navgl
