/*
 * Checks how the settings object takes, refuses, saves and derives its values. Each test makes its
 * TempStorage before its AppOptions, so that the files of the settings lie under a root of the
 * test's own. Values go in through setters and come back through getters, through derived texts
 * such as the tile cache key, or through a second AppOptions that reads what the first one saved.
 * The connection tests also install a StopLog, which records the stop requests that a changed
 * connection causes, and compare the printed messages word for word.
 */
#include "app/core/app_options.hpp"
#include "app/core/file_utils.hpp"
#include "temp_storage.hpp"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <tuple>
#include <vector>

using namespace qov;
using qov::test::TempStorage;

TEST(AppOptions, SettersIgnoreValuesOutsideTheirRange) {
    TempStorage storage;
    AppOptions o;
    // Three letters and one letter are both refused, so the default "EC" is still there; a talker
    // id has to be two letters long.
    o.setNmeaTalkerId(QStringLiteral("ABC"));
    o.setNmeaTalkerId(QStringLiteral("A"));
    EXPECT_EQ(o.nmeaTalkerId(), QStringLiteral("EC"));
    o.setNmeaTalkerId(QStringLiteral("GP"));
    EXPECT_EQ(o.nmeaTalkerId(), QStringLiteral("GP"));
    // A refused number is dropped, not clamped to the nearest limit: the unit keeps the value it
    // had.
    o.setDistanceUnit(3);
    EXPECT_EQ(o.distanceUnit(), 2);
    // One step above the range and one below it. The default happens to be 3, so the accepted 0
    // further down shows that the setter does work.
    o.setPressureUnit(4);
    o.setPressureUnit(-1);
    EXPECT_EQ(o.pressureUnit(), 3);
    o.setPressureUnit(0);
    EXPECT_EQ(o.pressureUnit(), 0);
    o.setColourScheme(2);
    EXPECT_EQ(o.colourScheme(), 0u);
    o.setBaseMap(QString());
    EXPECT_EQ(o.baseMap(), QStringLiteral("basemap"));
}

TEST(AppOptions, ChartKeysTakeOnlyEightHexBytesAndStayOutOfTheFileWhileDefault) {
    TempStorage storage;
    AppOptions o;
    const QString tileKey = o.chartTileKey();
    EXPECT_EQ(tileKey, QStringLiteral("0x7A,0x1F,0xB3,0x4D,0xE6,0x08,0x9C,0x31"));
    EXPECT_EQ(o.chartDescriptionKey(), QStringLiteral("0x3B,0xA7,0x0D,0xC1,0x5E,0x86,0x12,0xD8"));
    // A key equal to the default leaves no entry in the saved text; only a key that was changed is
    // written out.
    EXPECT_FALSE(o.optionsText().contains(QStringLiteral("ctk=")));
    EXPECT_FALSE(o.optionsText().contains(QStringLiteral("cdk=")));
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"", true},
        {"0x00,0x11,0x22,0x33,0x44,0x55,0x66,0xff", true},
        {"0x00,0x11,0x22,0x33,0x44,0x55,0x66", false},           // seven bytes
        {"0x00,0x11,0x22,0x33,0x44,0x55,0x66,0x77,0x88", false}, // nine
        {"0x00,0x11,0x22,0x33,0x44,0x55,0x66,0xg7", false},      // not hexadecimal
        {"0x00,0x11,0x22,0x33,0x44,0x55,0x66,77", false},        // no 0x
        {"0x00, 0x11,0x22,0x33,0x44,0x55,0x66,0x77", false},     // blank
        {"0x00,0x11,0x22,0x33,0x44,0x55,0x66,0x777", false},
    };
    // The parser and the setter are checked with the same rows, since the setter must take exactly
    // the texts that isChartKeyText accepts.
    for (const auto& c : cases) {
        EXPECT_EQ(isChartKeyText(QString::fromLatin1(c.text)), c.accepted) << c.text;
        // Back to the default first: without this a refused text would leave the key of an earlier
        // accepted row in place, and the comparison with tileKey would fail.
        o.setChartTileKey(tileKey);
        o.setChartTileKey(QString::fromLatin1(c.text));
        EXPECT_EQ(o.chartTileKey(), c.accepted ? QString::fromLatin1(c.text) : tileKey) << c.text;
    }
    o.setChartDescriptionKey(QStringLiteral("0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08"));
    // A fresh object starts with the default key, so the changed one can only have come through
    // optionsText and applyOptionsText.
    AppOptions reread;
    reread.applyOptionsText(o.optionsText());
    EXPECT_EQ(reread.chartDescriptionKey(), QStringLiteral("0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08"));
}

