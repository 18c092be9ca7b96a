/*
 * Pins the exact texts in which coordinates, the saved map view, the kept window and the app's
 * identity are written and read back, together with what bad input gives. Most tests walk a table
 * of cases through a function and compare whole strings, so a change of one digit, space or
 * attribute order fails them. Bad input shows up in three ways: a thrown message, a line on
 * standard error, or an empty result, and the tests say which one applies. The identity tests
 * share state that outlasts a single test, so their order matters; the others build what they need
 * afresh.
 */
#include "app/core/app_identity.hpp"
#include "app/core/lat_lon_text.hpp"
#include "app/core/map_state.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/xml_helpers.hpp"
#include "app/core/file_utils.hpp"
#include "exception_message.hpp"

#include <QDomDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>

using namespace qov;

namespace {

// Expected texts take the sign from here, which keeps the string literals in this file plain
// ASCII.
QString deg() { return degreeSign(); }

} // namespace

// The last argument is true for a latitude and false for a longitude. In the split notations the
// number before it is the hemisphere: 0 for north or east, 1 for south or west, and it alone gives
// the sign.
TEST(LatLonText, ParsesTheThreeNotations) {
    EXPECT_DOUBLE_EQ(degreeStringToDouble(QStringLiteral("-90"), true), -90);
    EXPECT_DOUBLE_EQ(degreeStringToDouble(QStringLiteral("179.5"), false), 179.5);
    EXPECT_DOUBLE_EQ(degreeMinuteStringToDouble(QStringLiteral("45"), QStringLiteral("30"), 1, true), -45.5);
    // Sixty minutes is still allowed and counts as a whole degree: 10 + 60/60 = 11. The table of
    // bad entries below has 60.5 refused.
    EXPECT_DOUBLE_EQ(degreeMinuteStringToDouble(QStringLiteral("10"), QStringLiteral("60"), 0, true), 11);
    // With zero degrees and minutes there is no number that could carry a minus sign, so this
    // shows that the hemisphere is applied to the sum and not to the degrees.
    EXPECT_NEAR(degreeMinuteSecondStringToDouble(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("30"), 1, true),
                -30.0 / 3600, 1e-15);
    // 12 + 30/60 + 36/3600 = 12.51, made negative by hemisphere 1, west.
    EXPECT_DOUBLE_EQ(
        degreeMinuteSecondStringToDouble(QStringLiteral("12"), QStringLiteral("30"), QStringLiteral("36"), 1, false),
        -12.51);
}

// Some entries could fail more than one check, so the messages also fix which check speaks. 91
// degrees is refused as a degree figure, while 90 degrees 30 minutes passes that check and is
// refused only once the sum, 90.5, is known. A negative degree figure is refused even where the
// value would be in range, since the hemisphere gives the sign.
TEST(LatLonText, EachBadEntryGivesItsMessage) {
    // The parse is held as a callable so that it runs, and throws, only inside the helper that
    // collects the message, not while the table is being built.
    struct Case {
        std::function<void()> parse;
        const char* message;
    } cases[] = {
        {[] { degreeStringToDouble(QStringLiteral("90.0001"), true); }, "Latitude degrees should be between -90d and 90d"},
        {[] { degreeStringToDouble(QStringLiteral("-180.5"), false); }, "Longitude degrees should be between -180d and 180d"},
        {[] { degreeStringToDouble(QString(), true); }, "Empty degree string"},
        {[] { degreeStringToDouble(QStringLiteral("north"), true); }, "stringToDouble parse error:north"},
        {[] { degreeMinuteStringToDouble(QStringLiteral("90"), QStringLiteral("30"), 0, true); },
         "Latitude in degrees evaluates to 90.500000 which is outside -90d and 90d"},
        {[] { degreeMinuteStringToDouble(QStringLiteral("180"), QStringLiteral("1"), 1, false); },
         "Longitude in degrees evaluates to -180.016667 which is outside -180d and 180d"},
        {[] { degreeMinuteStringToDouble(QStringLiteral("10"), QStringLiteral("60.5"), 0, true); },
         "Minutes should be between 0 and 60."},
        {[] { degreeMinuteStringToDouble(QStringLiteral("-5"), QStringLiteral("1"), 0, false); },
         "Instead of negative degrees, please select west under hemisphere."},
        {[] { degreeMinuteStringToDouble(QStringLiteral("-5"), QStringLiteral("1"), 0, true); },
         "Instead of negative degrees, please select south under hemisphere."},
        {[] { degreeMinuteStringToDouble(QStringLiteral("91"), QStringLiteral("1"), 0, true); },
         "Latitude degrees cannot be higher than 90d."},
        {[] { degreeMinuteStringToDouble(QStringLiteral("5"), QStringLiteral("1"), 2, true); },
         "Invalid hemisphere selected for Latitude."},
        {[] { degreeMinuteStringToDouble(QStringLiteral("5"), QStringLiteral("1"), 2, false); },
         "Invalid hemisphere selected for Longitude."},
        {[] { degreeMinuteStringToDouble(QStringLiteral("5"), QString(), 0, false); }, "Empty minute string"},
        {[] { degreeMinuteSecondStringToDouble(QStringLiteral("5"), QStringLiteral("1"), QString(), 0, false); },
         "Empty seconds string"},
        {[] { degreeMinuteSecondStringToDouble(QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("61"), 0, false); },
         "Seconds should be between 0 and 60."},
    };
    for (const Case& c : cases) EXPECT_EQ(qov::test::exceptionMessage(c.parse), QString::fromUtf8(c.message));
}

