/*
 * Answers HTTP/1.1 requests on a loopback port from a thread of its own. Each connection gathers
 * its bytes in a buffer; serve() cuts one request off it, replyFor() logs the request and picks
 * the reply, and answer() writes that whole, cut short, streamed or dripped. Sockets and timers
 * stay on the server thread, while the test thread reaches the routes, handler, log and counters
 * under one mutex. The constructor waits until the server has tried to listen, and the destructor
 * deletes the sockets on their own thread before stopping it.
 */
#include "tests/support/http_test_server.hpp"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <mutex>

namespace qovtest {

using Reply = HttpTestServer::Reply;
using Request = HttpTestServer::Request;

Reply Reply::ok(std::string body) {
    Reply r;
    r.body = std::move(body);
    return r;
}

Reply Reply::withStatus(int status, std::string body) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

Reply Reply::dropped() {
    Reply r;
    r.drop = true;
    return r;
}

Reply& Reply::header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

Reply& Reply::delay(int ms) {
    delayMs = ms;
    return *this;
}

// The announced Content-Length stays that of the full body: a 10-byte body truncated to 4 says 10,
// sends 4 and closes the connection.
Reply& Reply::truncated(std::size_t bytes) {
    truncate = bytes;
    return *this;
}

// Sends `bytes` bytes every `everyMs` milliseconds. With `head` the status line and headers drip
// too, otherwise they go out at once. Zero bytes leaves dripping off.
Reply& Reply::dripped(std::size_t bytes, int everyMs, bool head) {
    dripBytes = bytes;
    dripMs = everyMs;
    dripHead = head;
    return *this;
}

// The body is made up while it is sent, so a huge size costs no memory. Without an announced
// length, closing the connection marks its end.
Reply Reply::streamed(std::size_t bytes, bool announceLength) {
    Reply r;
    r.streamBytes = bytes;
    r.streamLength = announceLength;
    return r;
}

// serve() stores header names in lower case, so ask in lower case. A missing header and an empty
// one look the same here.
std::string Request::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

namespace {

std::string lower(std::string s) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 127 can be.
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

const char* reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 304: return "Not Modified";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// With replies 503 and 200 queued, three requests get 503, 200 and 200, as replyFor() pops only
// while more than one is left.
struct Route {
    std::deque<Reply> replies; // the last one repeats
};

} // namespace

class HttpTestServer::Impl {
public:
    // Shared with the test thread, under `mutex`.
    mutable std::mutex mutex;
    std::map<std::string, Route> routes;
    std::string folder;
    Handler handler;
    std::vector<Request> log;
    std::map<std::string, std::size_t> bodySent; // by path
    std::size_t open = 0;                        // requests neither answered nor given up

    // Owned by the server thread; `anchor` is set before it starts, `port`
    // is read by the test thread.
    QThread thread;
    // Lives on the server thread and is the parent of the server, which in turn is the parent of
    // its sockets, so deleting it takes all of them down.
    QObject* anchor = nullptr;
    QTcpServer* server = nullptr;
    // Atomic because port() reads it without the mutex.
    std::atomic<uint16_t> port{0};

    // Tries the handler, then the routes, then a file in the folder, and ends with 404. The
    // request is logged and counted as open before any of these, so a handler already sees it in
    // the log.
    Reply replyFor(const Request& req) {
        Handler h;
        {
            std::lock_guard<std::mutex> lock(mutex);
            log.push_back(req);
            ++open;
            // The handler is copied and then called with the lock released, so it may call
            // setReply() or requests() on this server without a deadlock.
            h = handler;
        }
        if (h) {
            // An empty result passes the request on to the routes.
            if (auto r = h(req)) return *r;
        }
        std::lock_guard<std::mutex> lock(mutex);
        // The full target goes first, so a route for "/a?b=1" wins over one for "/a", which
        // otherwise answers every query on that path.
        for (const std::string& key : { req.target, req.path }) {
            auto it = routes.find(key);
            if (it != routes.end() && !it->second.replies.empty()) {
                Reply r = it->second.replies.front();
                if (it->second.replies.size() > 1) it->second.replies.pop_front();
                return r;
            }
        }
        // A path with ".." in it is not looked up in the folder and gets the 404.
        if (!folder.empty() && req.path.find("..") == std::string::npos) {
            QFile file(QString::fromStdString(folder + req.path));
            if (file.open(QIODevice::ReadOnly)) {
                return Reply::ok(file.readAll().toStdString());
            }
        }
        return Reply::withStatus(404, "not found");
    }

