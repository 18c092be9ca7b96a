// The program's words are English, so its dates and times are written as
// its numbers are, whatever the computer's locale: ctest runs this program
// also under LC_ALL=ar_EG.UTF-8 (Arabic-Indic digits, "ص"/"م" for am/pm)
// and LC_ALL=tr_TR.UTF-8 ("ÖÖ"/"ÖS", dotted dates).

#include "app/core/units.hpp"
#include "app/stations/tide_event_text.hpp"
#include "app/tracks/gpx_writer.hpp"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// 2026-12-27 20:48:05 UTC.
const QDateTime kMoment(QDate(2026, 12, 27), QTime(20, 48, 5), Qt::UTC);

// Skips a run meant for another locale whose locale is not installed.
bool localeMissing() {
    const char* wanted = std::getenv("LC_ALL");
    if (!wanted || !*wanted || std::string(wanted).rfind("C", 0) == 0) return false;
    return QLocale::system().name() == QLatin1String("C");
}

} // namespace

TEST(LocaleTimes, TideTableGpxAndFileTimesAreWrittenInTheCLocale) {
    if (localeMissing()) GTEST_SKIP() << "the locale " << std::getenv("LC_ALL") << " is not installed";
    qov::TideGraphTexts graph;
    graph.displayZone = QTimeZone::utc();
    const struct {
        QString got, expected;
    } cases[] = {
        {graph.timeText(kMoment.toSecsSinceEpoch()), QStringLiteral("12/27 08:48 pm")},
        {graph.timeText(kMoment.toSecsSinceEpoch() - 12 * 3600), QStringLiteral("12/27 08:48 am")},
        {qov::gpxTime(kMoment.toMSecsSinceEpoch()), QStringLiteral("2026-12-27T20:48:05Z")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got.toStdString(), c.expected.toStdString());
    const QString day = qov::formatDateYmd(kMoment.toMSecsSinceEpoch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^20\\d\\d-\\d\\d-\\d\\d$")).match(day).hasMatch())
        << day.toStdString();
    EXPECT_TRUE(day.contains(QRegularExpression(QStringLiteral("^[0-9-]+$")))) << day.toStdString();
}

// The ETA's clock time and the arrival time are the C locale's short form
// of the moment, in the computer's zone.
TEST(LocaleTimes, EtaAndArrivalClockTimesAreWrittenInTheCLocale) {
    if (localeMissing()) GTEST_SKIP() << "the locale " << std::getenv("LC_ALL") << " is not installed";
    const auto cText = [](qint64 aheadSeconds) {
        return QLocale::c().toString(QDateTime::currentDateTime().addSecs(aheadSeconds), QLocale::ShortFormat);
    };
    for (const qint64 ahead : {qint64(0), qint64(4500), qint64(86400 * 40)}) {
        const QString before = cText(ahead);
        const QString eta = ahead == 0 ? qov::currentDateTimeText() : qov::formatEta(ahead, true);
        const QString after = cText(ahead);
        EXPECT_TRUE(eta == before || eta == after) << eta.toStdString() << " / " << before.toStdString();
        for (const QChar c : eta) EXPECT_LT(c.unicode(), 128) << eta.toStdString();
    }
    // The remaining time was never the locale's.
    EXPECT_EQ(qov::formatEta(4500, false), QStringLiteral("1 hr 15 min"));
}