// The second argument chooses degrees and minutes when true and adds seconds when false; the third
// chooses between N/S and E/W.
TEST(LatLonText, WritesMinutesAndSeconds) {
    EXPECT_EQ(degreesToDegreesMinSec(47.5, true, true), QStringLiteral("47") + deg() + QStringLiteral("30.000'N"));
    EXPECT_EQ(degreesToDegreesMinSec(-122.25, false, false),
              QStringLiteral("122") + deg() + QStringLiteral("15'0.000\"W"));
    EXPECT_EQ(coordinateTypeName(1), QStringLiteral("Deg. Min. Sec."));
    // A type number without a name gives an empty text and not an error.
    EXPECT_EQ(coordinateTypeName(3), QString());
}

// Each notation rounds the value once at its last shown place and carries:
// seconds or minutes that round up to 60 move into the next field, and the
// degrees may reach 90 or 180. A value that rounds to zero where it is
// shown has no minus sign and reads N or E.
TEST(LatLonText, EveryNotationCarriesItsRounding) {
    // The decimal form keeps a sign and takes no hemisphere, so it needs one expected text; the
    // other two turn the sign into a letter. For 54.3210987 the fraction gives 19.265922 minutes,
    // shown as 19.266, and 0.265922 of a minute gives 15.955 seconds.
    struct Case {
        const char* what;
        double value;
        bool isLatitude;
        const char* decimal;
        const char* minutesAndSeconds;
        const char* minutesOnly;
    } cases[] = {
        {"plain fractions", 54.3210987, true, "54.321099", "54 19'15.955\"N", "54 19.266'N"},
        {"seconds carry into the minutes", 10.4999999, true, "10.500000", "10 30'0.000\"N", "10 30.000'N"},
        {"seconds and minutes carry into the degrees", 10.9999999, true, "11.000000", "11 0'0.000\"N",
         "11 0.000'N"},
        {"south, carried", -33.9999999, true, "-34.000000", "34 0'0.000\"S", "34 0.000'S"},
        {"west", -122.25, false, "-122.250000", "122 15'0.000\"W", "122 15.000'W"},
        {"west of Greenwich by half a degree", -0.5, false, "-0.500000", "0 30'0.000\"W", "0 30.000'W"},
        {"zero", 0.0, true, "0.000000", "0 0'0.000\"N", "0 0.000'N"},
        {"minus zero", -0.0, false, "0.000000", "0 0'0.000\"E", "0 0.000'E"},
        {"a hair south of the equator", -1e-9, true, "0.000000", "0 0'0.000\"N", "0 0.000'N"},
        // Shown in seconds it is south; in thousandths of a minute it is 0.
        {"a thousandth of a second south", -2e-7, true, "0.000000", "0 0'0.001\"S", "0 0.000'N"},
        {"the north pole", 90.0, true, "90.000000", "90 0'0.000\"N", "90 0.000'N"},
        {"a hair below the north pole", 89.99999999, true, "90.000000", "90 0'0.000\"N", "90 0.000'N"},
        {"the south pole", -90.0, true, "-90.000000", "90 0'0.000\"S", "90 0.000'S"},
        {"a hair short of the south pole", -89.99999999, true, "-90.000000", "90 0'0.000\"S", "90 0.000'S"},
        {"180 east", 180.0, false, "180.000000", "180 0'0.000\"E", "180 0.000'E"},
        {"a hair west of 180", 179.99999999, false, "180.000000", "180 0'0.000\"E", "180 0.000'E"},
        {"180 west", -180.0, false, "-180.000000", "180 0'0.000\"W", "180 0.000'W"},
        {"a hair east of 180 west", -179.99999999, false, "-180.000000", "180 0'0.000\"W", "180 0.000'W"},
    };
    // The space of a case's text stands for the degree sign.
    const auto text = [](const char* written) { return QString::fromUtf8(written).replace(QLatin1Char(' '), deg()); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(degreesToDecimalText(c.value), QString::fromUtf8(c.decimal));
        EXPECT_EQ(degreesToDegreesMinSec(c.value, false, c.isLatitude), text(c.minutesAndSeconds));
        EXPECT_EQ(degreesToDegreesMinSec(c.value, true, c.isLatitude), text(c.minutesOnly));
    }
    // No text is written for a value that cannot be split into whole fields. 1e300 is finite, but
    // its degrees are far past what the whole-number parts can hold.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        EXPECT_EQ(degreesToDegreesMinSec(bad, false, true), QString()) << bad;
        EXPECT_EQ(degreesToDegreesMinSec(bad, true, false), QString()) << bad;
    }
}