    void accept() {
        // One newConnection signal can stand for several waiting connections, so the queue is
        // emptied.
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            // Both are shared by the callbacks of this connection: a request may arrive over
            // several reads, and a delayed reply outlasts the read that caused it.
            auto buffer = std::make_shared<QByteArray>();
            auto busy = std::make_shared<bool>(false);
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket, buffer, busy] { serve(socket, buffer, busy); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // Answers the requests in `buffer` one at a time.
    void serve(QTcpSocket* socket, std::shared_ptr<QByteArray> buffer, std::shared_ptr<bool> busy) {
        buffer->append(socket->readAll());
        // While a reply waits out its delay, later requests only collect in the buffer, which
        // keeps the answers in request order.
        if (*busy) return;
        const int end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        const std::string head = buffer->left(end).toStdString();
        std::size_t consumed = std::size_t(end) + 4;

        Request req;
        std::size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
        // from 4, "/a?b=1", and the path is "/a".
        const std::size_t sp1 = requestLine.find(' ');
        const std::size_t sp2 = requestLine.find(' ', sp1 + 1);
        req.method = requestLine.substr(0, sp1);
        req.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        req.path = req.target.substr(0, req.target.find('?'));
        while (lineEnd != std::string::npos) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                // Only the first colon splits, so a value may hold a port number. A repeated
                // header keeps its last value.
                req.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
            }
        }
        const auto length = req.headers.find("content-length");
        if (length != req.headers.end()) consumed += std::stoul(length->second);
        // Nothing has been removed from the buffer yet, so the next read parses the same head
        // again with more of the body there.
        if (std::size_t(buffer->size()) < consumed) return;
        req.body = buffer->mid(end + 4, int(consumed) - end - 4).toStdString();
        // What stays behind is the start of the next request on this connection.
        buffer->remove(0, int(consumed));

        const Reply reply = replyFor(req);
        *busy = true;
        QPointer<QTcpSocket> guard(socket);
        const std::string path = req.path;
        // Done with once answered, or once its connection goes before that.
        auto done = std::make_shared<bool>(false);
        auto finish = [this, done] {
            if (*done) return;
            *done = true;
            std::lock_guard<std::mutex> lock(mutex);
            --open;
        };
        // Covers a connection that goes during the delay: the timer then never calls send, yet the
        // request must leave the open count. The shared flag keeps the count from dropping twice.
        QObject::connect(socket, &QObject::destroyed, [finish] { finish(); });
        auto send = [this, guard, buffer, busy, reply, path, finish] {
            if (!guard) {
                finish();
                return;
            }
            *busy = false;
            answer(guard, reply, path);
            finish();
            // Bytes that came in during the delay raise no further readyRead, so a request already
            // in the buffer has to be started from here.
            if (guard && guard->state() == QAbstractSocket::ConnectedState && !buffer->isEmpty()) {
                serve(guard, buffer, busy);
            }
        };
        if (reply.delayMs > 0) {
            // With the socket as context, the timer's call is dropped when the socket is deleted.
            QTimer::singleShot(reply.delayMs, socket, send);
        } else {
            send();
        }
    }

    // Counts bytes handed to the socket, which can be more than the client has received. The key
    // is the path without its query.
    void noteSent(const std::string& path, std::size_t n) {
        std::lock_guard<std::mutex> lock(mutex);
        bodySent[path] += n;
    }

