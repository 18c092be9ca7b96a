/*
 * Downloads resources through Qt's network classes, sharing one transfer among requests with the
 * same URL and conditional header. A request joins or starts its transfer when it is constructed
 * and leaves it when destroyed unanswered. The reply's signals then drive the transfer: the
 * announced length, arriving bytes and pace can cut it, and its finish answers the waiters one by
 * one. Each waiter turns the same reply into its own response, and accepts a tile redirect only to
 * the tile itself or an ancestor. Unanswered requests must be destroyed before the source, as they
 * reach it through a bare pointer.
 */
#include "engine/storage/http_file_source.hpp"

#include "engine/storage/response_limits.hpp"
#include "engine/storage/transfer_pace.hpp"
#include "engine/storage/url.hpp"
#include "engine/util/http_header.hpp"
#include "engine/util/log.hpp"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <vector>

namespace navgl {

namespace http {

namespace {

// Cuts at every `sep`; a separator at the very end adds no empty piece.
std::vector<std::string> split(const std::string& text, char sep) {
    // An empty text gives no pieces, while a doubled separator gives an empty one: "1//3" becomes
    // "1", "" and "3".
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(sep, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::optional<RawTileRedirect> parseTriple(const std::string& text, int32_t flags) {
    const auto pieces = split(text, '/');
    // Since a separator at the end adds nothing, "5/3/7/" passes as three pieces too.
    if (pieces.size() != 3) {
        return std::nullopt;
    }
    int32_t numbers[3];
    for (int i = 0; i < 3; ++i) {
        const auto n = util::parseLeadingInt32(pieces[i]);
        if (!n) {
            std::fprintf(stderr, "Could not parse X-TILE-REDIRECT:%s\n", text.c_str());
            return std::nullopt;
        }
        numbers[i] = *n;
    }
    return RawTileRedirect{ numbers[0], numbers[1], numbers[2], flags };
}

} // namespace

// Reads three forms: "3/4/3" is a plain redirect, "notfound:3/4/3" adds the Missing flag, and
// "notfound:3/4/3:1" adds Mark as well. A bare "notfound" names no tile and gives nothing. Whether
// the tile fits the request is left to acceptRedirect().
std::optional<RawTileRedirect> parseTileRedirect(const std::string& value) {
    if (value.empty()) {
        return std::nullopt;
    }
    if (value.compare(0, 8, "notfound") != 0) {
        return parseTriple(value, TileRedirect::Plain);
    }
    const auto pieces = split(value, ':');
    if (pieces.size() < 2) {
        return std::nullopt;
    }
    int32_t flags = TileRedirect::Missing;
    if (pieces.size() >= 3) {
        const auto n = util::parseLeadingInt32(pieces[2]);
        // A third piece that is 0 or not a number does not discard the redirect; it only leaves
        // Mark unset.
        if (n && *n != 0) {
            flags = TileRedirect::Missing | TileRedirect::Mark;
        }
    }
    return parseTriple(pieces[1], flags);
}

// Accepts a redirect only when it names the requested tile or one of its ancestors. For the tile
// 5/19/12 a redirect to zoom 3 has a shift of 2, and 19 >> 2 = 4 and 12 >> 2 = 3, so only 3/4/3
// passes.
std::optional<TileRedirect> acceptRedirect(const RawTileRedirect& raw, const Resource& resource) {
    if (resource.kind != Resource::Tile || !resource.tileData) {
        return std::nullopt;
    }
    const auto& tile = *resource.tileData;
    const int64_t zr = tile.z;
    // These bounds keep the shifts below valid and the narrowing casts at the end free of loss.
    if (zr < 0 || zr > 30 || tile.x < 0 || tile.y < 0) {
        return std::nullopt;
    }
    const int64_t side = int64_t(1) << zr;
    if (tile.x >= side || tile.y >= side) {
        return std::nullopt;
    }
    // The redirect's row is compared as counted from the top, so a TMS row is flipped first: at
    // zoom 5, y 12 becomes 31 - 12 = 19.
    const int64_t yr = tile.scheme == Resource::TileScheme::TMS ? side - 1 - tile.y : tile.y;
    if (raw.z < 0 || raw.z > zr || raw.x < 0 || raw.y < 0) {
        return std::nullopt;
    }
    const int shift = int(zr - raw.z);
    if (raw.x != (int64_t(tile.x) >> shift) || raw.y != (yr >> shift)) {
        return std::nullopt;
    }
    TileRedirect redirect;
    redirect.target = { uint8_t(raw.z), uint32_t(raw.x), uint32_t(raw.y) };
    redirect.flags = raw.flags;
    return redirect;
}

// The string is built at the first call and lives until the program ends, so the reference stays
// valid.
const std::string& userAgent() {
    static const std::string agent = QStringLiteral("NavGL/%1 (Qt %2)")
                                         .arg(QStringLiteral("b32773b1"), QStringLiteral("5.12.5"))
                                         .toLatin1()
                                         .toStdString();
    return agent;
}

} // namespace http

namespace {

// The conditional header a request sends; requests share a transfer only
// when they send the same one.
std::string validatorOf(const Resource& resource) {
    // The ETag goes before the date, in the same order as in networkRequest(). The letter in front
    // keeps an ETag that looks like a number apart from a time.
    if (resource.priorEtag) {
        return "E" + *resource.priorEtag;
    }
    if (resource.priorModified) {
        return "M" + std::to_string(resource.priorModified->time_since_epoch().count());
    }
    return {};
}

// Names a transfer that requests can share. The validator belongs to it because a 304 only makes
// sense to a requester that holds the copy the header described.
struct TransferKey {
    QUrl url;
    std::string validator;
    bool operator<(const TransferKey& o) const {
        if (url != o.url) {
            return url < o.url;
        }
        return validator < o.validator;
    }
};

} // namespace

class HTTPRequest;

// Holds the running transfers and handles their signals. It is a QObject so that the connections
// have it as their context and end with it, which keeps the handlers from running on a destroyed
// object.
class HTTPFileSource::Impl : public QObject {
public:
    explicit Impl(std::shared_ptr<RequestClock> clock_) : clock(std::move(clock_)) {
        // This setting holds for the whole process, not just for this source.
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    }