TEST(AppOptions, FlagsMasksAndTheirSideEffects) {
    TempStorage storage;
    AppOptions o;
    // The custom depths are set before the switch is turned on and count once it is on. Turning it
    // off makes the getters give 3, 8 and 20 again, whatever was set.
    o.setShallowShadingDepth(1);
    o.setSafetyShadingDepth(2);
    o.setCustomDepthShading(true);
    EXPECT_DOUBLE_EQ(o.shallowShadingDepth(), 1);
    o.setCustomDepthShading(false);
    EXPECT_EQ(std::make_tuple(o.shallowShadingDepth(), o.safetyShadingDepth(), o.deepShadingDepth()),
              std::make_tuple(3.0, 8.0, 20.0));
    o.setShowMagneticBearing(true);
    o.setFishingAiDisabled(true);
    EXPECT_TRUE(o.hasFlags(kShowMagneticBearingFlag | kFishingAiDisabledFlag));
    // hasFlags asks for every bit of the mask: one of these two is set and the other is not, so
    // the answer is false.
    EXPECT_FALSE(o.hasFlags(kShowMagneticBearingFlag | kUseOnlyDepthFlag));
    EXPECT_EQ(o.bearingSuffix(), QStringLiteral(" M"));
    // Clearing the bit through the general setter has the same effect as the named one: the suffix
    // is worked out from the flags when asked for.
    o.setFlags(false, kShowMagneticBearingFlag);
    EXPECT_EQ(o.bearingSuffix(), QString());
    o.clearFlags();
    EXPECT_EQ(o.boolFlags(), 0u);

    // The default mask is 15, bits 0 to 3, so sentence 4 exists but is off. Index 5 has no name
    // and reads as off.
    EXPECT_TRUE(o.autoPilotSentenceEnabled(0));
    EXPECT_TRUE(o.autoPilotSentenceEnabled(3));
    EXPECT_FALSE(o.autoPilotSentenceEnabled(4));
    EXPECT_FALSE(o.autoPilotSentenceEnabled(5));
    EXPECT_EQ(AppOptions::autoPilotSentenceName(4), QStringLiteral("BWC"));
    EXPECT_EQ(AppOptions::autoPilotSentenceName(5), QString());
    o.setAutoPilotSentenceEnabled(4, true);
    // Index 9 is out of range and must leave the mask alone: 15 plus 16 for sentence 4 gives 31,
    // while a stray bit 9 would add 512.
    o.setAutoPilotSentenceEnabled(9, true);
    EXPECT_EQ(o.autoPilotSentenceFlags(), 31u);
    o.resetAutoPilotSentences();
    EXPECT_EQ(o.autoPilotSentenceFlags(), 15u);
}

