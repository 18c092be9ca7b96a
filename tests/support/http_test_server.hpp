#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests, on a thread of its own.
// It serves fixture files from a folder by path, and per path a fixed reply
// or a sequence of replies with chosen status, headers, delay, a body cut
// short, a reply dripped a few bytes at a time or a connection dropped
// without an answer. Every request is logged.
//
//     qovtest::HttpTestServer server;
//     server.setReply("/style.json", Reply::ok(text).header("ETag", "\"v1\""));
//     server.setReplies("/flaky", {Reply::status(500), Reply::ok("fine")});
//     fetch(server.url("/style.json"));
//     EXPECT_EQ("\"v1\"", server.requests().back().header("if-none-match"));
//
// Lookup order for a request: the handler, when one is set and gives a reply;
// the exact target (path and query); the path without its query; a file
// under the served folder; otherwise 404.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qovtest {

class HttpTestServer {
public:
    struct Reply {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers; // sent in this order
        std::string body;
        int delayMs = 0;                     // wait before answering
        std::optional<std::size_t> truncate; // send only this many body bytes, then close
        bool drop = false;                   // close the connection without an answer
        // A body of this many 'x' bytes made while it is sent, in pieces as
        // the connection takes them (none of it held at once); when
        // `streamLength` is false no Content-Length goes out and the body
        // ends when the connection closes.
        std::optional<std::size_t> streamBytes;
        bool streamLength = true;
        // Sent `dripBytes` at a time, one piece every `dripMs`: the body
        // alone (its head at once, with the whole body's length), or with
        // `dripHead` the status line and headers as well. A streamed body
        // drips alike, made a piece at a time.
        std::size_t dripBytes = 0;
        int dripMs = 0;
        bool dripHead = false;

        static Reply ok(std::string body);
        static Reply withStatus(int status, std::string body = {});
        static Reply dropped();
        Reply& header(std::string name, std::string value);
        Reply& delay(int ms);
        Reply& truncated(std::size_t bytes);
        static Reply streamed(std::size_t bytes, bool announceLength);
        Reply& dripped(std::size_t bytes, int everyMs, bool head = false);
    };

    struct Request {
        std::string method;
        std::string target; // path and query as sent
        std::string path;   // without the query
        std::map<std::string, std::string> headers; // names in lower case
        std::string body;                           // the request body as received
        std::string header(const std::string& lowerCaseName) const;
    };

    using Handler = std::function<std::optional<Reply>(const Request&)>;

    // Listens on 127.0.0.1 at a free port.
    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    uint16_t port() const;
    // "http://127.0.0.1:<port>"
    std::string baseURL() const;
    // baseURL() followed by `target`, which starts with "/".
    std::string url(const std::string& target) const;

    // Files below `folder` by request path; ".." segments are refused.
    void serveDirectory(const std::string& folder);
    // Every request for `target` gets this reply.
    void setReply(const std::string& target, Reply reply);
    // Requests for `target` get these replies one after another; the last
    // one repeats.
    void setReplies(const std::string& target, std::vector<Reply> replies);
    void clearReplies();
    void setHandler(Handler handler);

    std::vector<Request> requests() const;
    std::size_t requestCount(const std::string& path) const;
    // Body bytes handed to the connection for requests of `path` so far.
    std::size_t bodyBytesSent(const std::string& path) const;
    // Requests received and not done with yet: neither answered nor given
    // up because their connection went before a delayed answer. At zero, no
    // answer is still to come.
    std::size_t openCount() const;
    void clearLog();

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace qovtest
