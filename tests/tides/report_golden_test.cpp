// Golden reports: a 30-day report of every station type, compared with the
// stored result (every sample, event and bearing; levels to 1e-9 m or
// 1e-9 kt in the report's unit, times to the second). Any change to the prediction engine or the report builder
// that moves a single value shows here.
//
// To record the stored results again (only after a deliberate change of
// the computation): QOV_WRITE_TIDE_GOLDEN=1 ./tides_golden_test
// To compare two builds bit for bit: QOV_TIDE_GOLDEN_EXACT_DIR=DIR writes
// every report with exact (hexadecimal) numbers into DIR.

#include "tides/db/report.hpp"
#include "tools/tidedb_build/db_writer.hpp"

#include "tests/tides/tide_fixture.hpp"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace tidedb;

namespace {

int64_t utc(int y, unsigned m, unsigned d, int h = 0) {
    return tidecore::daysFromCivil(y, m, d) * 86400 + h * 3600;
}

struct GoldenCase {
    const char* name; // also the file name under tides/golden/
    const char* station;
    int32_t outputType;
    int64_t now;
    int32_t sourceUnit; // 1 metres (tides), 4 knots (currents and streams)
};

// A window in March for every kind, and for the harmonic kinds one across
// the turn of the year, where the yearly constituent values are blended.
const GoldenCase goldenCases[] = {
    {"reference", "REF", 1, utc(2024, 3, 5, 12), 1},
    {"reference-new-year-feet", "REF", 0, utc(2024, 12, 20, 7), 1},
    {"subordinate", "SUB", 1, utc(2024, 3, 5, 12), 1},
    {"subordinate-new-year", "SUB", 1, utc(2024, 12, 20, 7), 1},
    {"current", "CURMIX", 4, utc(2024, 3, 5, 12), 4},
    {"current-new-year", "CURMIX", 4, utc(2024, 12, 20, 7), 4},
    {"subordinate-current-offset-slacks", "SUBCUR", 4, utc(2024, 3, 5, 12), 4},
    {"subordinate-current-interpolated-slacks", "SUBCURI", 3, utc(2024, 3, 5, 12), 4},
    {"uk-simplified", "UKPORT", 1, utc(2024, 3, 5, 12), 1},
    {"uk-simplified-seasonal", "UKSEAS", 0, utc(2024, 3, 20, 12), 1},
    {"tidal-stream", "STREAMEVEN", 4, utc(2024, 3, 5, 12), 4},
};

std::string goldenPath(const char* name) {
    return std::string(QOV_TEST_DATA_DIR) + "/tides/golden/" + name + ".txt";
}

bool exactNumbers = false;

std::string number(double v) {
    if (std::isnan(v))
        return "nan";
    char buf[64];
    std::snprintf(buf, sizeof buf, exactNumbers ? "%a" : "%.12f", v);
    return buf;
}

// One line per item: "S time value" samples, "B bearing" bearings,
// "E kind time value" events, "X max" / "N min" the extreme values.
std::vector<std::string> lines(const StationPredictionVals& v) {
    std::vector<std::string> out;
    for (const auto& s : v.samples)
        out.push_back("S " + std::to_string(s.time) + " " + number(s.value));
    for (double b : v.bearings)
        out.push_back("B " + number(b));
    for (const auto& e : v.events)
        out.push_back("E " + std::to_string(e.kind) + " " + std::to_string(e.time) + " " + number(e.value));
    out.push_back("X " + (v.maxValue ? number(*v.maxValue) : std::string("none")));
    out.push_back("N " + (v.minValue ? number(*v.minValue) : std::string("none")));
    return out;
}

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        f.push_back(w);
    return f;
}

// Fields compare exactly except numbers with a decimal point (levels,
// rates, bearings), which may differ by the tolerance.
bool sameLine(const std::string& want, const std::string& got, double tolerance) {
    const auto a = split(want), b = split(got);
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        if (a[i].find('.') == std::string::npos || b[i].find('.') == std::string::npos)
            return false;
        if (!(std::fabs(std::stod(a[i]) - std::stod(b[i])) <= tolerance))
            return false;
    }
    return true;
}