TEST(AppOptions, ByKindOperationsAndTheirFallbacks) {
    TempStorage storage;
    AppOptions o;
    // Kinds without a threshold of their own read as 0; setting one, as with 16 below, neither
    // throws nor disturbs the minimum depth alarm of kind 1.
    EXPECT_EQ(o.nmeaAlarmThreshold(3), 0);
    EXPECT_DOUBLE_EQ(o.nmeaAlarmThreshold(8), 21.0109);
    o.setNmeaAlarmThreshold(1, 7);
    o.setNmeaAlarmThreshold(16, 7);
    EXPECT_DOUBLE_EQ(o.minDepthAlarm(), 7);
    o.resetAlarmThresholds();
    EXPECT_DOUBLE_EQ(o.minDepthAlarm(), 5);
    // A kind without a comfortable value gives 99999, and the centis form is the same number times
    // one hundred, 9999900.
    EXPECT_EQ(o.comfortableValue(6), 99999);
    EXPECT_EQ(o.comfortableValueCentis(6), 9999900);
    EXPECT_EQ(o.comfortableTemperatureCentis(), 29426);
    EXPECT_EQ(o.comfortableWaveHeightCentis(), 150);

    // Weather unit 1 is kept as the distance unit under other codes: 2 stands for distance unit 0,
    // and 3 for distance unit 2. Code 0 has no counterpart, so the distance unit stays 2. A kind
    // that does not exist reads as -1.
    EXPECT_EQ(o.weatherUnit(1), 3);
    o.setWeatherUnit(1, 0);
    EXPECT_EQ(o.distanceUnit(), 2);
    o.setWeatherUnit(1, 2);
    EXPECT_EQ(o.distanceUnit(), 0);
    EXPECT_EQ(o.windSpeedUnitCode(), 2);
    o.setWeatherUnit(1, 3);
    EXPECT_EQ(o.distanceUnit(), 2);
    EXPECT_EQ(o.weatherUnit(1), 3);
    EXPECT_EQ(o.weatherUnit(7), -1);
}

TEST(AppOptions, TileCacheKey) {
    TempStorage storage;
    AppOptions o;
    // With nothing changed the key is empty, without even the separators.
    EXPECT_EQ(o.tileCacheKey(), QString());
    o.setColourScheme(1);
    EXPECT_EQ(o.tileCacheKey(), QStringLiteral("_______1______"));
    o.setColourScheme(0);
    o.setCustomDepthShading(true);
    // Custom shading at its default depths adds no value, yet the key is no longer empty: the bare
    // separators already tell these tiles from the default ones.
    EXPECT_EQ(o.tileCacheKey(), QStringLiteral("_____________"));
    o.setDeepShadingDepth(25.5);
    o.setDepthUnit(1);
    o.setDepthOffset(0.25f);
    o.setFishingAiDisabled(true);
    // The place between the separators tells which setting a value belongs to, so fields left at
    // their default stay empty instead of being dropped. The offset 0.25 is exact in a float and
    // prints without stray digits.
    EXPECT_EQ(o.tileCacheKey(), QStringLiteral("_1_______0.25___25.5__1"));
    EXPECT_EQ(o.styleUrl(), QStringLiteral("asset://styles/nautical-v6.json"));
}

