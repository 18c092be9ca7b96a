/*
 * Exercises the options file "opts" from both ends: values are set through AppOptions and saved,
 * or text is put in the file by hand, and a newly constructed AppOptions then shows what was read.
 * AppOptions takes no path, so it finds its file through the process-wide device context, which
 * has to be prepared before the object is built. The later tests make saving or loading fail and
 * check that the previous file survives, or that a damaged one is moved aside while the program
 * carries on with its defaults.
 */
#include "app/core/app_options.hpp"
#include "app/core/file_utils.hpp"
#include "tests/support/file_size_limit.hpp"
#include "temp_storage.hpp"
#include "tests/support/small_disk.hpp"

#include <QDir>

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace qov;
using qov::test::TempStorage;

namespace {

// The tests compare this as a whole string, so the spacing counts too: two blanks after "options"
// and one before ">". Options missing here, such as the talker id or the base map, are written
// just when they differ from their defaults.
const QString kDefaultText = QStringLiteral(
    "<options  kph=\"2\" du=\"0\" sd=\"5\" mnm=\"1\" tos=\"0\" boolflags=\"0\" statsexport=\"0\" showvert=\"0\" >"
    "<gps></gps><ais></ais><apil></apil></options>");

// Decodes the whole file as UTF-8. A file that cannot be opened yields an empty string, so a
// comparison with real text fails instead of passing by accident.
QString fileText(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Has to run before the AppOptions under test is constructed, as the tests look at what that new
// object found in the file.
void writeOptions(const TempStorage& storage, const QString& text) {
    writeTextToFile(storage.file(QStringLiteral("opts")), text);
}

} // namespace

TEST(OptionsFile, FreshStartSavesExactlyTheDefaultText) {
    TempStorage storage;
    ASSERT_TRUE(storage.prepared);
    AppOptions options;
    // The text can be asked for before any file exists; it is built from the values in memory, and
    // save() must then put down the same characters.
    EXPECT_EQ(options.optionsText(), kDefaultText);
    options.save();
    EXPECT_EQ(fileText(storage.file(QStringLiteral("opts"))), kDefaultText);
    AppOptions again;
    EXPECT_EQ(again.optionsText(), kDefaultText);
    EXPECT_EQ(again.distanceUnit(), 2);
    // This and the next two values have no place in the default text, so the second instance can
    // have them from its built-in defaults alone.
    EXPECT_EQ(again.nmeaTalkerId(), QStringLiteral("EC"));
    EXPECT_TRUE(again.vpFlag());
    EXPECT_EQ(again.baseMap(), QStringLiteral("basemap"));
}

TEST(OptionsFile, ChangedValuesAreWrittenInTheirFormatsAndReadBack) {
    TempStorage storage;
    AppOptions options;
    options.setBoatDraft(3);
    options.setCruisingSpeed(1.28611);     // equal to the default: left out
    options.setFuelConsumption(7.25);
    options.setVpFlag(false);
    options.setColourScheme(1);
    options.setBoolFlags(0x80000000u | kTideCurrentsEnabledFlag);
    options.setCoordinateType(2);
    options.setDepthOffset(-1.5f);
    options.save();
    const QString text = fileText(storage.file(QStringLiteral("opts")));
    // The two numbers are formatted differently: the draft has six fixed decimals, 3 becoming
    // "3.000000", while the consumption 7.25 is written without padding. Changing either format
    // changes files that users already have.
    EXPECT_TRUE(text.contains(QStringLiteral(" bdr=\"3.000000\""))) << text.toStdString();
    // The blank before "cs" is needed. The colour scheme is saved as mcs="1", which contains
    // cs="1", so a search without the blank would find that attribute and the check would fail.
    EXPECT_FALSE(text.contains(QStringLiteral(" cs=")));
    EXPECT_TRUE(text.contains(QStringLiteral(" fc=\"7.25\"")));
    EXPECT_TRUE(text.contains(QStringLiteral(" vp=\"0\"")));
    EXPECT_TRUE(text.contains(QStringLiteral(" mcs=\"1\"")));
    // The flags are an unsigned 32-bit number in decimal: 0x80000000 is 2147483648, and the tide
    // current bit adds 128. Through a signed int the top bit would turn the text negative.
    EXPECT_TRUE(text.contains(QStringLiteral(" boolflags=\"2147483776\"")));

    AppOptions read;
    EXPECT_EQ(read.optionsText(), options.optionsText());
    EXPECT_DOUBLE_EQ(read.boatDraft(), 3.0);
    EXPECT_DOUBLE_EQ(read.cruisingSpeed(), 1.28611);
    EXPECT_FALSE(read.vpFlag());
    EXPECT_TRUE(read.isDuskColourScheme());
    EXPECT_EQ(read.boolFlags(), 0x80000000u | kTideCurrentsEnabledFlag);
    EXPECT_FLOAT_EQ(read.depthOffset(), -1.5f);
}

// Texts that would break the markup are escaped and read back unchanged.
TEST(OptionsFile, TextsThatLookLikeMarkupRoundTrip) {
    TempStorage storage;
    AppOptions options;
    options.setEmail(QString::fromUtf8("sk\xc3\xa9pper@example.org"));
    // In XML "]]>" closes a CDATA section. Were it copied into one as it stands, the section would
    // end after "host" and <evil/> would be parsed as an element of its own.
    options.setWho(QStringLiteral("host]]><evil/>"));
    options.setBaseMap(QStringLiteral("osm & \"friends\" <x>"));
    // The talker id is stored in the attribute "ti", where a bare quote would end the value early
    // and a bare "<" is not allowed at all.
    options.setNmeaTalkerId(QStringLiteral("\"<"));
    options.setGpsConnection(kNmeaTcpClient, QStringLiteral("gps]]>.local"), 10110);
    options.setAutoPilotConnection(kNmeaSerialPort, QStringLiteral("/dev/ttyUSB0"), 4800);
    options.save();
    AppOptions read;
    EXPECT_EQ(read.email(), options.email());
    // Compared with the literal and not with options.who(), so that a setter which quietly altered
    // the text would be noticed as well.
    EXPECT_EQ(read.who(), QStringLiteral("host]]><evil/>"));
    EXPECT_EQ(read.baseMap(), QStringLiteral("osm & \"friends\" <x>"));
    EXPECT_EQ(read.nmeaTalkerId(), QStringLiteral("\"<"));
    EXPECT_EQ(read.gpsConnection().name, QStringLiteral("gps]]>.local"));
    EXPECT_EQ(read.gpsConnection().number, 10110);
    EXPECT_EQ(read.autoPilotConnection().type, kNmeaSerialPort);
    EXPECT_EQ(read.autoPilotConnection().number, 4800);
    // The setter was given no open mode, yet the connection read back is write-only: the mode
    // belongs to the autopilot connection and is not a choice of the caller.
    EXPECT_EQ(read.autoPilotConnection().openMode, kNmeaWriteOnly);
    EXPECT_EQ(read.optionsText(), options.optionsText());
}

// One bad attribute costs only that option; everything else is read.
TEST(OptionsFile, BadAttributesFallBackOneByOne) {
    // Each case pairs a file text with its own checks, because the options worth looking at differ
    // from text to text. The checks run on an object freshly loaded from that text.
    struct Case {
        const char* name;
        QString text;
        std::function<void(const AppOptions&)> check;
    } cases[] = {
        {"BadKph",
         QStringLiteral("<options kph=\"x\" du=\"1\" tos=\"1\" al=\"9\" bdr=\"4.5\"><email>a@b.c</email></options>"),
         [](const AppOptions& o) {
             // "x" is no number, so the unit keeps its default 2, the kph="2" of the default text.
             // The attributes after it and the email element must still arrive.
             EXPECT_EQ(o.storedDistanceUnit(), 2);
             EXPECT_EQ(o.depthUnit(), 1);
             EXPECT_TRUE(o.tosFlag());
             EXPECT_DOUBLE_EQ(o.aisTargetLostMinutes(), 9);
             EXPECT_DOUBLE_EQ(o.boatDraft(), 4.5);
             EXPECT_EQ(o.email(), QStringLiteral("a@b.c"));
         }},
        {"NoTos",
         QStringLiteral("<options kph=\"0\" exportfile=\"1\"><bsk></bsk><who>me</who></options>"),
         [](const AppOptions& o) {
             EXPECT_FALSE(o.tosFlag());
             EXPECT_EQ(o.distanceUnit(), 0);
             EXPECT_TRUE(o.exportToDisk());
             // An empty <bsk> element counts as not given: the base map stays "basemap" instead of
             // becoming an empty name.
             EXPECT_EQ(o.baseMap(), QStringLiteral("basemap"));
             EXPECT_EQ(o.who(), QStringLiteral("me"));
         }},
        {"BadDuNegativeMcsBadExportfile",
         QStringLiteral("<other du=\"ft\" mcs=\"-1\" exportfile=\"yes\" coords=\"1\" ti=\"GPX\"/>"),
         [](const AppOptions& o) {
             // The root element here is called "other" and is still read, as coords and ti show.
             // "ft" and "yes" are not numbers and -1 is no colour scheme, so those three options
             // stay at their defaults.
             EXPECT_EQ(o.depthUnit(), 0);
             EXPECT_EQ(o.colourScheme(), 0u);
             EXPECT_FALSE(o.exportToDisk());
             EXPECT_EQ(o.coordinateType(), 1);
             EXPECT_EQ(o.nmeaTalkerId(), QStringLiteral("GPX"));
         }},
        {"OutOfRangeUnitsAreRepairedOnRead",
         QStringLiteral("<options kph=\"7\" du=\"9\"/>"),
         [](const AppOptions& o) {
             // An unreadable unit and an unknown one end differently. "x" leaves the default 2,
             // while 7 is a valid number and is stored as it is; distanceUnit() then answers 0 for
             // it, and the label follows with "km". Code that needs a usable unit has to call
             // distanceUnit(), not storedDistanceUnit().
             EXPECT_EQ(o.storedDistanceUnit(), 7);
             EXPECT_EQ(o.distanceUnit(), 0);
             EXPECT_EQ(o.depthUnit(), 0);
             EXPECT_EQ(o.distanceUnitLabel(), QStringLiteral("km"));
         }},
        {"NotXml", QStringLiteral("<options kph=\"1\""),
         [](const AppOptions& o) { EXPECT_EQ(o.optionsText(), kDefaultText); }},
        {"Empty", QString(), [](const AppOptions& o) { EXPECT_EQ(o.optionsText(), kDefaultText); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStorage storage;
        writeOptions(storage, c.text);
        AppOptions options;
        c.check(options);
    }
}

// The export destination added by hand to a file the program wrote: it is a
// number, on when greater than 0, under the lower-case name "exportfile".
// Saving writes it back as "1" while it is on and leaves it out while off.
TEST(OptionsFile, TheExportDestinationReadsAsANumberAddedByHand) {
    // The %1 stands among the other attributes and is replaced by the case's own text, name and
    // quotes included, so that quoting and spelling can vary as they would in a hand-edited file.
    const QString written = QStringLiteral(
        "<options  kph=\"0\" du=\"1\" sd=\"5\" mnm=\"1\" tos=\"0\" boolflags=\"128\" statsexport=\"0\" showvert=\"0\" %1 >"
        "<gps></gps><ais></ais><apil></apil></options>\n");
    const struct {
        const char* attribute;
        bool toDisk;
    } cases[] = {
        {"exportfile=\"1\"", true},
        {"exportfile='1'", true},
        {"exportfile=\"2\"", true},
        {"exportfile=\"0\"", false},
        {"exportfile=\"-1\"", false},
        {"exportfile=\"true\"", false}, // not a number
        {"exportfile=\"\"", false},
        {"exportFile=\"1\"", false}, // another attribute
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        TempStorage storage;
        writeOptions(storage, written.arg(QLatin1String(c.attribute)));
        AppOptions options;
        // An odd value is not damage. Even "true" or an empty value loads without a message to the
        // user.
        EXPECT_TRUE(options.takeLoadProblem().isEmpty());
        EXPECT_EQ(options.exportToDisk(), c.toDisk);
        // The attributes around it are read as well.
        EXPECT_EQ(options.distanceUnit(), 0);
        EXPECT_EQ(options.depthUnit(), 1);
        EXPECT_TRUE(options.tideCurrentsEnabled());
        // The text is normalised on the way out: a file with "2" gives exportfile="1". The count
        // on the next line catches a second copy of the attribute, and an off state written as "0"
        // instead of being left out.
        EXPECT_EQ(options.optionsText().contains(QStringLiteral(" exportfile=\"1\"")), c.toDisk);
        EXPECT_EQ(options.optionsText().count(QStringLiteral("exportfile=")), c.toDisk ? 1 : 0);
    }
}

// A value the Settings would refuse (a negative anchor radius, a unit code
// beyond its list, a number that is not finite) is refused in the file too:
// that option keeps its default, the reading goes on, and a value the
// Settings would take is read.
TEST(OptionsFile, ValuesTheSettingsRefuseKeepTheirDefaults) {
// Turns a member name into a lambda that returns this member as a double. Members of different
// numeric types thereby fit the one function type in the table, and a new row needs just the
// attribute and the member.
#define FIELD(f) [](const AppOptionValues& v) { return static_cast<double>(v.f); }
    struct Case {
        const char* attribute;
        std::vector<const char*> refused;
        const char* accepted;
        double acceptedValue;
        std::function<double(const AppOptionValues&)> value;
    } cases[] = {
        {"acr", {"-1", "0", "nan", "inf"}, "12.5", 12.5, FIELD(anchorAlarmRadius)},
        {"bdr", {"-0.5", "0", "nan"}, "1.8", 1.8, FIELD(boatDraft)},
        {"cs", {"-2", "0", "inf"}, "3.5", 3.5, FIELD(cruisingSpeed)},
        {"fc", {"nan", "inf"}, "5.5", 5.5, FIELD(fuelConsumption)},
        {"al", {"0", "-3", "nan"}, "7", 7.0, FIELD(aisTargetLostMinutes)},
        {"rrt", {"0", "-5"}, "1500", 1500.0, FIELD(routeRequestTimeout)},
        {"cwh", {"-0.01", "42949673", "nan"}, "2.5", 2.5, FIELD(comfortableWaveHeight)},
        {"ctm", {"-1", "inf"}, "300", 300.0, FIELD(comfortableTemperature)},
        {"cps", {"-1"}, "101000", 101000.0, FIELD(comfortablePressure)},
        {"cpc", {"-0.5"}, "0.002", 0.002, FIELD(comfortablePrecipitation)},
        {"cgu", {"-4"}, "9", 9.0, FIELD(comfortableGust)},
        {"do", {"nan", "inf", "-inf"}, "-1.5", -1.5, FIELD(depthOffset)},
        {"sdsh", {"nan"}, "4", 4.0, FIELD(shallowShadingDepth)},
        {"sfsh", {"inf"}, "9", 9.0, FIELD(safetyShadingDepth)},
        {"dpsh", {"-inf"}, "30", 30.0, FIELD(deepShadingDepth)},
        {"mda", {"nan"}, "-1", -1.0, FIELD(minDepthAlarm)},
        {"xda", {"inf"}, "100", 100.0, FIELD(maxDepthAlarm)},
        {"mws", {"nan"}, "1", 1.0, FIELD(minWindAlarm)},
        {"xws", {"-inf"}, "30", 30.0, FIELD(maxWindAlarm)},
        {"mnm", {"3", "-1"}, "0", 0.0, FIELD(networkMode)},
        {"mcs", {"2"}, "1", 1.0, FIELD(colourScheme)},
        {"fu", {"2", "-1"}, "0", 0.0, FIELD(fuelUnit)},
        {"pcu", {"3", "-1"}, "2", 2.0, FIELD(precipitationUnit)},
        {"psu", {"4"}, "0", 0.0, FIELD(pressureUnit)},
        {"tmu", {"3"}, "2", 2.0, FIELD(temperatureUnit)},
        {"coords", {"3", "-1"}, "2", 2.0, FIELD(coordinateType)},
    };
#undef FIELD
    // The expected fallbacks come from a default-constructed value set, so the table need not
    // repeat them and stays right when a default changes.
    const AppOptionValues defaults;
    for (const Case& c : cases) {
        // Puts the attribute in the middle. For "acr" and "-1" the text is <options tos="1"
        // acr="-1" sl="1"/>, and sl, which turns on the latitude and longitude bar, shows whether
        // reading went on past the refused value.
        const auto fileWith = [&](const char* text) {
            return QStringLiteral("<options tos=\"1\" ") + QLatin1String(c.attribute) + QStringLiteral("=\"") +
                   QLatin1String(text) + QStringLiteral("\" sl=\"1\"/>");
        };
        for (const char* text : c.refused) {
            SCOPED_TRACE(std::string(c.attribute) + "=" + text);
            TempStorage storage;
            writeOptions(storage, fileWith(text));
            AppOptions options;
            // A NaN that slipped through fails here as well, because NaN compares unequal to
            // everything, the default included.
            EXPECT_EQ(c.value(*options.values()), c.value(defaults));
            EXPECT_TRUE(options.showLatLonBar()); // read on after the refused value
            EXPECT_TRUE(options.takeLoadProblem().isEmpty());
        }
        SCOPED_TRACE(std::string(c.attribute) + "=" + c.accepted);
        TempStorage storage;
        writeOptions(storage, fileWith(c.accepted));
        AppOptions options;
        // Compared as floats because 1.8 or 0.002 has no exact binary form: a member held as float
        // and widened to double would differ from the double in the table, though it was read
        // correctly.
        EXPECT_FLOAT_EQ(static_cast<float>(c.value(*options.values())), static_cast<float>(c.acceptedValue));
        // Guards the table itself. If the accepted value were equal to the default, the row would
        // pass even with the attribute ignored, so a new row needs a value that differs from its
        // default.
        EXPECT_NE(c.value(*options.values()), c.value(defaults));
    }
}

// The setters take what the file takes: a refused value leaves the option
// as it was, whoever gives it.
TEST(OptionsFile, SettersRefuseWhatTheFileRefuses) {
    TempStorage storage;
    AppOptions options;
    options.setAnchorAlarmRadius(-20);
    // The options are checked once after the whole run of refused calls, so a refused value must
    // not take effect even for a moment that a later call would hide: no valid call comes in
    // between.
    options.setAnchorAlarmRadius(std::nan(""));
    options.setBoatDraft(0);
    options.setCruisingSpeed(-1);
    options.setFuelConsumption(std::numeric_limits<double>::infinity());
    options.setDepthOffset(std::numeric_limits<float>::quiet_NaN());
    options.setComfortableWaveHeight(-1);
    options.setCoordinateType(5);
    const AppOptionValues defaults;
    EXPECT_EQ(options.anchorAlarmRadius(), defaults.anchorAlarmRadius);
    EXPECT_EQ(options.boatDraft(), defaults.boatDraft);
    EXPECT_EQ(options.cruisingSpeed(), defaults.cruisingSpeed);
    EXPECT_EQ(options.fuelConsumption(), defaults.fuelConsumption);
    EXPECT_EQ(options.depthOffset(), defaults.depthOffset);
    EXPECT_EQ(options.comfortableWaveHeight(), defaults.comfortableWaveHeight);
    EXPECT_EQ(options.coordinateType(), defaults.coordinateType);
    // A valid value after the refused ones shows that a refusal does not block the setter for
    // later calls.
    options.setAnchorAlarmRadius(30);
    options.setFuelConsumption(-2); // the Settings take a negative consumption
    EXPECT_EQ(options.anchorAlarmRadius(), 30.0);
    EXPECT_EQ(options.fuelConsumption(), -2.0);
}

TEST(OptionsFile, SaveWithoutStorageRootReportsAndKeepsValues) {
    // Without a prepared root there is no place for the file. The object can still be built and
    // changed; trySave() returns false and fills the error text, while the values stay in memory.
    resetDeviceContextForTesting();
    AppOptions options;
    options.setBoatDraft(9);
    QString error;
    EXPECT_FALSE(options.trySave(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_DOUBLE_EQ(options.boatDraft(), 9);
    options.save(); // dropped quietly
}

// A save cut short by the disk keeps the previous file whole.
TEST(OptionsFile, FailedWriteKeepsThePreviousFile) {
    TempStorage storage;
    AppOptions options;
    options.setBoatDraft(3.5);
    options.save();
    const QString before = fileText(storage.file(QStringLiteral("opts")));
    // Makes the new text longer than 4000 bytes, well past the 1024 allowed below, while the
    // earlier file of a few hundred bytes fits. The save must therefore break off partway.
    options.setEmail(QString(4000, QLatin1Char('x')) + QStringLiteral("@example.org"));
    QString error;
    {
        // The limit lasts for this block. It has to be gone before the last trySave(), which is
        // expected to succeed with the same long email.
        qov::test::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.active);
        EXPECT_FALSE(options.trySave(&error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(fileText(storage.file(QStringLiteral("opts"))), before);
    // Looks for leftovers: a partly written temporary with "opts" in its name, hidden or not,
    // would make this more than one.
    EXPECT_EQ(QDir(storage.root).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("opts")).size(), 1);
    EXPECT_TRUE(options.trySave(&error)); // the next save goes through
}

// A save on a full disk says so in words, with what it needed and what was
// free, and keeps the previous file whole.
TEST(OptionsFile, SaveOnAFullDiskSaysSoInWords) {
    qovtest::SmallDisk disk(256);
    if (!disk.ok()) GTEST_SKIP() << disk.skipReason;
    // The first prepared root stays in force until a reset, so without this call a root left by an
    // earlier test would win and nothing would be written to the small disk.
    resetDeviceContextForTesting();
    ASSERT_TRUE(prepareDeviceContext(disk.path() + QStringLiteral("/root")));
    AppOptions options;
    options.setBoatDraft(3.5);
    QString error;
    ASSERT_TRUE(options.trySave(&error)) << error.toStdString();
    const QString before = fileText(disk.path() + QStringLiteral("/root/opts"));
    // Comes after the first save, which needs room to create the file that must survive.
    disk.fill();
    options.setEmail(QString(40000, QLatin1Char('x')) + QStringLiteral("@example.org"));
    EXPECT_FALSE(options.trySave(&error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error writing file: "))) << error.toStdString();
    // The email has 40,012 characters, and the rest of the text adds a few hundred at most. That
    // is a little over 39 KiB, which the message gives as 40.
    EXPECT_TRUE(error.contains(QStringLiteral(" (not enough free disk space: 40 KiB needed, 0 bytes free)")))
        << error.toStdString();
    EXPECT_EQ(fileText(disk.path() + QStringLiteral("/root/opts")), before);
    disk.free();
    EXPECT_TRUE(options.trySave(&error)) << error.toStdString();
    // The context would otherwise go on naming a root on the small disk after this test has ended.
    resetDeviceContextForTesting();
}

// A file that cannot be read costs only the options: the defaults are used,
// the file is kept aside under a new name and the user told once; a file 200,000
// elements deep is refused without reading it into a document.
TEST(OptionsFile, DamagedFilesAreKeptAsideAndSaidOnce) {
    // 200,000 times three characters are 600,000 bytes, which stays below the 1 MiB size cap. The
    // text is thus refused for its depth and not for its size; a longer element name could change
    // that.
    QString deep;
    for (int i = 0; i < 200000; ++i) deep += QStringLiteral("<o>");
    const struct {
        const char* name;
        QString text;
        const char* problem;
    } cases[] = {
        {"Deep", QStringLiteral("<options kph=\"1\">") + deep, "elements nested deeper than 32"},
        {"NotXml", QStringLiteral("<html><body><p>Hello</body></html>"), "mismatched tag"},
        {"CutShort", QStringLiteral("<options kph=\"1\""), "unclosed token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempStorage storage;
        writeOptions(storage, c.text);
        AppOptions options;
        EXPECT_EQ(options.optionsText(), kDefaultText);
        // Fetching the message also clears it, which is why it is kept in a variable here and the
        // second call below must come back empty.
        const QString problem = options.takeLoadProblem();
        EXPECT_TRUE(problem.contains(QLatin1String(c.problem))) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QStringLiteral("the default options are used"))) << problem.toStdString();
        EXPECT_TRUE(options.takeLoadProblem().isEmpty()) << "said once";
        EXPECT_FALSE(QFile::exists(storage.file(QStringLiteral("opts"))));
        // The part after the dash is not fixed, so the file is searched by pattern. The ASSERT on
        // the count must stay ahead of front(), which may not be called on an empty list.
        const QStringList aside = QDir(storage.root).entryList({QStringLiteral("opts.damaged-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        // The user has to be able to find the old file, so the message must contain the new name
        // as it is on the disk.
        EXPECT_TRUE(problem.contains(aside.front())) << problem.toStdString();
        EXPECT_EQ(fileText(storage.file(aside.front())), c.text) << "kept as it was";
        // The next save and start are ordinary again.
        options.setBoatDraft(2.5);
        // The damaged file has given up its name, so this save creates a new "opts" and the next
        // start finds nothing to complain about.
        options.save();
        AppOptions again;
        EXPECT_DOUBLE_EQ(again.boatDraft(), 2.5);
        EXPECT_TRUE(again.takeLoadProblem().isEmpty());
    }
}

// A file past the size cap is damaged too and never read whole: a link to a
// device that never ends, and a file with one attribute of 3 MiB.
TEST(OptionsFile, FilesPastTheSizeCapAreKeptAsideUnread) {
    // 3 << 20 is 3,145,728 bytes of value, three times the cap. The markup is complete and
    // correct, so size is the one reason left to refuse it.
    const QByteArray big =
        QByteArrayLiteral("<options kph=\"1\" email=\"") + QByteArray(3 << 20, 'x') + QByteArrayLiteral("\"></options>");
    for (const bool endless : {true, false}) {
        SCOPED_TRACE(endless ? "link to /dev/zero" : "3 MiB attribute");
        TempStorage storage;
        const QString path = storage.file(QStringLiteral("opts"));
        if (endless) {
            // The device reports no useful size and delivers zeros without end. The cap must
            // therefore be enforced while reading; a check of the file size beforehand would let
            // this through and the load would never finish.
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
        } else {
            writeBytesToFile(path, big);
        }
        AppOptions options;
        EXPECT_EQ(options.optionsText(), kDefaultText);
        const QString problem = options.takeLoadProblem();
        EXPECT_TRUE(problem.contains(QStringLiteral("the file is larger than 1 MiB"))) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QStringLiteral("the default options are used"))) << problem.toStdString();
        // Both questions are needed: exists() follows a link and speaks about its target, while
        // isSymLink() looks at the entry itself. Together they show that neither a file nor a
        // dangling link is left under the name.
        EXPECT_FALSE(QFileInfo::exists(path) || QFileInfo(path).isSymLink());
        // QDir::System is needed for the link, since Qt counts device files as system entries and
        // leaves them out of a listing of plain files.
        const QStringList aside =
            QDir(storage.root).entryList({QStringLiteral("opts.damaged-*")}, QDir::Files | QDir::System);
        ASSERT_EQ(aside.size(), 1);
        const QFileInfo kept(storage.file(aside.front()));
        if (endless) {
            // The link itself was renamed. Copying its contents instead would never come to an
            // end.
            EXPECT_EQ(kept.symLinkTarget(), QStringLiteral("/dev/zero"));
        } else {
            EXPECT_EQ(kept.size(), big.size());
        }
        options.setBoatDraft(2.5);
        options.save();
        AppOptions again;
        EXPECT_DOUBLE_EQ(again.boatDraft(), 2.5);
        EXPECT_TRUE(again.takeLoadProblem().isEmpty());
    }
}
