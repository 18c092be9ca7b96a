#pragma once

// The network side of the default file source, and what the default file
// source needs of its offline database. Both live on the default file
// source's thread.
//
// For each request the online file source keeps one long-lived request that
// decides when the resource is fetched: at once for a first load, again with
// back-off after a failure, and again when the answer expires. It rewrites
// "mapsvc://" URLs, optionally passes URLs through a resource transform,
// keeps at most 20 transfers running and queues the rest in arrival order,
// sends the validators of earlier answers, corrects expiry times for clock
// skew, and parks requests while the network is offline.

#include "engine/base/export.hpp"
#include "engine/storage/file_source.hpp"
#include "engine/storage/request_clock.hpp"
#include "engine/util/actor_ref.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace navgl {

class ResourceTransform;

// The map-service API base URL that the network side starts with, until the
// application's settings give another.
QOV_EXPORT extern const char* const defaultMapServiceAPIBaseURL;
// The address of chart tiles on the chart tile server, until the settings
// give another (see util::normalizeChartTileURL).
QOV_EXPORT extern const char* const defaultChartTileURLTemplate;

class QOV_EXPORT OnlineFileSourceBase : public FileSource {
public:
    ~OnlineFileSourceBase() override;

    // request() may throw (for example for a "mapsvc://" source without an
    // access token); the caller answers the request with the error.

    virtual void setAPIBaseURL(const std::string&) = 0;
    virtual void setAccessToken(const std::string&) = 0;
    virtual void setChartTileURLTemplate(const std::string&) {}
    virtual void setResourceTransform(std::optional<ActorRef<ResourceTransform>>&&) = 0;
    virtual void setOnlineStatus(bool) = 0;
};

class QOV_EXPORT OnlineFileSource final : public OnlineFileSourceBase {
public:
    explicit OnlineFileSource(std::shared_ptr<RequestClock> clock = RequestClock::system());
    // Every request must have been destroyed before.
    ~OnlineFileSource() override;

    // The callback runs once per completed attempt, on this thread, never
    // inside this call. Destroying the handle stops all further attempts.
    std::unique_ptr<AsyncRequest> request(const Resource&, Callback) override;

    void setAPIBaseURL(const std::string&) override;
    void setAccessToken(const std::string&) override;
    void setChartTileURLTemplate(const std::string&) override;
    // Requests made afterwards are transformed; earlier ones are not.
    void setResourceTransform(std::optional<ActorRef<ResourceTransform>>&&) override;
    // While false every attempt fails at once with a Connection error.
    void setOnlineStatus(bool) override;

    // Running transfers, and the URLs of the queued requests in the order
    // they will start.
    std::size_t activeRequestCount() const;
    std::vector<std::string> queuedRequestURLs() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl;
    std::string accessToken;
    std::string apiBaseURL;
    std::string chartTileURLTemplate;
};

// The offline database as the routing sees it.
class QOV_EXPORT OfflineResourceCache {
public:
    virtual ~OfflineResourceCache();
    virtual std::optional<Response> get(const Resource&) = 0;
    // (inserted, stored size).
    virtual std::pair<bool, uint64_t> put(const Resource&, const Response&) = 0;
};

} // namespace navgl
