// The program's words are English, so its dates and times are written as
// its numbers are, whatever the computer's locale: ctest runs this program
// also under LC_ALL=ar_EG.UTF-8 (Arabic-Indic digits, "ص"/"م" for am/pm)
// and LC_ALL=tr_TR.UTF-8 ("ÖÖ"/"ÖS", dotted dates, "Paz"/"Ara" for Sun/Dec).

#include "app/core/storage_root.hpp"
#include "app/core/units.hpp"
#include "app/stations/tide_event_text.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/tracks/gpx_writer.hpp"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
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
        {qov::textDateTime(kMoment), QStringLiteral("Sun Dec 27 20:48:05 2026")},
        {qov::textDateTime(kMoment.addDays(9)), QStringLiteral("Tue Jan 5 20:48:05 2027")},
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

// A recording started without a name is named for the moment it began, in
// Qt's text form with English day and month names ("Tue Dec 29 06:21:45
// 2026"), never the computer's ("mar. déc.", "Sal Ara").
TEST(LocaleTimes, AnUnnamedRecordingIsNamedInEnglish) {
    if (localeMissing()) GTEST_SKIP() << "the locale " << std::getenv("LC_ALL") << " is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qov::resetDeviceContextForTesting();
    ASSERT_TRUE(qov::setUpStorageRoot(dir.path()));
    QString name;
    {
        qov::FileTrackStore store(qov::storageRoot() + QStringLiteral("/importdb"));
        name = store.createTrackEntry(QString())->name();
    }
    qov::resetDeviceContextForTesting();
    const QRegularExpression english(QStringLiteral("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun) "
                                                    "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                                    "[1-9][0-9]? [0-2][0-9]:[0-5][0-9]:[0-5][0-9] 20[0-9][0-9]$"));
    EXPECT_TRUE(english.match(name).hasMatch()) << name.toStdString();
}