// The paths by role, under the storage root and the assets folder.
TEST(AppOptions, DataPaths) {
    TempStorage storage;
    AppOptions o;
    const QString root = storage.root;
    EXPECT_EQ(o.storageRoot(), root);
    EXPECT_EQ(o.topDirForFiles(), root + "/mgldir/");
    EXPECT_EQ(o.vectorChartStorePath(), root + "/mgldir/dodiradod.db");
    EXPECT_EQ(o.tideDbPath(), root + "/mgldir/qovweather/qovweather3.db");
    EXPECT_EQ(o.weatherTilesetJsonPath(4), root + "/qov_pptgtiles.json");
    // An unknown tileset has no file name, which leaves the root with its separator.
    EXPECT_EQ(o.weatherTilesetJsonPath(9), root + "/");
    EXPECT_EQ(o.wmmCoefficientsPath(), root + "/geomag/WMM.COF");
    EXPECT_EQ(o.lakeTempStorePath(1), root + "/mgldir/qov_lake_temp_vector.db");
    EXPECT_EQ(o.weatherSourceStorePath(0), root + "/mgldir/wind_source_grib.db");
    EXPECT_EQ(o.mapStatePath(), root + "/persstate.db");
    EXPECT_TRUE(o.exportsFolder().endsWith(QStringLiteral("/seabrim_exports")));
    EXPECT_EQ(o.tileServiceCertificatePath(), QString());

    // The variable is set after the object was made and still counts, so the assets folder is
    // looked up at each call. Alarm 3 has no sound and gives the folder alone.
    qputenv("QOV_APP_ASSETS_DIR", "/opt/assets/");
    EXPECT_EQ(alarmSoundPath(4), QStringLiteral("/opt/assets/styles/minimum_wind_speed_breached.mp3"));
    EXPECT_EQ(alarmSoundPath(3), QStringLiteral("/opt/assets/"));
    o.setTileServiceCertificate(2);
    EXPECT_EQ(o.tileServiceCertificatePath(), QStringLiteral("/opt/assets/styles/qov_wmts/server.pem"));
    qputenv("QOV_APP_ASSETS_DIR", "");
    EXPECT_TRUE(assetsFolder().endsWith(QStringLiteral("/../Resources")));
    // The environment belongs to the whole process; left set, it would change the asset paths of
    // later tests.
    qunsetenv("QOV_APP_ASSETS_DIR");
}

// ----- Saved map view through the settings object