class TideReportGolden : public ::testing::TestWithParam<GoldenCase> {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir();
        path = new std::string(QDir(dir->path()).filePath("golden.db").toStdString());
        const QString err = tidedbbuild::buildDatabase(tidetest::fixtureStationsJson(), QString::fromStdString(*path));
        ASSERT_TRUE(err.isEmpty()) << err.toStdString();
    }
    static void TearDownTestSuite() {
        delete path;
        delete dir;
        path = nullptr;
        dir = nullptr;
    }
    static QTemporaryDir* dir;
    static std::string* path;
};
QTemporaryDir* TideReportGolden::dir = nullptr;
std::string* TideReportGolden::path = nullptr;

TEST_P(TideReportGolden, ThirtyDayReportMatchesStoredResult) {
    const GoldenCase& c = GetParam();
    ASSERT_TRUE(path);
    TideReportFromDbImpl impl(std::make_shared<TideDbReaderSqlite>(*path));
    impl.setClock([&c] { return c.now; });
    testing::internal::CaptureStderr();
    auto rep = impl.report(c.station, 30, c.outputType, "");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(rep) << err;
    EXPECT_EQ(err, "");
    const std::vector<std::string> got = lines(*rep);
    ASSERT_GT(got.size(), 100u);

    if (const char* exactDir = std::getenv("QOV_TIDE_GOLDEN_EXACT_DIR")) {
        exactNumbers = true;
        const std::vector<std::string> exact = lines(*rep);
        exactNumbers = false;
        QSaveFile f(QDir(exactDir).filePath(QString(c.name) + ".txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const auto& l : exact)
            f.write((l + "\n").c_str());
        ASSERT_TRUE(f.commit());
    }

    const char* write = std::getenv("QOV_WRITE_TIDE_GOLDEN");
    if (write && *write) {
        QDir().mkpath(QString::fromStdString(std::string(QOV_TEST_DATA_DIR) + "/tides/golden"));
        QSaveFile f(QString::fromStdString(goldenPath(c.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const auto& l : got)
            f.write((l + "\n").c_str());
        ASSERT_TRUE(f.commit()) << goldenPath(c.name);
        return;
    }

    QFile f(QString::fromStdString(goldenPath(c.name)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << goldenPath(c.name);
    std::vector<std::string> want;
    while (!f.atEnd())
        want.push_back(f.readLine().trimmed().toStdString());
    ASSERT_EQ(want.size(), got.size()) << c.name;
    // 1e-9 m or 1e-9 kt, in the unit of the report.
    const double tolerance = convertReportValue(1e-9, c.sourceUnit, c.outputType);
    int shown = 0;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (!sameLine(want[i], got[i], tolerance) && shown++ < 10)
            ADD_FAILURE() << c.name << " line " << i + 1 << ": want \"" << want[i] << "\", got \"" << got[i]
                          << "\"";
    EXPECT_EQ(shown, 0) << c.name;
}

// The port of a tidal stream is predicted without its sun and moon events,
// but its position is still checked: a bad one ends the report as before.
TEST_F(TideReportGolden, StreamPortWithBadPositionGivesEmptyReport) {
    ASSERT_TRUE(path);
    const std::string copy = *path + ".badport";
    QFile::remove(QString::fromStdString(copy));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(*path), QString::fromStdString(copy)));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "update stations set latitude = 95 where stationId = 'UKPORT'", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    TideReportFromDbImpl impl(std::make_shared<TideDbReaderSqlite>(copy));
    impl.setClock([] { return utc(2024, 3, 5, 12); });
    testing::internal::CaptureStderr();
    auto rep = impl.report("STREAMEVEN", 30, 4, "");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(rep);
    EXPECT_NE(err.find("BOGUS_COORDINATES"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(EveryStationKind, TideReportGolden, ::testing::ValuesIn(goldenCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& i) {
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (ch == '-')
                                     ch = '_';
                             return n;
                         });

} // namespace