    void request(HTTPRequest* req);
    void cancel(HTTPRequest* req);
    std::size_t transferCount() const { return pending.size(); }
    Timestamp now() const { return clock->now(); }
    // Used for the pace, which must not jump when the wall clock is set.
    int64_t monotonicMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock->monotonic()).count();
    }

private:
    // The state of one download. Its address in the map stays valid while other transfers come and
    // go, but not after its own entry is erased.
    struct Transfer {
        QNetworkReply* reply = nullptr;
        // Not owned; each request takes itself out when destroyed, or is taken out just before it
        // is answered.
        std::list<HTTPRequest*> waiters;
        QByteArray body;        // read as it arrives
        uint64_t limit = 0;     // bytes; 0 for none
        bool overLimit = false; // cut at the limit
        TransferPace pace{ 0, 0 };
        std::string tooSlow; // why it was cut for its pace; empty while it keeps it
    };

    // Takes what has arrived; cuts the transfer once it passes its limit.
    void onReadyRead(const TransferKey& key, QNetworkReply* reply);
    // Cuts the transfer when the announced length is over its limit.
    void onMetaData(const TransferKey& key, QNetworkReply* reply);
    void cutOverLimit(Transfer& transfer);
    // Nothing more is read; the reply's finish answers every waiter.
    static void cut(Transfer& transfer);
    void onReplyFinished(const TransferKey& key, QNetworkReply* reply);