    // Writes the made-up body in pieces while the connection keeps up.
    void stream(QTcpSocket* socket, std::size_t total, bool closeAtEnd, const std::string& path) {
        auto left = std::make_shared<std::size_t>(total);
        QPointer<QTcpSocket> guard(socket);
        auto pump = std::make_shared<std::function<void()>>();
        *pump = [this, guard, left, closeAtEnd, path] {
            static const std::string piece(64 * 1024, 'x');
            // Writing pauses once 4 * 64 KB = 256 KB are unsent, and bytesWritten resumes it. A
            // slow or stopped client thus holds back both memory use and the count of bytes sent.
            while (guard && *left > 0 && guard->state() == QAbstractSocket::ConnectedState &&
                   guard->bytesToWrite() < qint64(piece.size()) * 4) {
                const std::size_t n = std::min(*left, piece.size());
                guard->write(piece.data(), qint64(n));
                *left -= n;
                noteSent(path, n);
            }
            if (guard && *left == 0 && closeAtEnd) {
                guard->disconnectFromHost();
            }
        };
        // This connection keeps the pump alive after stream() has returned.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [pump](qint64) { (*pump)(); });
        (*pump)();
    }

    // Writes `head`, then the body, a piece at a time on a timer of the
    // connection: the body is `body` followed by `made` 'x' bytes, made as
    // they go out. The pieces after the head count as body bytes sent; with
    // `closeAtEnd` the connection closes after the last.
    void drip(QTcpSocket* socket, const std::string& head, const std::string& body, std::size_t made,
              bool closeAtEnd, const Reply& reply, const std::string& path) {
        auto at = std::make_shared<std::size_t>(0);
        auto* timer = new QTimer(socket);
        QPointer<QTcpSocket> guard(socket);
        // At least one byte a step, or the drip would never end.
        const std::size_t piece = std::max<std::size_t>(reply.dripBytes, 1);
        const std::size_t bodyFrom = head.size();
        const std::size_t total = head.size() + body.size() + made;
        auto step = [this, guard, timer, at, head, body, total, bodyFrom, piece, closeAtEnd, path] {
            if (!guard || guard->state() != QAbstractSocket::ConnectedState || *at >= total) {
                timer->stop();
                return;
            }
            const std::size_t n = std::min(piece, total - *at);
            std::string bytes;
            bytes.reserve(n);
            for (std::size_t i = *at; i < *at + n; ++i) {
                // With a 5-byte head and a 2-byte body, index 6 is body[1] and index 7 is the
                // first made 'x'.
                bytes += i < bodyFrom ? head[i] : i - bodyFrom < body.size() ? body[i - bodyFrom] : 'x';
            }
            guard->write(bytes.data(), qint64(n));
            // Hands the piece to the system now, so that it is not joined with the next in Qt's
            // write buffer.
            guard->flush();
            const std::size_t end = *at + n;
            // Leaves out head bytes: with a 10-byte head, a step from 8 to 16 counts 16 - 10 = 6.
            if (end > bodyFrom) noteSent(path, end - std::max(*at, bodyFrom));
            *at = end;
            if (end == total && closeAtEnd) guard->disconnectFromHost();
        };
        QObject::connect(timer, &QTimer::timeout, socket, step);
        timer->start(std::max(reply.dripMs, 1));
        step();
    }

    // The first that applies wins: drop, drip, stream, truncate, then the plain body. A dripped
    // reply therefore ignores truncation.
    void answer(QTcpSocket* socket, const Reply& reply, const std::string& path) {
        if (reply.drop) {
            socket->abort();
            return;
        }
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
        bool hasLength = false;
        for (const auto& h : reply.headers) {
            // A Content-Length set by the test replaces the computed one for a stored body, so a
            // test can announce a length that differs from the body.
            hasLength = hasLength || lower(h.first) == "content-length";
            out += h.first + ": " + h.second + "\r\n";
        }
        if (reply.streamBytes) {
            if (reply.streamLength) {
                out += "Content-Length: " + std::to_string(*reply.streamBytes) + "\r\n";
            } else {
                out += "Connection: close\r\n";
            }
        } else if (!hasLength) {
            out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        }
        out += "\r\n";
        const std::size_t made = reply.streamBytes ? *reply.streamBytes : 0;
        // A streamed reply passes an empty stored body. The reference keeps the temporary string
        // alive to the end of the method.
        const std::string& body = reply.streamBytes ? std::string() : reply.body;
        const bool closeAtEnd = reply.streamBytes && !reply.streamLength;
        if (reply.dripBytes > 0) {
            if (!reply.dripHead) {
                socket->write(out.data(), qint64(out.size()));
                // The empty head makes drip() count from the first body byte.
                drip(socket, std::string(), body, made, closeAtEnd, reply, path);
            } else {
                drip(socket, out, body, made, closeAtEnd, reply, path);
            }
            return;
        }
        if (reply.streamBytes) {
            socket->write(out.data(), qint64(out.size()));
            stream(socket, made, closeAtEnd, path);
            return;
        }
        if (reply.truncate) {
            out += reply.body.substr(0, std::min(*reply.truncate, reply.body.size()));
            socket->write(out.data(), qint64(out.size()));
            socket->flush();
            // Closes only after the pending bytes are written, unlike abort() above.
            socket->disconnectFromHost();
            return;
        }
        out += reply.body;
        socket->write(out.data(), qint64(out.size()));
        noteSent(path, reply.body.size());
    }
};

