#pragma once

// Where the maker's servers are and how requests to them are made: the four
// hosts (each with its own choice of HTTPS, which checks the certificate),
// the request time-out, and the shared secrets of the request signature and
// the route token. Held as one immutable snapshot that any thread may read;
// the GUI thread (or a test) replaces it whole.
//
// The secrets are never written to a log or shown.

#include "engine/base/export.hpp"

#include <QString>

#include <memory>

namespace qov {

struct QOV_EXPORT ServerHost {
    QString name;       // host, optionally ":port", without scheme or trailing slash
    bool https = true;  // https:// with the platform's certificate checks
};

struct QOV_EXPORT ServerSettings {
    ServerHost serverHost{QStringLiteral("stores.seabrim.app"), true};
    ServerHost tileHost{QStringLiteral("tiles.seabrim.app"), true};
    ServerHost routingHost{QStringLiteral("routing.seabrim.app"), true};
    ServerHost testHost{QStringLiteral("test.seabrim.app"), true};
    // Every request ends with an error when no byte arrived for this long,
    // and once its body has begun, when it moved less than
    // `minBytesPerSecond` on average over such a period (a server that
    // drips, and so never times out); 0: no floor. A satellite phone's link
    // (some 300 bytes a second) keeps the floor with room to spare.
    int requestTimeoutMs = 60000;
    qint64 minBytesPerSecond = 64;
    // The largest reply body (after any Content-Encoding is undone): one held
    // in memory (catalogues, JSON, images), and one written to a file (chart
    // and database archives). A reply over it is cut and fails; 0: no limit.
    qint64 maxReplyBytes = qint64(64) << 20;
    qint64 maxDownloadBytes = qint64(16) << 30;
    // Hashed ahead of the pairs of every signed list (28 characters).
    QString signingPrefix = defaultSigningPrefix();
    // Shared with the routing service (9 characters).
    QString routeTokenSecret = QStringLiteral("Rt7kQ2mZ9");
    QString siteWord = QStringLiteral("seabrim");
    QString trackSource = QStringLiteral("4815162342");

    static QString defaultSigningPrefix();
};

using ServerSettingsPtr = std::shared_ptr<const ServerSettings>;

QOV_EXPORT ServerSettingsPtr serverSettings();
QOV_EXPORT void setServerSettings(ServerSettingsPtr settings);

} // namespace qov