    std::shared_ptr<RequestClock> clock;
    // An entry lasts from the first request for its key until the transfer has answered its
    // waiters or the last of them has cancelled.
    std::map<TransferKey, Transfer> pending;
    // Made at the first request: Qt's network manager starts its bearer
    // plugins, a thread and a system-bus connection, which a file source
    // answering from local stores never needs, and which would otherwise
    // hold up the thread that waits for this source to be made.
    std::unique_ptr<QNetworkAccessManager> manager;
};

// The handle given to the caller, and one waiter of a transfer. It keeps its own copy of the
// resource, from which the key, the request headers and the meaning of the answer are derived.
class HTTPRequest final : public AsyncRequest {
public:
    HTTPRequest(HTTPFileSource::Impl* context_, const Resource& resource_, FileSource::Callback callback_)
        : context(context_), resource(resource_), callback(std::move(callback_)) {
        // Runs once the members are set, because the source reads the key, the kind and the
        // headers back from this object.
        context->request(this);
    }

    ~HTTPRequest() override {
        // An answered request is no longer in a waiter list, so there is nothing to cancel.
        if (!handled) {
            context->cancel(this);
        }
    }

    // Must give the same key for the whole life of the request, since cancel() finds the transfer
    // by it.
    TransferKey key() const { return { requestUrl(), validatorOf(resource) }; }

    // The URL is taken as it stands, already percent-encoded.
    QUrl requestUrl() const {
        return QUrl::fromEncoded(QByteArray::fromStdString(resource.url), QUrl::TolerantMode);
    }

    QNetworkRequest networkRequest() const {
        QNetworkRequest req(requestUrl());
        req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        req.setRawHeader("User-Agent", QByteArray::fromStdString(http::userAgent()));
        // Sends one conditional header at most. The choice must match validatorOf(), or requests
        // with different headers would share a transfer.
        if (resource.priorEtag) {
            req.setRawHeader("If-None-Match", QByteArray::fromStdString(*resource.priorEtag));
        } else if (resource.priorModified) {
            req.setRawHeader("If-Modified-Since", QByteArray::fromStdString(util::rfc1123(*resource.priorModified)));
        }
        return req;
    }

    void handleNetworkReply(QNetworkReply* reply, const QByteArray& body);
    // The transfer was cut (at its size limit, or for its pace): an error
    // for this resource.
    void handleCut(Response::Error::Reason reason, const std::string& message);

