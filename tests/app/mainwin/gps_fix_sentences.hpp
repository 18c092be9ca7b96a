#pragma once

// The sentences a GPS receiver sends for one fix, for the window tests that
// feed the program's GPS reader over loopback UDP.

#include "app/nmea/nmea0183.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "tests/support/wait.hpp"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTimer>
#include <QUdpSocket>

#include <cmath>
#include <cstdio>
#include <string>

namespace qovtest {

// ddmm.mmmm / dddmm.mmmm of a coordinate and its hemisphere letter, with a
// decimal point whatever the locale the test runs under.
inline std::string nmeaAngle(double degrees, int degreeDigits, char positive, char negative) {
    const double a = std::fabs(degrees);
    const int whole = int(a);
    const QString text = QString::number(whole).rightJustified(degreeDigits, QLatin1Char('0')) +
                         QString::number((a - whole) * 60.0, 'f', 4).rightJustified(7, QLatin1Char('0')) +
                         QLatin1Char(',') + QLatin1Char(degrees < 0 ? negative : positive);
    return text.toStdString();
}

// The GGA of a fix at `time` (hhmmss.ss) UTC, with its line end.
inline std::string ggaSentenceAt(const std::string& time, double longitude, double latitude) {
    return nmea0183::withChecksum("$GPGGA," + time + "," + nmeaAngle(latitude, 2, 'N', 'S') + "," +
                                  nmeaAngle(longitude, 3, 'E', 'W') + ",1,08,0.9,3.0,M,40.0,M,,") +
           "\r\n";
}

// The RMC of a fix at `time` (hhmmss.ss) UTC on `date` (ddmmyy), then its GGA.
inline std::string fixSentencesAt(const std::string& time, const std::string& date, double longitude,
                                  double latitude, double speedKnots = 6.0, double courseDegrees = 90.0) {
    const std::string motion =
        (QString::number(speedKnots, 'f', 1) + QLatin1Char(',') + QString::number(courseDegrees, 'f', 1)).toStdString();
    const std::string lat = nmeaAngle(latitude, 2, 'N', 'S'), lon = nmeaAngle(longitude, 3, 'E', 'W');
    const std::string rmc = nmea0183::withChecksum("$GPRMC," + time + ",A," + lat + "," + lon + "," + motion + "," +
                                                   date + ",,,A");
    return rmc + "\r\n" + ggaSentenceAt(time, longitude, latitude);
}

// The RMC of a fix at 12:00:<second> UTC on `date` (ddmmyy, 27/12/26 unless
// told), then its GGA.
inline std::string fixSentences(int second, double longitude, double latitude, double speedKnots = 6.0,
                                double courseDegrees = 90.0, const std::string& date = "271226") {
    char time[16];
    std::snprintf(time, sizeof time, "1200%02d.00", second);
    return fixSentencesAt(time, date, longitude, latitude, speedKnots, courseDegrees);
}

// The GGA alone of a fix at 12:00:<second> UTC, as a receiver that sends no
// RMC gives it.
inline std::string ggaSentence(int second, double longitude, double latitude) {
    char time[16];
    std::snprintf(time, sizeof time, "1200%02d.00", second);
    return ggaSentenceAt(time, longitude, latitude);
}

// Sends a fix's sentences to the UDP port on loopback and waits until the
// track manager has taken the fix (its longitude is the last fix's). The
// first fix of a connection goes again every 200 ms, up to 50 times, until
// the reader, binding its port on its own thread, passes it on (a fix
// repeated within a moment is the same fix, and taken once).
inline bool sendSentencesUntilTaken(QUdpSocket& sender, quint16 port, bool first, const std::string& sentences,
                                    double longitude) {
    const QByteArray datagram = QByteArray::fromStdString(sentences);
    const auto taken = [longitude] {
        const std::shared_ptr<qov::GpsLocationFix> fix = qov::TrackManager::instance().lastFix();
        return fix && std::abs(fix->longitude - longitude) < 1e-7;
    };
    int sent = 0;
    do {
        if (sender.writeDatagram(datagram, QHostAddress::LocalHost, port) != datagram.size()) return false;
    } while (first && ++sent < 50 && !waitFor(taken, 200));
    return waitFor(taken, 10000);
}

// Sends the fix of fixSentences and waits until it is taken (see above).
inline bool sendFixUntilTaken(QUdpSocket& sender, quint16 port, bool first, int second, double longitude,
                              double latitude, double speedKnots = 6.0, double courseDegrees = 90.0,
                              const std::string& date = "271226") {
    return sendSentencesUntilTaken(sender, port, first,
                                   fixSentences(second, longitude, latitude, speedKnots, courseDegrees, date),
                                   longitude);
}

// A receiver that goes on reporting the same position while this lives: a
// fix a second, each a second later than the last (from 12:00:01 on), as
// receivers send them. For a test whose steps may take longer on a loaded
// machine than the track manager keeps a fix without news
// (TrackManager::kFixLostAfterMs), after which the boat is drawn as lost.
class FixFeed {
public:
    FixFeed(QUdpSocket& sender, quint16 port, double longitude, double latitude, double speedKnots = 6.0,
            double courseDegrees = 90.0) {
        timer.setInterval(1000);
        QObject::connect(&timer, &QTimer::timeout, [this, &sender, port, longitude, latitude, speedKnots, courseDegrees] {
            ++second;
            char time[16];
            std::snprintf(time, sizeof time, "12%02d%02d.00", (second / 60) % 60, second % 60);
            const QByteArray datagram = QByteArray::fromStdString(
                fixSentencesAt(time, "271226", longitude, latitude, speedKnots, courseDegrees));
            sender.writeDatagram(datagram, QHostAddress::LocalHost, port);
        });
        timer.start();
    }

private:
    QTimer timer;
    int second = 0;
};

} // namespace qovtest
