#pragma once

// The routing service played on 127.0.0.1: every "/waterrouting" request
// gets a leg from its source to its destination with a chosen number of
// intermediate points and depths, unless a switch makes the reply fail.

#include "tests/app/net/net_test_util.hpp"
#include "tests/support/http_test_server.hpp"

#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace routetest {

using qovtest::HttpTestServer;

struct LegQuery {
    std::vector<std::pair<std::string, std::string>> items; // in the order sent
    std::string value(const std::string& key) const {
        for (const auto& i : items)
            if (i.first == key) return i.second;
        return {};
    }
    // The value as a number, read the same way under any locale (std::stod
    // would stop at the point under a comma locale).
    double number(const std::string& key) const { return QString::fromStdString(value(key)).toDouble(); }
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i.first);
        return out;
    }
};

inline LegQuery parseQuery(const std::string& target) {
    LegQuery q;
    const QUrl url(QString::fromStdString("http://h" + target));
    for (const auto& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        q.items.emplace_back(item.first.toStdString(), item.second.toStdString());
    return q;
}

// A leg reply from (lon0, lat0) to (lon1, lat1) through `inner` points on
// the straight line, with the given depths (one per segment when empty:
// 10 m each).
inline std::string legXml(double lon0, double lat0, double lon1, double lat1, int inner,
                          std::vector<double> depths = {}) {
    std::string coords;
    const int n = inner + 2;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / (n - 1);
        if (i) coords += ",";
        coords += QString::number(lon0 + (lon1 - lon0) * t, 'f', 6).toStdString() + "," +
                  QString::number(lat0 + (lat1 - lat0) * t, 'f', 6).toStdString();
    }
    if (depths.empty()) depths.assign(static_cast<std::size_t>(n - 1), 10.0);
    std::string d;
    for (std::size_t i = 0; i < depths.size(); ++i) {
        if (i) d += ",";
        d += QString::number(depths[i], 'g', 10).toStdString();
    }
    return "<?xml version=\"1.0\"?><routeresult><route><coordinates>" + coords + "</coordinates><drval1>" + d +
           "</drval1></route></routeresult>";
}

// Plays the service on a test server: by default every leg is found;
// `reply`, when set, answers instead (given the leg's number from 0).
class FakeRoutingService {
    // Declared before the server: members go in reverse order, so the server
    // (and its thread, which runs the handler below) stops first and never
    // writes the query list after it is gone.
    mutable std::mutex mutex;
    std::vector<LegQuery> queries;
    std::function<std::optional<HttpTestServer::Reply>(int, const LegQuery&)> reply;

public:
    FakeRoutingService() {
        server.setHandler([this](const HttpTestServer::Request& r) -> std::optional<HttpTestServer::Reply> {
            if (r.path != "/waterrouting") return std::nullopt;
            const LegQuery q = parseQuery(r.target);
            int leg;
            std::function<std::optional<HttpTestServer::Reply>(int, const LegQuery&)> custom;
            {
                std::lock_guard<std::mutex> lock(mutex);
                leg = static_cast<int>(queries.size());
                queries.push_back(q);
                custom = reply;
            }
            if (custom) {
                if (auto answer = custom(leg, q)) return answer;
            }
            return HttpTestServer::Reply::ok(legXml(QString::fromStdString(q.value("srclon")).toDouble(), QString::fromStdString(q.value("srclat")).toDouble(),
                                                    QString::fromStdString(q.value("destlon")).toDouble(), QString::fromStdString(q.value("destlat")).toDouble(),
                                                    innerPoints));
        });
        qovtest::useFakeServer(server);
    }
    ~FakeRoutingService() { qov::setServerSettings(nullptr); }

    std::vector<LegQuery> legQueries() const {
        std::lock_guard<std::mutex> lock(mutex);
        return queries;
    }
    void setReply(std::function<std::optional<HttpTestServer::Reply>(int, const LegQuery&)> r) {
        std::lock_guard<std::mutex> lock(mutex);
        reply = std::move(r);
    }

    std::atomic<int> innerPoints{1};
    HttpTestServer server;
};

} // namespace routetest
