/*
 * Fetches online resources and fetches them again, after a failure or on expiry, for as long as
 * their handles live. A new request registers with the shared Impl, passes through the resource
 * transform if one is set, and then schedules itself on its own timer. When the timer fires, Impl
 * starts the transfer or, with no slot free, queues the request. The answer returns through
 * completed(), which merges it with what earlier answers left, sets the timer for the next attempt
 * and then calls the requester. While a request is queued or active, schedule() does nothing, so
 * one request has at most one attempt under way.
 */
#include "engine/storage/online_file_source.hpp"

#include "engine/storage/http_file_source.hpp"
#include "engine/storage/map_service.hpp"
#include "engine/storage/resource_transform.hpp"
#include "engine/util/async_task.hpp"
#include "engine/util/http_timing.hpp"
#include "engine/util/mailbox.hpp"
#include "engine/util/network_status.hpp"
#include "engine/util/scheduler.hpp"

#include <algorithm>
#include <limits>
#include <list>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace navgl {

// A const at namespace scope is private to its source file by default; the extern declarations in
// the included header make these two visible to the rest of the program.
const char* const defaultMapServiceAPIBaseURL = "https://api.mapsvc.invalid";
const char* const defaultChartTileURLTemplate = "https://tiles.seabrim.invalid/charts{path}";

OnlineFileSourceBase::~OnlineFileSourceBase() = default;
OfflineResourceCache::~OfflineResourceCache() = default;

namespace {

// The longest wait an event-loop timer holds: a signed 32-bit count of
// milliseconds.
constexpr Duration longestTimerDelay = std::chrono::milliseconds(std::numeric_limits<int32_t>::max());

} // namespace

class OnlineFileRequest final : public AsyncRequest {
public:
    using Reason = Response::Error::Reason;

    OnlineFileRequest(OnlineFileSource::Impl& impl, Resource resource, FileSource::Callback callback);
    ~OnlineFileRequest() override;

    void schedule();
    void schedule(std::optional<Timestamp> expires);
    void completed(Response response);
    void setTransformedUrl(const std::string& url);
    void networkIsReachableAgain();

    ActorRef<OnlineFileRequest> actor();

    OnlineFileSource::Impl& impl;
    Resource resource;
    std::unique_ptr<AsyncRequest> request;
    std::unique_ptr<RequestClock::Timer> timer;
    FileSource::Callback callback;
    std::shared_ptr<Mailbox> mailbox;
    uint32_t expiredRequests = 0;
    uint32_t failedRequests = 0;
    Reason failedRequestReason = Reason::Success;
    std::optional<Timestamp> retryAfter;
};

class OnlineFileSource::Impl {
public:
    explicit Impl(std::shared_ptr<RequestClock> clock_)
        : clock(std::move(clock_)), httpFileSource(clock), reachability([this] { networkIsReachableAgain(); }) {
        NetworkStatus::Subscribe(&reachability);
    }

    ~Impl() { NetworkStatus::Unsubscribe(&reachability); }

    void add(OnlineFileRequest* req) {
        allRequests.insert(req);
        if (resourceTransform) {
            auto ref = req->actor();
            // The URL is moved out, so the request has no usable one until setTransformedUrl puts
            // the answer back. That call also does the first scheduling; until then no timer runs.
            resourceTransform->invoke(&ResourceTransform::transform, req->resource.kind, std::move(req->resource.url),
                                      ResourceTransform::FinishedCallback([ref](const std::string& url) {
                                          ref.invoke(&OnlineFileRequest::setTransformedUrl, url);
                                      }));
        } else {
            req->schedule();
        }
    }

    void remove(OnlineFileRequest* req) {
        allRequests.erase(req);
        // An active request frees a slot, which goes straight to the head of the queue. During
        // completed() the request is already out of activeRequests, so destroying it from its
        // callback starts nothing here; onResponse refills the slot afterwards.
        if (activeRequests.erase(req)) {
            activatePendingRequest();
            return;
        }
        auto it = pendingIndex.find(req);
        if (it != pendingIndex.end()) {
            pendingQueue.erase(it->second);
            pendingIndex.erase(it);
        }
    }