// The parts every notation and the waypoint entry write from: one rounding
// at the asked place of the last field, then the split.
TEST(LatLonText, SplitDegreesRoundsOnceAndCarries) {
    // lastFieldUnits counts steps of the last shown decimal: 12.51 is 12 degrees 30 minutes 36
    // seconds, so two decimals give 3600 and none give 36. Without seconds the minutes are
    // themselves the last field, which is why -33.5 has minutes 0 and 300000 ten-thousandths of a
    // minute. The parts carry no sign.
    struct Case {
        double value;
        bool withSeconds;
        int decimals;
        long long degrees, minutes, lastFieldUnits;
    } cases[] = {
        {10.9999999, true, 3, 11, 0, 0},
        {10.9999999, true, 2, 11, 0, 0},
        {10.9999999, false, 4, 11, 0, 0},
        {-33.5, false, 4, 33, 0, 300000},
        {12.51, true, 2, 12, 30, 3600},
        {12.51, true, 0, 12, 30, 36},
        {179.99999999, false, 4, 180, 0, 0},
        {179.99999999, false, 6, 179, 0, 59999999}, // shown to the millionth: no carry
        {0.0, true, 6, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::optional<SexagesimalParts> parts = splitDegrees(c.value, c.withSeconds, c.decimals);
        // An assertion that ends the test, because the next statement reads through the optional.
        ASSERT_TRUE(parts) << c.value;
        EXPECT_EQ(std::make_tuple(parts->degrees, parts->minutes, parts->lastFieldUnits),
                  std::make_tuple(c.degrees, c.minutes, c.lastFieldUnits))
            << c.value << " seconds " << c.withSeconds << " decimals " << c.decimals;
    }
    EXPECT_TRUE(splitDegrees(0.0, true, 0)->isZero());
    // 2e-7 degrees is 0.00072 seconds, which rounds to one thousandth. The split is therefore not
    // zero, and a writer can still tell that the value lies south.
    EXPECT_FALSE(splitDegrees(-2e-7, true, 3)->isZero());
    // The limits of what can be split: six decimals work in the table above, while seven or a
    // negative count give nothing. The size of the value is bounded too, with 999999999 degrees
    // accepted and 1e9 refused, on the negative side as here.
    EXPECT_FALSE(splitDegrees(1.0, true, 7));
    EXPECT_FALSE(splitDegrees(1.0, true, -1));
    EXPECT_FALSE(splitDegrees(-1e9, false, 0));
    EXPECT_TRUE(splitDegrees(-999999999.0, false, 0));
}

TEST(MapState, DefaultViewAndTextForm) {
    const auto state = makeDefaultPersistentMapState(0);
    // The state holds the full figure; only the text is cut down to five decimals, with trailing
    // zeros dropped, so 37.8120002746582 is written as 37.812.
    EXPECT_DOUBLE_EQ(state->latitude, 37.8120002746582);
    EXPECT_EQ(state->toXmlText(),
              QStringLiteral("<pers_state  lat=\"37.812\" lon=\"-122.48\" z=\"5.49\" dir=\"0\" pitch=\"0\" ></pers_state>"));
    // The same resolution, a hundred-thousandth of a degree, everywhere on
    // the globe: beside 180 degrees as at 10 degrees east.
    struct Place {
        double latitude, longitude;
        const char* lat;
        const char* lon;
    } places[] = {{52.12345, 179.98765, "52.12345", "179.98765"},
                  {-17.65432, -179.99999, "-17.65432", "-179.99999"},
                  {54.5, 10.12345, "54.5", "10.12345"},
                  {-0.000001, 0, "0", "0"}};
    for (const Place& p : places) {
        // Starts from a copy of the default view, so that only the position differs from one place
        // to the next.
        PersistentMapState view = *state;
        view.latitude = p.latitude;
        view.longitude = p.longitude;
        const QString text = view.toXmlText();
        EXPECT_TRUE(text.contains(QStringLiteral("lat=\"%1\" lon=\"%2\"").arg(p.lat, p.lon))) << text.toStdString();
        PersistentMapState back;
        back.fromXmlText(text);
        // Half of the last written place, 0.00001 degrees, is the most that rounding can move a
        // coordinate.
        EXPECT_NEAR(back.latitude, p.latitude, 5e-6);
        EXPECT_NEAR(back.longitude, p.longitude, 5e-6);
    }
    // Region 44 and region -1 give the same centre, while 43 still has one of its own. Some
    // regions share a centre on purpose of the table: 21 with 19, and 28 with 14.
    EXPECT_EQ(defaultRegionCentre(44), defaultRegionCentre(-1));
    EXPECT_EQ(defaultRegionCentre(43), std::make_pair(64.9011f, 45.8027f));
    EXPECT_EQ(defaultRegionCentre(21), defaultRegionCentre(19));
    EXPECT_EQ(defaultRegionCentre(27), std::make_pair(20.72f, 58.97f));
    EXPECT_EQ(defaultRegionCentre(28), defaultRegionCentre(14));
    EXPECT_EQ(defaultRegionCentre(24), std::make_pair(-37.8516f, 144.8997f));

    PersistentMapState read;
    // The element's name is not checked, and a missing zoom reads as 1.
    read.fromXmlText(QStringLiteral("<other lat=\"1\" lon=\"2\"/>"));
    EXPECT_EQ(std::make_tuple(read.latitude, read.longitude, read.zoom), std::make_tuple(1.0, 2.0, 1.0));
    testing::internal::CaptureStderr();
    // Text that is not XML is reported on standard error without a line end and does not throw,
    // whereas a bad number inside good XML does throw.
    read.fromXmlText(QStringLiteral("not xml"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to parse persistentmap state");
    EXPECT_EQ(qov::test::exceptionMessage([&] { read.fromXmlText(QStringLiteral("<s lat=\"3\" z=\"x\"/>")); }),
              QStringLiteral("stringToDouble parse error:x"));
    // The failed read had a good lat of 3 ahead of its bad z, yet the latitude is still 1 from the
    // first read: a read that throws leaves the old position in place.
    EXPECT_DOUBLE_EQ(read.latitude, 1.0);
}

// The main window's place rides with the view: written after pitch only
// once a window has closed, read back whole, and a damaged set is said and
// left out while the view is read all the same.
TEST(MapState, TheKeptWindowsTextFormAndItsDamage) {
    PersistentMapState view = *makeDefaultPersistentMapState(0);
    // The first flag is written as wst 1 and the second as wst 2; neither gives 0. The screen name
    // holds a quote, angle brackets and an ampersand because it goes into an attribute and must be
    // escaped to come back whole.
    view.window = KeptWindowGeometry{QRect(-40, 25, 1024, 700), true, false, QStringLiteral("HDMI-1 \"<&>")};
    const QString text = view.toXmlText();
    EXPECT_EQ(text, QStringLiteral("<pers_state  lat=\"37.812\" lon=\"-122.48\" z=\"5.49\" dir=\"0\" pitch=\"0\" "
                                   "wx=\"-40\" wy=\"25\" ww=\"1024\" wh=\"700\" wst=\"1\" "
                                   "wsn=\"HDMI-1 &quot;&lt;&amp;&gt;\" ></pers_state>"));
    PersistentMapState back;
    back.fromXmlText(text);
    ASSERT_TRUE(back.window.has_value());
    EXPECT_EQ(*back.window, *view.window);

    // Left open, so that each case can add its attributes before the tag is closed.
    const QString head = QStringLiteral("<pers_state lat=\"54.5\" lon=\"10.3\" z=\"11\" ");
    // The five numbers count only as a set, while the screen name wsn may be absent. A figure must
    // first read as a whole number and then lie in range, and the message tells the two apart:
    // 2000000 is read and found out of range, but 99999999999 does not fit an int and is called no
    // whole number.
    struct Damaged {
        const char* what;
        QString attributes;
        std::string said; // on standard error
    } cases[] = {
        {"not a whole number", QStringLiteral("wx=\"1.5\" wy=\"0\" ww=\"800\" wh=\"600\" wst=\"0\""),
         "Saved window geometry ignored: wx is not a whole number: 1.5\n"},
        {"a comma", QStringLiteral("wx=\"1,000\" wy=\"0\" ww=\"800\" wh=\"600\" wst=\"0\""),
         "Saved window geometry ignored: wx is not a whole number: 1,000\n"},
        {"one missing", QStringLiteral("wx=\"10\" wy=\"20\" ww=\"800\" wst=\"0\""),
         "Saved window geometry ignored: wx, wy, ww, wh and wst are not all there\n"},
        {"no width", QStringLiteral("wx=\"10\" wy=\"20\" ww=\"0\" wh=\"600\" wst=\"0\""),
         "Saved window geometry ignored: out of range: 10,20 0x600 state 0\n"},
        {"far out", QStringLiteral("wx=\"2000000\" wy=\"20\" ww=\"800\" wh=\"600\" wst=\"0\""),
         "Saved window geometry ignored: out of range: 2000000,20 800x600 state 0\n"},
        {"an unknown state", QStringLiteral("wx=\"10\" wy=\"20\" ww=\"800\" wh=\"600\" wst=\"3\""),
         "Saved window geometry ignored: out of range: 10,20 800x600 state 3\n"},
        {"a screen name too long",
         QStringLiteral("wx=\"10\" wy=\"20\" ww=\"800\" wh=\"600\" wst=\"0\" wsn=\"") + QString(201, 'a') + "\"",
         "Saved window geometry ignored: out of range: 10,20 800x600 state 0, a screen name of 201 characters\n"},
                {"past a whole number's range", QStringLiteral("wx=\"10\" wy=\"20\" ww=\"99999999999\" wh=\"600\" wst=\"0\""),
         "Saved window geometry ignored: ww is not a whole number: 99999999999\n"},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.what);
        // A new state for each case, so that no window from an earlier read can be mistaken for
        // this one's.
        PersistentMapState read;
        testing::internal::CaptureStderr();
        read.fromXmlText(head + c.attributes + QStringLiteral("/>"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_FALSE(read.window.has_value());
        EXPECT_EQ(std::make_tuple(read.latitude, read.longitude, read.zoom), std::make_tuple(54.5, 10.3, 11.0));
    }
    // None of them: no window, and nothing said.
    PersistentMapState read;
    testing::internal::CaptureStderr();
    read.fromXmlText(head + QStringLiteral("/>"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(read.window.has_value());
    // One pixel by one pixel is accepted, and with no wsn the screen name is empty.
    read.fromXmlText(head + QStringLiteral("wx=\"0\" wy=\"0\" ww=\"1\" wh=\"1\" wst=\"2\"/>"));
    ASSERT_TRUE(read.window.has_value());
    EXPECT_EQ(*read.window, (KeptWindowGeometry{QRect(0, 0, 1, 1), false, true, QString()}));
}

TEST(XmlHelpers, ReadValuesOutOfElements) {
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QStringLiteral(
        "<r empty=\"\" a=\"x\"><p><q><n> 42 </n></q></p><n>7</n><c><![CDATA[a<b]]></c><bad>4x</bad><e><i/></e></r>")));
    const QDomElement r = doc.documentElement();
    bool found = false;
    // An empty attribute and a missing one return the same text; only the found flag tells them
    // apart.
    EXPECT_EQ(xmlAttributeValue(r, QStringLiteral("empty"), &found), QString());
    EXPECT_TRUE(found);
    EXPECT_EQ(xmlAttributeValue(r, QStringLiteral("none"), &found), QString());
    EXPECT_FALSE(found);
    // The search goes down through the tree in document order, so the n nested inside p and q wins
    // over the later direct child holding 7. The text comes back with its spaces, which the
    // whole-number reader below tolerates.
    EXPECT_EQ(xmlChildElementText(r, QStringLiteral("n")), QStringLiteral(" 42 "));
    EXPECT_EQ(xmlChildElementText(r, QStringLiteral("c")), QStringLiteral("a<b"));
    // An element that holds only another element has no text, and gives the same empty result as a
    // tag that is not there.
    EXPECT_EQ(xmlChildElementText(r, QStringLiteral("e")), QString());
    EXPECT_EQ(xmlChildElementText(r, QStringLiteral("zz")), QString());
    EXPECT_EQ(xmlChildElementTextOrEmpty(r, QStringLiteral("c")), QStringLiteral("a<b"));
    EXPECT_EQ(xmlChildElementInt(r, QStringLiteral("n")), 42);
    // The whole-number reader is stricter than the text reader: trailing letters or no text at all
    // is a parse error, and a missing tag throws a message of its own that names the tag.
    EXPECT_EQ(qov::test::exceptionMessage([&] { xmlChildElementInt(r, QStringLiteral("bad")); }), QStringLiteral("Value could not be parsed."));
    EXPECT_EQ(qov::test::exceptionMessage([&] { xmlChildElementInt(r, QStringLiteral("e")); }), QStringLiteral("Value could not be parsed."));
    EXPECT_EQ(qov::test::exceptionMessage([&] { xmlChildElementInt(r, QStringLiteral("zz")); }), QStringLiteral("Tag zz could not be found."));
}

TEST(AppIdentity, ReadsTheScrambledIdentityFile) {
    QTemporaryDir dir;
    AppTypeGen id;
    EXPECT_FALSE(id.load(dir.path() + "/app_type_gen.xml"));
    // Expects the built-in identity, so no configureAppTypeGen call may have succeeded earlier in
    // the same process. The title then follows each successful call below.
    EXPECT_EQ(aboutTitle(), QStringLiteral("Seabrim(v10.0-r0)"));
    writeScrambledTextFile(dir.path() + "/app_type_gen.xml", QStringLiteral("<any vs=\"11.2\" vi=\"7\"/>"));
    EXPECT_TRUE(configureAppTypeGen(dir.path()));
    EXPECT_EQ(aboutTitle(), QStringLiteral("Seabrim(v11.2-r7)"));
    // A revision that is not a number does not fail the load: the version moves to 12 while the
    // revision stays at the 7 read before. The folder is also given with a trailing slash here,
    // which must work as well.
    writeScrambledTextFile(dir.path() + "/app_type_gen.xml", QStringLiteral("<any vs=\"12\" vi=\"x\"/>"));
    EXPECT_TRUE(configureAppTypeGen(dir.path() + "/"));
    EXPECT_EQ(aboutTitle(), QStringLiteral("Seabrim(v12-r7)"));
    // An unclosed tag unscrambles but does not parse, so the call returns false and says why.
    writeScrambledTextFile(dir.path() + "/app_type_gen.xml", QStringLiteral("<any"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(configureAppTypeGen(dir.path()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to parse AppTypeGen");
}

// The identity file shipped in the assets folder carries the project's
// version, so the start-up finds it and About names the version built.
TEST(AppIdentity, TheShippedIdentityFileNamesTheProjectVersion) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(configureAppTypeGen(QStringLiteral(QOV_SOURCE_DIR "/assets")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Both macros must be string literals, since they are joined to the text around them at
    // compile time. When the project version changes, the vs in the shipped file has to change
    // with it, and its vi has to be 1 for this title.
    EXPECT_EQ(aboutTitle(), QStringLiteral("Seabrim(v" QOV_PROJECT_VERSION "-r1)"));
}