TEST(AppOptions, SavedMapStateIsReadAndDamagedOnesAreIgnored) {
    // One bad attribute discards the whole state. The NotANumber row has a good latitude of 10.5,
    // but its longitude cannot be read, so latitude and zoom both come out as the defaults.
    struct Case {
        const char* name;
        // The Deep row opens 200000 elements and closes none: reading it must end in the defaults,
        // not in an exhausted stack.
        QString text;
        double latitude;
        double zoom;
    } cases[] = {
        {"Good", QStringLiteral("<pers_state lat=\"10.5\" lon=\"20\" z=\"12\"/>"), 10.5, 12},
        {"NotANumber", QStringLiteral("<pers_state lat=\"10.5\" lon=\"abc\"/>"), 37.8120002746582, 5.49},
        {"OutOfRange", QStringLiteral("<pers_state lat=\"123\" z=\"3\"/>"), 37.8120002746582, 5.49},
        {"NaN", QStringLiteral("<pers_state z=\"nan\"/>"), 37.8120002746582, 5.49},
        {"NotXml", QStringLiteral("garbage"), 37.8120002746582, 5.49},
        {"Deep", QStringLiteral("<pers_state lat=\"10.5\">") + QStringLiteral("<a>").repeated(200000), 37.8120002746582,
         5.49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStorage storage;
        // Written before the settings object exists, so that the object finds the file however
        // early it reads it.
        writeTextToFile(storage.file(QStringLiteral("persstate.db")), c.text);
        AppOptions o;
        EXPECT_DOUBLE_EQ(o.persistentMapState()->latitude, c.latitude);
        EXPECT_DOUBLE_EQ(o.persistentMapState()->zoom, c.zoom);
    }
    TempStorage storage;
    AppOptions o;
    // The state is changed in place through the pointer and reaches the disk only with
    // saveMapState; the second object then reads it from the file.
    o.persistentMapState()->longitude = -122.4194;
    o.saveMapState();
    AppOptions read;
    // Kept to a hundred-thousandth of a degree (1.1 m), wherever the view is.
    EXPECT_NEAR(read.persistentMapState()->longitude, -122.4194, 1e-9);
}

// ----- Connections

namespace {

// Records the stop requests made while it lives. The installed function holds this object's
// address, so the object must not be copied or moved, and the tests declare it before AppOptions
// so that it is destroyed after it.
struct StopLog {
    std::vector<std::tuple<int, QString, int>> stops;
    StopLog() {
        setNmeaServiceStopFunction([this](int type, const QString& address, int number) {
            stops.emplace_back(type, address, number);
            return true;
        });
    }
    // Without this the process would keep calling into a destroyed log.
    ~StopLog() { setNmeaServiceStopFunction(nullptr); }
};

} // namespace

TEST(AppOptionsConnections, SerialRolesOnOnePortShareTheUnionOfTheirModes) {
    TempStorage storage;
    StopLog log;
    AppOptions o;
    EXPECT_EQ(o.gpsConnection().type, -1);
    EXPECT_EQ(o.gpsConnection().openMode, 1);
    o.setGpsConnection(kNmeaSerialPort, QStringLiteral("/dev/ttyS0"), 4800);
    // There was no earlier connection, so there is nothing to stop.
    EXPECT_TRUE(log.stops.empty());

    testing::internal::CaptureStdout();
    o.setGpsConnection(kNmeaSerialPort, QStringLiteral("/dev/ttyS0"), 4800);
    const std::string same = testing::internal::GetCapturedStdout();
    EXPECT_EQ(same,
              "Serial Port:  currInputMode does not need to change from NmeaReadOnlyMode to NmeaReadOnlyMode\n"
              "GpsSERVICE ARGS HAVENT CHANGED\n");
    EXPECT_TRUE(log.stops.empty());

    testing::internal::CaptureStdout();
    // The second role on the same port and baud rate needs writing as well as reading, so the mode
    // rises from 1 to 3 for both roles, and the port is stopped once because its mode changed.
    o.setAutoPilotConnection(kNmeaSerialPort, QStringLiteral("/dev/ttyS0"), 4800);
    const std::string merged = testing::internal::GetCapturedStdout();
    EXPECT_EQ(merged,
              "/dev/ttyS0 changed from NmeaReadOnlyMode to NmeaReadWriteMode\n"
              "AutoPilot OPEN MODE CHANGED SERVICE SERIALPORT IS BEING STOPPED\n");
    EXPECT_EQ(o.gpsConnection().openMode, 3);
    EXPECT_EQ(o.autoPilotConnection().openMode, 3);
    EXPECT_EQ(o.connectionArgs(0), o.connectionArgs(2));
    // An ASSERT, because the next line reads the first entry.
    ASSERT_EQ(log.stops.size(), 1u);
    EXPECT_EQ(log.stops[0], std::make_tuple(0, QStringLiteral("/dev/ttyS0"), 4800));
    EXPECT_TRUE(o.hasAutoPilotConnection());

    // Another baud rate is another connection.
    o.setAisConnection(kNmeaSerialPort, QStringLiteral("/dev/ttyS0"), 38400);
    EXPECT_EQ(o.aisConnection().openMode, 1);
}

TEST(AppOptionsConnections, NetworkConnectionsStopTheOldReaderUnlessShared) {
    TempStorage storage;
    StopLog log;
    AppOptions o;
    testing::internal::CaptureStdout();
    o.setGpsConnection(kNmeaTcpClient, QStringLiteral("boat.local"), 10110);
    o.setAisConnection(kNmeaTcpClient, QStringLiteral("boat.local"), 10110);
    // GPS still uses the same host and port, so dropping AIS stops nothing. When GPS then moves to
    // another host nobody shares the old one, and that is the single stop recorded, with the old
    // address.
    o.setAisConnection(kNmeaNoConnection, QString(), 0);
    o.setGpsConnection(kNmeaTcpClient, QStringLiteral("other.local"), 10110);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "Ais EXISTS IN OTHER FORM. OLD ONE WONT BE STOPPED\n"
              "Gps will be stopped if running.\n");
    ASSERT_EQ(log.stops.size(), 1u);
    EXPECT_EQ(log.stops[0], std::make_tuple(1, QStringLiteral("boat.local"), 10110));
    EXPECT_EQ(o.aisConnection().type, -1);
    EXPECT_EQ(o.gpsConnection().openMode, 3);
    o.setAisConnection(kNmeaUdpSender, QStringLiteral("10.0.0.2"), 2000);
    EXPECT_EQ(o.aisConnection().openMode, 2);
}