    bool isQueuedOrActive(OnlineFileRequest* req) const {
        return pendingIndex.count(req) != 0 || activeRequests.count(req) != 0;
    }

    void activateOrQueueRequest(OnlineFileRequest* req) {
        // A second start would overwrite req->request while its transfer is still running.
        if (isQueuedOrActive(req)) {
            return;
        }
        if (activeRequests.size() < HTTPFileSource::maximumConcurrentRequests()) {
            activateRequest(req);
        } else {
            pendingIndex[req] = pendingQueue.insert(pendingQueue.end(), req);
        }
    }

    void activateRequest(OnlineFileRequest* req) {
        activeRequests.insert(req);
        auto onResponse = [this, req](Response response) {
            // Must come before completed(): schedule() returns early for an active request, and
            // the next attempt would never be set up.
            activeRequests.erase(req);
            // The transfer's handle goes first; its callback is running and
            // touches nothing of it afterwards.
            auto transfer = std::move(req->request);
            transfer.reset();
            req->completed(std::move(response));
            // Uses Impl alone, since the callback inside completed() may have destroyed req.
            activatePendingRequest();
        };
        // A switched-off source fails the attempt through the same path as a real answer, so
        // failure counts, rescheduling and the queue behave alike in both cases.
        if (online) {
            req->request = httpFileSource.request(req->resource, std::move(onResponse));
        } else {
            Response response;
            response.error = std::make_unique<Response::Error>(Response::Error::Reason::Connection,
                                                               "Online connectivity is disabled.");
            onResponse(std::move(response));
        }
    }

    void activatePendingRequest() {
        if (pendingQueue.empty()) {
            return;
        }
        OnlineFileRequest* next = pendingQueue.front();
        pendingQueue.pop_front();
        // The index entry has to go before the request starts. With the source switched off it
        // completes inside activateRequest, and a stale entry would make schedule() take it for
        // queued.
        pendingIndex.erase(next);
        activateRequest(next);
    }

    void networkIsReachableAgain() {
        // Works on a copy and looks each pointer up again before use, so requests added or
        // destroyed during the loop neither upset the iteration nor leave a dangling pointer.
        const std::vector<OnlineFileRequest*> requests(allRequests.begin(), allRequests.end());
        for (auto* req : requests) {
            if (allRequests.count(req)) {
                req->networkIsReachableAgain();
            }
        }
    }

    // Declared before httpFileSource, which is built from this member after the constructor's
    // argument has been moved into it. Members are initialised in the order they are declared.
    std::shared_ptr<RequestClock> clock;
    std::optional<ActorRef<ResourceTransform>> resourceTransform;
    std::unordered_set<OnlineFileRequest*> allRequests;
    std::list<OnlineFileRequest*> pendingQueue;
    // Each queued request's place in pendingQueue, so that a destroyed one can leave the middle of
    // the queue without a search. List iterators stay valid while other entries come and go. The
    // two containers must change together.
    std::unordered_map<OnlineFileRequest*, std::list<OnlineFileRequest*>::iterator> pendingIndex;
    std::unordered_set<OnlineFileRequest*> activeRequests;
    bool online = true;
    HTTPFileSource httpFileSource;
    util::AsyncTask reachability;
};

OnlineFileRequest::OnlineFileRequest(OnlineFileSource::Impl& impl_, Resource resource_, FileSource::Callback callback_)
    : impl(impl_), resource(std::move(resource_)), timer(impl.clock->makeTimer()), callback(std::move(callback_)) {
    // Comes last because add() may schedule at once, which needs the timer.
    impl.add(this);
}

OnlineFileRequest::~OnlineFileRequest() {
    impl.remove(this);
    // A transform's answer may still be on its way; closing the mailbox keeps it from reaching a
    // destroyed request.
    if (mailbox) {
        mailbox->close();
    }
}

