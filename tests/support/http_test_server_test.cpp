#include "tests/support/http_test_server.hpp"
#include "tests/support/wait.hpp"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <string>

using qovtest::HttpTestServer;
using Reply = HttpTestServer::Reply;

namespace {

// A bare client: one GET, and every byte of the answer as it comes.
struct RawClient {
    QTcpSocket socket;
    QByteArray received;

    explicit RawClient(const HttpTestServer& server, const std::string& path) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        socket.write(QByteArray::fromStdString("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    }
    int headEnd() const { return received.indexOf("\r\n\r\n"); }
    QByteArray head() const { return headEnd() < 0 ? QByteArray() : received.left(headEnd()); }
    QByteArray body() const { return headEnd() < 0 ? QByteArray() : received.mid(headEnd() + 4); }
};

struct DripCase {
    const char* name;
    bool announceLength;
    bool dripHead;
};

const DripCase kDripCases[] = {
    {"with its length", true, false},
    {"without a length", false, false},
    {"with its length, head dripped too", true, true},
    {"without a length, head dripped too", false, true},
};

} // namespace

// A streamed reply that is dripped comes a piece at a time, whole, with its
// length or ended by the connection's close.
TEST(HttpTestServer, ADrippedStreamedReplyArrivesWhole) {
    for (const DripCase& c : kDripCases) {
        SCOPED_TRACE(c.name);
        HttpTestServer server;
        server.setReply("/s", Reply::streamed(3000, c.announceLength).dripped(700, 1, c.dripHead));
        RawClient client(server, "/s");
        if (c.announceLength) {
            ASSERT_TRUE(qovtest::waitFor([&] { return client.body().size() >= 3000; }));
            EXPECT_TRUE(client.head().contains("Content-Length: 3000")) << client.head().toStdString();
        } else {
            ASSERT_TRUE(qovtest::waitFor([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }));
            client.received += client.socket.readAll();
            EXPECT_TRUE(client.head().contains("Connection: close")) << client.head().toStdString();
        }
        EXPECT_EQ(client.body(), QByteArray(3000, 'x'));
        // Counted by the server once written: it may trail the client.
        EXPECT_TRUE(qovtest::waitFor([&] { return server.bodyBytesSent("/s") == 3000u; })) << server.bodyBytesSent("/s");
    }
}

// Held to its drip: with a minute between pieces only the first piece has
// gone out when it arrives, of the body or of the head.
TEST(HttpTestServer, ADrippedStreamedReplyIsHeldToItsPace) {
    for (const DripCase& c : kDripCases) {
        SCOPED_TRACE(c.name);
        HttpTestServer server;
        const std::size_t piece = c.dripHead ? 10 : 100; // the head is longer than 10 bytes
        server.setReply("/s", Reply::streamed(std::size_t(1) << 20, c.announceLength).dripped(piece, 60000, c.dripHead));
        RawClient client(server, "/s");
        if (c.dripHead) {
            ASSERT_TRUE(qovtest::waitFor([&] { return client.received.size() >= int(piece); }));
            EXPECT_EQ(client.received, QByteArray("HTTP/1.1 2"));
            EXPECT_EQ(server.bodyBytesSent("/s"), 0u);
        } else {
            ASSERT_TRUE(qovtest::waitFor([&] { return client.body().size() >= int(piece); }));
            ASSERT_TRUE(qovtest::waitFor([&] { return server.bodyBytesSent("/s") >= piece; }));
            EXPECT_EQ(client.body(), QByteArray(int(piece), 'x'));
            EXPECT_EQ(server.bodyBytesSent("/s"), piece);
        }
        client.socket.abort();
    }
}