HttpTestServer::HttpTestServer() : impl(std::make_unique<Impl>()) {
    impl->anchor = new QObject;
    impl->anchor->moveToThread(&impl->thread);
    impl->thread.start();
    Impl* d = impl.get();
    // The server must be created on the thread it lives on. The blocking call also means the port
    // is set before the constructor returns.
    QMetaObject::invokeMethod(
        impl->anchor,
        [d] {
            d->server = new QTcpServer(d->anchor);
            QObject::connect(d->server, &QTcpServer::newConnection, d->server, [d] { d->accept(); });
            // Port 0 lets the system pick a free one, so several servers can run at once.
            d->server->listen(QHostAddress::LocalHost, 0);
            d->port = d->server->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

HttpTestServer::~HttpTestServer() {
    Impl* d = impl.get();
    // The thread's event loop must still be running, or this blocking call would never return.
    // Deleting the sockets runs their finish callbacks, which lock the mutex, so Impl has to
    // outlive this step.
    QMetaObject::invokeMethod(
        impl->anchor, [d] { delete d->anchor; }, Qt::BlockingQueuedConnection);
    impl->thread.quit();
    impl->thread.wait();
    // What the server thread last wrote under the lock (the request log) is
    // seen through the lock before the members go.
    std::lock_guard<std::mutex> lock(impl->mutex);
}

uint16_t HttpTestServer::port() const { return impl->port.load(); }

std::string HttpTestServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port()); }

// Nothing is put between the two, so the target brings its own leading slash.
std::string HttpTestServer::url(const std::string& target) const { return baseURL() + target; }

void HttpTestServer::serveDirectory(const std::string& folder) {
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->folder = folder;
}

void HttpTestServer::setReply(const std::string& target, Reply reply) {
    setReplies(target, { std::move(reply) });
}

void HttpTestServer::setReplies(const std::string& target, std::vector<Reply> replies) {
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Replaces whatever was left of an earlier queue. An empty list makes replyFor() pass over
    // this route.
    impl->routes[target].replies = std::deque<Reply>(replies.begin(), replies.end());
}

void HttpTestServer::clearReplies() {
    std::lock_guard<std::mutex> lock(impl->mutex);
    // The folder and the handler stay in force.
    impl->routes.clear();
}

void HttpTestServer::setHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->handler = std::move(handler);
}

std::vector<Request> HttpTestServer::requests() const {
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->log;
}

std::size_t HttpTestServer::requestCount(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl->mutex);
    // "/a" counts requests for "/a?b=1" too, while the full target counts only that query.
    return std::size_t(std::count_if(impl->log.begin(), impl->log.end(),
                                     [&](const Request& r) { return r.path == path || r.target == path; }));
}

std::size_t HttpTestServer::bodyBytesSent(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl->mutex);
    auto it = impl->bodySent.find(path);
    return it == impl->bodySent.end() ? 0 : it->second;
}

std::size_t HttpTestServer::openCount() const {
    std::lock_guard<std::mutex> lock(impl->mutex);
    // A streamed or dripped reply stops counting as open once its first part is written, not at
    // its end.
    return impl->open;
}

void HttpTestServer::clearLog() {
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Only the request log is emptied; the sent-byte totals and the open count carry on.
    impl->log.clear();
}

} // namespace qovtest