ActorRef<OnlineFileRequest> OnlineFileRequest::actor() {
    // Made on first use, as a request that is not transformed needs no mailbox. It is bound to the
    // scheduler of the calling thread, where setTransformedUrl then runs.
    if (!mailbox) {
        Scheduler* scheduler = Scheduler::GetCurrent();
        if (!scheduler) {
            throw std::logic_error("a transformed online request needs a thread with a run loop");
        }
        mailbox = std::make_shared<Mailbox>(*scheduler);
    }
    return ActorRef<OnlineFileRequest>(*this, mailbox);
}

void OnlineFileRequest::setTransformedUrl(const std::string& url) {
    resource.url = url;
    schedule();
}

void OnlineFileRequest::schedule() {
    // A request that brings a cached copy with an expiry time waits for that time; without one it
    // counts as expiring now.
    schedule(resource.priorExpires ? resource.priorExpires : std::optional<Timestamp>(impl.clock->now()));
}

void OnlineFileRequest::schedule(std::optional<Timestamp> expires) {
    if (impl.isQueuedOrActive(this)) {
        return;
    }
    const Timestamp now = impl.clock->now();
    const Duration retry =
        util::errorRetryTimeout(static_cast<uint8_t>(failedRequestReason), failedRequests, retryAfter, now);
    const Duration expiry = util::expirationTimeout(expires, expiredRequests, now);
    // Whichever is due first wins: with a retry due in 4 s and an expiry in 60 s, the timer gets 4
    // s.
    Duration delay = std::min(retry, expiry);
    if (delay == Duration::max()) {
        return; // never: stays idle until scheduled again
    }
    // networkIsReachableAgain wakes requests whose last failure was a Connection one, so being
    // offline is recorded as such. The idle test above comes first; otherwise a request with
    // nothing left to fetch would be marked too and fetched on reconnection.
    if (NetworkStatus::Get() == NetworkStatus::Status::Offline) {
        // Parked until the network is reachable again.
        failedRequestReason = Reason::Connection;
        failedRequests = 1;
        timer->stop();
        return;
    }
    // A time already past fires at once; a wait beyond what a timer holds is
    // cut to the longest it holds (about 24.8 days).
    delay = std::max(Duration::zero(), std::min(delay, longestTimerDelay));
    timer->start(delay, [this] { impl.activateOrQueueRequest(this); });
}

void OnlineFileRequest::completed(Response response) {
    // "Not modified" answers a request that named the copy it holds; to one
    // that named none it leaves nothing to show, and would leave the
    // requester waiting for data that never comes.
    if (response.notModified && !resource.priorData && !resource.priorEtag && !resource.priorModified) {
        response.notModified = false;
        response.error = std::make_unique<Response::Error>(Reason::Other,
                                                           "HTTP status code 304 to a request that held no copy");
    }
    // An answer may leave out its validators. The last known ones are then kept for the next
    // attempt and also shown to the requester; the etag below is treated the same way.
    if (response.modified) {
        resource.priorModified = response.modified;
    } else {
        response.modified = resource.priorModified;
    }

    // The first "not modified" answer hands over the stored copy as if it had been fetched. The
    // copy is then given up, so later ones reach the requester as notModified.
    if (response.notModified && resource.priorData) {
        response.data = std::move(resource.priorData);
        resource.priorData.reset();
        response.notModified = false;
    }

    bool expired = false;
    if (response.expires) {
        const Timestamp now = impl.clock->now();
        const std::optional<Timestamp> prior = resource.priorExpires;
        const Timestamp e = *response.expires;
        // Keeps the time exactly as the server gave it, even when response.expires is corrected
        // below, so that the next comparison is again between two server times.
        resource.priorExpires = e;
        if (e > now) {
            expired = false;
        } else if (!prior || e <= *prior) {
            // The expiry has not moved forward since the last answer, so the resource counts as
            // stale rather than the clocks as differing.
            expired = true;
        } else {
            // The expiry moved forward yet lies in the past, which points to clocks that disagree,
            // so the server's step is applied to local time. With a prior of 12:00, a new expiry
            // of 12:05 and a local time of 13:00, the result is 13:05. A step of 10 s is raised to
            // 30 s.
            response.expires = util::saturatingAdd(now, std::max(Seconds((e - *prior).count()), Seconds(30)));
        }
    }
    // Counts expired answers in a row; a fresh one, or one without an expiry time, starts again
    // from zero.
    expiredRequests = expired ? expiredRequests + 1 : 0;

    if (response.etag) {
        resource.priorEtag = response.etag;
    } else {
        response.etag = resource.priorEtag;
    }

    if (response.error) {
        ++failedRequests;
        failedRequestReason = response.error->reason;
        retryAfter = response.error->retryAfter;
    } else {
        failedRequests = 0;
        failedRequestReason = Reason::Success;
    }

    // Set up before the callback runs, as this object may be gone afterwards; destroying it then
    // takes the timer along.
    schedule(response.expires);

    // The callback may destroy this request.
    auto cb = callback;
    if (cb) {
        cb(response);
    }
}