    Resource::Kind kind() const { return resource.kind; }

private:
    HTTPFileSource::Impl* context;
    Resource resource;
    FileSource::Callback callback;
    // Set before the callback runs, so that a callback destroying this request does not lead to
    // cancel().
    bool handled = false;
};

// Adds the request to the transfer for its key and starts the download only for the first waiter.
// Later ones share the running transfer, along with the size limit chosen for the first one's
// kind.
void HTTPFileSource::Impl::request(HTTPRequest* req) {
    const TransferKey key = req->key();
    Transfer& transfer = pending[key];
    transfer.waiters.push_back(req);
    if (transfer.waiters.size() > 1) {
        return;
    }
    // Read once for each transfer, so a later change of the limits does not affect a running one.
    const ResponseLimitsPtr limits = responseLimits();
    transfer.limit = limits->forKind(req->kind());
    transfer.pace = TransferPace(std::max(limits->stallMs, 0), limits->minBytesPerSecond);
    QNetworkRequest networkRequest = req->networkRequest();
    // A negative stall time is raised to 0, which Qt takes as no timeout.
    networkRequest.setTransferTimeout(std::max(limits->stallMs, 0));
    if (!manager) manager = std::make_unique<QNetworkAccessManager>();
    QNetworkReply* reply = manager->get(networkRequest);
    // Stored before the signals are connected, because the handlers ignore a reply that is not the
    // one in the record.
    transfer.reply = reply;
    // Small steps, so that no more than the limit and one step is ever held,
    // also when Qt inflates a compressed body.
    reply->setReadBufferSize(64 * 1024);
    // The handlers capture the key and the reply, not the record, which may be gone when a signal
    // arrives. The same key may also belong to a newer transfer by then, and comparing the reply
    // pointers tells the two apart.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this, key, reply] { onMetaData(key, reply); });
    QObject::connect(reply, &QNetworkReply::readyRead, this, [this, key, reply] { onReadyRead(key, reply); });
    QObject::connect(reply, &QNetworkReply::finished, this, [this, key, reply] { onReplyFinished(key, reply); });
}

void HTTPFileSource::Impl::cut(Transfer& transfer) {
    // abort() ends the reply (finished follows, perhaps at once, which may
    // end the transfer record as well).
    transfer.reply->abort();
}

// The flag goes first: aborting may run onReplyFinished() at once, which picks the error from it.
// The record may be gone when this returns, so callers must not use it afterwards.
void HTTPFileSource::Impl::cutOverLimit(Transfer& transfer) {
    transfer.overLimit = true;
    cut(transfer);
}

// Stops a transfer before its body is read when the server already announces too much: with a
// limit of 1000 bytes, 1001 is cut and 1000 goes on. A missing or unreadable length decides
// nothing.
void HTTPFileSource::Impl::onMetaData(const TransferKey& key, QNetworkReply* reply) {
    auto it = pending.find(key);
    if (it == pending.end() || it->second.reply != reply || it->second.overLimit || it->second.limit == 0) {
        return;
    }
    // The announced length is that of the body as sent; an inflated body is
    // checked as it arrives.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    bool ok = false;
    const qulonglong announced = reply->rawHeader("Content-Length").trimmed().toULongLong(&ok);
    if (ok && (encoding.isEmpty() || encoding == "identity") && announced > it->second.limit) {
        cutOverLimit(it->second);
    }
}

void HTTPFileSource::Impl::onReadyRead(const TransferKey& key, QNetworkReply* reply) {
    auto it = pending.find(key);
    // A cut transfer takes no more data, even if the reply still signals some.
    if (it == pending.end() || it->second.reply != reply || it->second.overLimit || !it->second.tooSlow.empty()) {
        return;
    }
    Transfer& transfer = it->second;
    const uint64_t limit = transfer.limit;
    const qint64 available = reply->bytesAvailable();
    // Checked before reading, so the excess is not copied into the body first. Qt's count is
    // raised to 0 if negative, as the cast would turn it into a huge number.
    if (limit != 0 && uint64_t(transfer.body.size()) + uint64_t(std::max<qint64>(available, 0)) > limit) {
        // Keeps the count of what was read, not the bytes.
        const qint64 room = qint64(limit) - transfer.body.size();
        transfer.body.append(reply->read(room + 1));
        cutOverLimit(transfer);
        return;
    }
    transfer.body.append(reply->readAll());
    // Judged by the total received so far, after the new bytes have been added.
    if (transfer.pace.tooSlow(monotonicMs(), uint64_t(transfer.body.size()))) {
        // Kept before the cut for the same reason as the limit flag: the finish may follow at once
        // and needs the message.
        transfer.tooSlow = transfer.pace.message();
        cut(transfer);
    }
}

// Takes a request out of its transfer. The download goes on while others wait for it and is
// aborted when the last one leaves.
void HTTPFileSource::Impl::cancel(HTTPRequest* req) {
    auto it = pending.find(req->key());
    if (it == pending.end()) {
        return;
    }
    auto& waiters = it->second.waiters;
    auto w = std::find(waiters.begin(), waiters.end(), req);
    if (w != waiters.end()) {
        waiters.erase(w);
    }
    if (waiters.empty()) {
        QNetworkReply* reply = it->second.reply;
        // Erased before the abort, so that the finished signal finds no record and only disposes
        // of the reply. The pointer is copied first because it goes with the record.
        pending.erase(it);
        if (reply) {
            reply->abort();
        }
    }
}

// Ends a transfer by giving its body, or the reason it was cut, to each waiter, and then drops the
// record.
void HTTPFileSource::Impl::onReplyFinished(const TransferKey& key, QNetworkReply* reply) {
    auto it = pending.find(key);
    // A cancelled transfer ends here, as its record is gone or its key now belongs to another
    // reply.
    if (it == pending.end() || it->second.reply != reply) {
        reply->deleteLater();
        return;
    }
    // Copied, like the body below, because a callback may erase the record while waiters are being
    // answered.
    const std::string tooSlow = it->second.tooSlow;
    if (!it->second.overLimit && tooSlow.empty()) {
        it->second.body.append(reply->readAll());
    }
    const QByteArray body = std::move(it->second.body);
    std::string overLimit;
    if (it->second.overLimit) {
        // The error goes to each requester, whose owner logs it once.
        overLimit = "The answer is over the limit of " + std::to_string(it->second.limit) +
                    " bytes (cut after " + std::to_string(body.size()) + " bytes)";
    }
    // A callback may add or cancel requests: take each waiter out first.
    while (true) {
        // Looked up again on each pass because the callback may have changed the map. A new
        // request with this key joins the waiters if some are left and gets this answer too. If
        // none are left, it starts a new transfer in the same record, and the changed reply
        // pointer ends the loop.
        it = pending.find(key);
        if (it == pending.end() || it->second.reply != reply || it->second.waiters.empty()) {
            break;
        }
        HTTPRequest* waiter = it->second.waiters.front();
        it->second.waiters.pop_front();
        // One failing callback must not keep the other waiters from their answer.
        try {
            if (!overLimit.empty()) {
                waiter->handleCut(Response::Error::Reason::Other, overLimit);
            } else if (!tooSlow.empty()) {
                // Retried later like a stalled transfer.
                waiter->handleCut(Response::Error::Reason::Connection, tooSlow);
            } else {
                waiter->handleNetworkReply(reply, body);
            }
        } catch (...) {
            Log::record(EventSeverity::Error, Event::HttpRequest, "HTTP reply callback failed");
        }
    }
    it = pending.find(key);
    // The record is left alone when a callback has already started a new transfer in it.
    if (it != pending.end() && it->second.reply == reply) {
        pending.erase(it);
    }
    // Deleted later because this code runs inside one of the reply's own signals.
    reply->deleteLater();
}

void HTTPRequest::handleCut(Response::Error::Reason reason, const std::string& message) {
    handled = true;
    // Copied because the callback may destroy this request, and its stored callback with it, while
    // running.
    auto cb = callback;
    Response response;
    response.error = std::make_unique<Response::Error>(reason, message);
    if (cb) {
        cb(std::move(response));
    }
}

// Turns the finished reply into this request's response. It runs once for each waiter on the same
// reply, so it only looks at the reply and leaves reading the body to the caller.
void HTTPRequest::handleNetworkReply(QNetworkReply* reply, const QByteArray& body) {
    handled = true;
    auto cb = callback;
    Response response;

    const int error = int(reply->error());
    // Qt keeps 1 to 99 for failures of the connection itself, such as a refused connection (1). A
    // 404 is reported as 203 and goes on to the status code below.
    if (error >= 1 && error <= 99) {
        // A transfer still wanted is only cancelled here by its stall timer.
        const std::string message = reply->error() == QNetworkReply::OperationCanceledError
                                        ? "No byte moved for " + std::to_string(reply->request().transferTimeout()) +
                                              " ms"
                                        : reply->errorString().toStdString();
        response.error = std::make_unique<Response::Error>(Response::Error::Reason::Connection, message);
        if (cb) {
            cb(std::move(response));
        }
        return;
    }

    // One moment for the whole answer, so that the expiry and the retry time are counted from the
    // same point.
    const Timestamp now = context->now();
    std::optional<std::string> retryAfter;
    std::optional<std::string> rateLimitReset;
    for (const auto& pair : reply->rawHeaderPairs()) {
        // Header names do not depend on case, so they are compared in lower case.
        const std::string name = pair.first.toLower().toStdString();
        const std::string value = pair.second.toStdString();
        if (name == "last-modified") {
            response.modified = util::parseTimestamp(value.c_str());
        } else if (name == "etag") {
            response.etag = value;
        } else if (name == "cache-control") {
            const auto cc = CacheControl::parse(value);
            response.expires = cc.toTimePoint(now);
            response.mustRevalidate = cc.mustRevalidate;
        } else if (name == "expires") {
            response.expires = util::parseTimestamp(value.c_str());
        } else if (name == "retry-after") {
            // Only kept here; the two retry headers matter solely for status 429 below.
            retryAfter = value;
        } else if (name == "x-rate-limit-reset") {
            rateLimitReset = value;
        } else if (name == "x-tile-redirect") {
            if (auto raw = http::parseTileRedirect(value)) {
                // A header that cannot be parsed is skipped, while one naming an unrelated tile is
                // also logged. In both cases the rest of the answer is still used.
                if (auto redirect = http::acceptRedirect(*raw, resource)) {
                    response.tileRedirect = redirect;
                } else {
                    Log::record(EventSeverity::Warning, Event::HttpRequest,
                                "Ignoring X-TILE-REDIRECT that does not name an ancestor of " + resource.url + ": " +
                                    value);
                }
            }
        }
    }

    // Without a status attribute this is 0, which ends in the last branch as an error with the
    // reason Other.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    using Reason = Response::Error::Reason;
    if (status == 200) {
        // An empty body still gives data, an empty string, which differs from the 204 case without
        // data.
        response.data = std::make_shared<const std::string>(body.toStdString());
    } else if (status == 204) {
        // With an accepted redirect the answer is the redirect, so it is not also marked as empty.
        if (!response.tileRedirect) {
            response.noContent = true;
        }
    } else if (status == 304) {
        // No data is set: the requester keeps its copy, and the headers read above can give it a
        // new expiry.
        response.notModified = true;
    } else if (status == 404) {
        // A missing tile carries the reason Other and not NotFound, so code handling tiles from
        // this source cannot tell a 404 by the reason.
        if (resource.kind == Resource::Tile) {
            response.error = std::make_unique<Response::Error>(Reason::Other, "HTTP 404 turned into Other");
        } else {
            response.error = std::make_unique<Response::Error>(Reason::NotFound, "HTTP status code 404");
        }
    } else if (status == 429) {
        response.error = std::make_unique<Response::Error>(Reason::RateLimit, "HTTP status code 429",
                                                           parseRetryHeaders(retryAfter, rateLimitReset, now));
    } else if (status >= 500 && status < 600) {
        response.error = std::make_unique<Response::Error>(Reason::Server, "HTTP status code " + std::to_string(status));
    } else {
        response.error = std::make_unique<Response::Error>(Reason::Other, "HTTP status code " + std::to_string(status));
    }
    // Comes last, since the callback may destroy this request and no member may be used after it.
    if (cb) {
        cb(std::move(response));
    }
}

// A null clock is replaced by the system clock, so the implementation can use its clock without a
// check.
HTTPFileSource::HTTPFileSource(std::shared_ptr<RequestClock> clock)
    : impl(std::make_unique<Impl>(clock ? std::move(clock) : RequestClock::system())) {}

// Defined here, where Impl is a complete type, as the owning pointer needs that to delete it.
HTTPFileSource::~HTTPFileSource() = default;

// Constructing the handle already joins or starts the transfer, so dropping the returned pointer
// cancels the request at once.
std::unique_ptr<AsyncRequest> HTTPFileSource::request(const Resource& resource, Callback callback) {
    return std::make_unique<HTTPRequest>(impl.get(), resource, std::move(callback));
}

// Counts downloads, not requests: three waiting requests with the same key count as one.
std::size_t HTTPFileSource::transferCount() const {
    return impl->transferCount();
}

} // namespace navgl
