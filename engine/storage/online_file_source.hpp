#pragma once

// What the default file source needs of its network side and of its
// offline database. Both live on the default file source's thread; they
// are made there through the factories of DefaultFileSource::Providers.

#include "engine/base/export.hpp"
#include "engine/storage/file_source.hpp"
#include "engine/util/actor_ref.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace navgl {

class ResourceTransform;

// The map-service API base URL that the network side starts with, until the
// application's settings give another.
QOV_EXPORT extern const char* const defaultMapServiceAPIBaseURL;

class QOV_EXPORT OnlineFileSourceBase : public FileSource {
public:
    ~OnlineFileSourceBase() override;

    // request() may throw (for example for a "mapsvc://" source without an
    // access token); the caller answers the request with the error.

    virtual void setAPIBaseURL(const std::string&) = 0;
    virtual void setAccessToken(const std::string&) = 0;
    virtual void setResourceTransform(std::optional<ActorRef<ResourceTransform>>&&) = 0;
    virtual void setOnlineStatus(bool) = 0;
};

// Answers every request once with a Connection error: the network side used
// until an HTTP-backed one is given.
class QOV_EXPORT UnavailableOnlineFileSource final : public OnlineFileSourceBase {
public:
    std::unique_ptr<AsyncRequest> request(const Resource&, Callback) override;
    void setAPIBaseURL(const std::string&) override {}
    void setAccessToken(const std::string&) override {}
    void setResourceTransform(std::optional<ActorRef<ResourceTransform>>&&) override {}
    void setOnlineStatus(bool) override {}
};

// The offline database as the routing sees it.
class QOV_EXPORT OfflineResourceCache {
public:
    virtual ~OfflineResourceCache();
    virtual std::optional<Response> get(const Resource&) = 0;
    virtual void put(const Resource&, const Response&) = 0;
};

} // namespace navgl