void OnlineFileRequest::networkIsReachableAgain() {
    // Other failures keep their back-off, since a returning network says nothing about them.
    if (failedRequestReason == Reason::Connection) {
        schedule(impl.clock->now());
    }
}

OnlineFileSource::OnlineFileSource(std::shared_ptr<RequestClock> clock)
    : impl(std::make_unique<Impl>(clock ? std::move(clock) : RequestClock::system())),
      apiBaseURL(defaultMapServiceAPIBaseURL), chartTileURLTemplate(defaultChartTileURLTemplate) {}

// Defined where Impl is complete, as unique_ptr cannot delete an incomplete type.
OnlineFileSource::~OnlineFileSource() = default;

std::unique_ptr<AsyncRequest> OnlineFileSource::request(const Resource& resource, Callback callback) {
    // Works on a copy, which keeps the caller's validators and prior data. Kinds without a case,
    // such as images, keep their URL as given.
    Resource res = resource;
    switch (resource.kind) {
    case Resource::Style:
        res.url = util::normalizeStyleURL(apiBaseURL, resource.url, accessToken);
        break;
    case Resource::Source:
        res.url = util::normalizeSourceURL(apiBaseURL, resource.url, accessToken);
        break;
    case Resource::Tile:
        // Chart tiles have an address template of their own and are built without the access
        // token.
        res.url = util::isChartTileURL(resource.url)
                      ? util::normalizeChartTileURL(chartTileURLTemplate, resource.url)
                      : util::normalizeTileURL(apiBaseURL, resource.url, accessToken);
        break;
    case Resource::Glyphs:
        res.url = util::normalizeGlyphsURL(apiBaseURL, resource.url, accessToken);
        break;
    case Resource::SpriteImage:
    case Resource::SpriteJSON:
        res.url = util::normalizeSpriteURL(apiBaseURL, resource.url, accessToken);
        break;
    default:
        break;
    }
    return std::make_unique<OnlineFileRequest>(*impl, std::move(res), std::move(callback));
}

void OnlineFileSource::setAPIBaseURL(const std::string& url) {
    apiBaseURL = url;
}

void OnlineFileSource::setChartTileURLTemplate(const std::string& urlTemplate) {
    chartTileURLTemplate = urlTemplate;
}

void OnlineFileSource::setAccessToken(const std::string& token) {
    // Read when a request is made: existing requests keep the URL they were built with through all
    // their retries. The same holds for the base URL and the chart template.
    accessToken = token;
}

void OnlineFileSource::setResourceTransform(std::optional<ActorRef<ResourceTransform>>&& transform) {
    impl->resourceTransform = std::move(transform);
}

void OnlineFileSource::setOnlineStatus(bool status) {
    impl->online = status;
    // Retries connection failures now instead of after their back-off. Transfers already running
    // are left alone, as the flag is read when one starts.
    impl->networkIsReachableAgain();
}

std::size_t OnlineFileSource::activeRequestCount() const {
    return impl->activeRequests.size();
}

std::vector<std::string> OnlineFileSource::queuedRequestURLs() const {
    std::vector<std::string> urls;
    for (auto* req : impl->pendingQueue) {
        urls.push_back(req->resource.url);
    }
    return urls;
}

} // namespace navgl
