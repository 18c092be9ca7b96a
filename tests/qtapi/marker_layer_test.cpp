// The marker layer on a recording map: the GeoJSON of marker groups,
// polylines and circle groups, icon uploads, hit tests and tap routing, and
// the overlays kept across style changes.

#include "engine/geojson/geojson.hpp"
#include "qtapi/circle_marker_group.hpp"
#include "qtapi/marker_geojson.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/overlay_manager.hpp"
#include "qtapi/polyline.hpp"
#include "tests/qtapi/fake_marker_layer_map.hpp"
#include "tests/qtapi/scrambled_icon.hpp"
#include "tests/support/qt_messages.hpp"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <limits>

using namespace navglh;
using qovtest::FakeMarkerLayerMap;

namespace {

// The length goes in with the pointer, so reading ends at the byte array's size and not at its
// first zero byte. A parse error is recorded without ending the test: the document then comes back
// as null, features() answers it with an empty list, and the caller's size check fails instead of
// a member lookup on nothing.
rapidjson::Document parse(const QByteArray& text) {
    rapidjson::Document doc;
    doc.Parse(text.constData(), std::size_t(text.size()));
    EXPECT_FALSE(doc.HasParseError()) << text.constData();
    return doc;
}

// The returned reference points into `doc`, so the document has to outlive it. Tests that read a
// list more than once keep the document in a named variable; those that write features(parse(...))
// use the result within the same expression, before the temporary dies. The fallback array is
// static for the same reason: it must still exist after the return.
const rapidjson::Value& features(const rapidjson::Document& doc) {
    static const rapidjson::Value none(rapidjson::kArrayType);
    if (!doc.IsObject() || !doc.HasMember("features")) return none;
    EXPECT_STREQ(doc["type"].GetString(), "FeatureCollection");
    return doc["features"];
}

// RapidJSON keeps members in the order they were read, so comparing this list with an expected one
// checks the order of the properties as well as their presence. A property written twice would
// show up twice.
std::vector<std::string> memberNames(const rapidjson::Value& object) {
    std::vector<std::string> names;
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) names.emplace_back(it->name.GetString());
    return names;
}


// A manager on a recording map; the map stays reachable through `map`.
struct Fixture {
    Fixture() {
        auto fake = std::make_unique<FakeMarkerLayerMap>();
        // The raw pointer has to be taken before the move, since `fake` is empty afterwards. From
        // then on the manager owns the map and `map` merely looks at it.
        map = fake.get();
        manager = std::make_shared<OverlayManager>(std::move(fake));
    }
    // The rotation flag is set before the first redraw because the symbol layer takes it over when
    // it is created; a later change waits for the layer to be made again. The group comes back
    // shared: the manager holds one reference, the test the other.
    std::shared_ptr<MarkerGroup> group(bool rotate = false) {
        auto g = std::make_shared<MarkerGroup>(manager.get(), 0);
        g->setRotateWithMap(rotate);
        manager->addMarkerGroup(g);
        return g;
    }
    std::shared_ptr<Polyline> polyline() {
        auto p = std::make_shared<Polyline>(manager.get());
        manager->addPolyline(p);
        return p;
    }
    // The colour is ARGB, so the default has its alpha byte at ff. The group draws its circles
    // opaque whatever that byte says.
    std::shared_ptr<CircleMarkerGroup> circles(double radius = 7, unsigned colour = 0xff800517, double stroke = 3) {
        auto c = std::make_shared<CircleMarkerGroup>(manager.get(), radius, colour, stroke, 0);
        manager->addCircleGroup(c);
        return c;
    }
    // Not owned. It dangles once the last reference to the manager is gone, so a test that lets
    // the fixture go out of scope must not read it afterwards.
    FakeMarkerLayerMap* map;
    std::shared_ptr<OverlayManager> manager;
};

// Scrambled PNG icons as the assets hold them.
class IconFolder {
public:
    // Returns the full path, in the form the marker calls take. Icon files are read during a
    // redraw and not when the marker is added, so the folder has to live until that redraw is
    // done.
    std::string write(const char* name, QColor colour, int size = 6) {
        return qovtest::writeScrambledIcon(dir.filePath(QString::fromLatin1(name)), colour, size);
    }
    // A path inside the same folder at which nothing is written, so that reading it fails.
    std::string missing() const { return dir.filePath(QStringLiteral("missing.png")).toStdString(); }

private:
    // The directory and the icons in it are deleted with this object.
    QTemporaryDir dir;
};

// The 1 before the text says that `icon` is already a sprite name: it reaches the source unchanged
// and no file is read. Tests that pass a file path call addMarkerAtLonLat() themselves with 0 in
// that place, which queues an upload for the next redraw.
std::shared_ptr<Marker> addSpriteMarker(MarkerGroup& group, double lon, double lat, const std::string& icon,
                                        const std::string& text = {}, float angle = 0, int anchor = 1) {
    return group.addMarkerAtLonLat(false, lon, lat, icon, false, anchor, 1.0f, angle, 1, text);
}

FeatureProperties props(std::vector<FeatureProperty> list) { return FeatureProperties{std::move(list)}; }

} // namespace

// ---- GeoJSON ----

TEST(MarkerGeoJson, MarkerPropertiesFollowAnchorTextAndAngle) {
    // `names` holds the property names in the order they are written. `imak` and `i` come with
    // each marker; `xx` and `yy` join them when the low byte of the anchor kind is 0, `t` when the
    // text is not empty, and `an` when the angle is not 0. So 0x100 gives the same four names as
    // 0.
    struct Case {
        int anchorKind;
        std::string text;
        float angle;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {1, "", 0.0f, {"imak", "i"}},
        {0, "", 0.0f, {"imak", "i", "xx", "yy"}},
        {0x100, "", 0.0f, {"imak", "i", "xx", "yy"}}, // only the low byte counts
        {1, "Buoy", 0.0f, {"imak", "i", "t"}},
        {0, "A", 45.3f, {"imak", "i", "xx", "yy", "t", "an"}},
    };
    std::vector<std::shared_ptr<Marker>> markers;
    for (const Case& c : cases) {
        markers.push_back(std::make_shared<UserMarker>(4.25, 51.5, "qov_id_7", c.anchorKind, c.angle, 1.0f, c.text));
    }
    const GeoJsonText out = markerFeatureCollection(markers);
    const rapidjson::Document doc = parse(out.text);
    const rapidjson::Value& list = features(doc);
    ASSERT_EQ(list.Size(), cases.size());
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
        const rapidjson::Value& f = list[i];
        EXPECT_STREQ(f["type"].GetString(), "Feature");
        EXPECT_STREQ(f["geometry"]["type"].GetString(), "Point");
        EXPECT_DOUBLE_EQ(f["geometry"]["coordinates"][0].GetDouble(), 4.25);
        EXPECT_DOUBLE_EQ(f["geometry"]["coordinates"][1].GetDouble(), 51.5);
        const rapidjson::Value& p = f["properties"];
        EXPECT_EQ(memberNames(p), cases[i].names) << "case " << i;
        EXPECT_EQ(p["i"].GetUint(), i);
        EXPECT_STREQ(p["imak"].GetString(), "qov_id_7");
        // The offset pair has fixed values and comes as a pair, so looking for `yy` is enough to
        // know that `xx` is there. The symbol layer reads the second one through its
        // icon-offset-y-perc token.
        if (p.HasMember("yy")) {
            EXPECT_EQ(p["xx"].GetDouble(), 0.0);
            EXPECT_EQ(p["yy"].GetDouble(), -0.5);
        }
    }
    // The angle is a float, and 45.3f widened to double is about 45.2999992. Reading 45.3 back
    // therefore shows that the number was written in the short decimal form of the float and not
    // from the widened value.
    EXPECT_DOUBLE_EQ(list[4]["properties"]["an"].GetDouble(), 45.3);
    EXPECT_EQ(out.written, cases.size());
    EXPECT_EQ(out.refused, 0u);
}

TEST(MarkerGeoJson, TextsWithQuotesAndControlCharactersStayValidJson) {
    // The entry with the invalid byte has to stay last: the loop below compares the texts
    // unchanged and stops one short of the end, and the last one is checked on its own against its
    // repaired form.
    const std::vector<std::string> texts = {
        "Cap \"Gris\" Nez", "slash/back\\slash", "line\nfeed\ttab", "vertical\vtab", "bell\x07", "\xc3\x85land",
        "bad \xff utf-8",
    };
    std::vector<std::shared_ptr<Marker>> markers;
    for (const std::string& t : texts) {
        // The icon name carries a quote too, as it goes into the JSON through the same kind of
        // string and would break the document just as a text would.
        markers.push_back(std::make_shared<UserMarker>(0, 0, "icon\"with quote", 1, 0.0f, 1.0f, t));
    }
    // The text is a temporary that dies at the end of this line. That is fine because RapidJSON's
    // Parse() copies the strings into the document; an in-place parse would leave them dangling.
    const rapidjson::Document doc = parse(markerFeatureCollection(markers).text);
    const rapidjson::Value& list = features(doc);
    ASSERT_EQ(list.Size(), texts.size());
    for (rapidjson::SizeType i = 0; i + 1 < list.Size(); ++i) {
        EXPECT_EQ(std::string(list[i]["properties"]["t"].GetString()), texts[i]);
        EXPECT_STREQ(list[i]["properties"]["imak"].GetString(), "icon\"with quote");
    }
    // A byte that is not UTF-8 becomes the replacement character.
    EXPECT_EQ(std::string(list[texts.size() - 1]["properties"]["t"].GetString()), "bad \xef\xbf\xbd utf-8");
}

// Three markers are bad in three different fields: "b" in its longitude, "c" in its latitude and
// "d" in its angle. JSON has no notation for NaN or infinity, so one such number written out would
// make the whole collection unreadable and take the good markers with it.
TEST(MarkerGeoJson, NonFiniteNumbersAreRefusedFeatureByFeature) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::shared_ptr<Marker>> markers = {
        std::make_shared<UserMarker>(1, 1, "a", 1, 0.0f, 1.0f, ""),
        std::make_shared<UserMarker>(nan, 1, "b", 1, 0.0f, 1.0f, ""),
        std::make_shared<UserMarker>(1, inf, "c", 1, 0.0f, 1.0f, ""),
        std::make_shared<UserMarker>(1, 1, "d", 1, float(nan), 1.0f, ""),
        std::make_shared<UserMarker>(2, 2, "e", 1, 0.0f, 1.0f, ""),
    };
    const GeoJsonText out = markerFeatureCollection(markers);
    EXPECT_EQ(out.written, 2u);
    EXPECT_EQ(out.refused, 3u);
    const rapidjson::Document doc = parse(out.text);
    const rapidjson::Value& list = features(doc);
    ASSERT_EQ(list.Size(), 2u);
    // The first feature was marker 0 and the second marker 4. Had the indexes been counted over
    // the written features, the second would say 1, and a hit on it would lead to marker "b".
    EXPECT_EQ(list[0]["properties"]["i"].GetUint(), 0u);
    EXPECT_EQ(list[1]["properties"]["i"].GetUint(), 4u) << "the index stays the marker's place in the group";
    EXPECT_EQ(out.text.indexOf("nan"), -1);

    // These coordinates are latitude first, so {nan, 1} has a bad latitude. One bad vertex refuses
    // the whole segment; leaving out just that vertex would draw a different line.
    std::vector<std::shared_ptr<std::vector<CLLocationCoordinate2D>>> segments = {
        std::make_shared<std::vector<CLLocationCoordinate2D>>(
            std::vector<CLLocationCoordinate2D>{{0, 0}, {nan, 1}}),
        std::make_shared<std::vector<CLLocationCoordinate2D>>(std::vector<CLLocationCoordinate2D>{{0, 0}, {1, 1}}),
    };
    // Labels belong to segments by position: "x" goes with the refused segment and the empty one
    // with the segment that is written. `anyLabel` speaks of what was written, which is why it
    // stays false here.
    const GeoJsonText lines = lineFeatureCollection(segments, {"x", ""});
    EXPECT_EQ(lines.written, 1u);
    EXPECT_EQ(lines.refused, 1u);
    EXPECT_FALSE(lines.anyLabel) << "the labelled segment was refused";
    EXPECT_EQ(features(parse(lines.text)).Size(), 1u);

    // Points are given as longitude and latitude, the reverse of the order in the segments above.
    const GeoJsonText points = pointFeatureCollection({{0, 0}, {inf, 0}, {1, 2}});
    EXPECT_EQ(points.written, 2u);
    EXPECT_EQ(features(parse(points.text)).Size(), 2u);
}

TEST(MarkerGeoJson, CoordinatesKeepTwelveDecimals) {
    // The second coordinate is 1e-12, the smallest step that twelve decimals can show. Its
    // tolerance below is 1e-13, ten times finer, so a writer with eleven decimals would give 0 and
    // fail.
    const GeoJsonText out = pointFeatureCollection({{-123.123456789012345, 0.000000000001}});
    const rapidjson::Document doc = parse(out.text);
    const rapidjson::Value& c = features(doc)[0]["geometry"]["coordinates"];
    EXPECT_NEAR(c[0].GetDouble(), -123.123456789012, 1e-12);
    EXPECT_NEAR(c[1].GetDouble(), 1e-12, 1e-13);
    // Points carry no properties member at all in the text, whereas an unlabelled line segment has
    // an empty one.
    EXPECT_FALSE(features(doc)[0].HasMember("properties"));
}

TEST(MarkerGeoJson, EscapeJsonString) {
    struct Case {
        std::string in, out;
    };
    for (const Case& c : std::vector<Case>{
             {"plain", "plain"},
             {"a\"b/c\\d\ne", "a\\\"b\\/c\\\\d\\ne"},
             {"\b\t\f\r", "\\b\\t\\f\\r"},
             {"v\vt", "v\\u000bt"},
             {"\xc3\xa9", "\xc3\xa9"},
         }) {
        EXPECT_EQ(escapeJsonString(c.in), c.out) << c.in;
    }
}

// The features handed to the map as values are those the text gives when
// read back: same order, same properties with the same value kinds, same
// markers left out. Coordinates agree to the text's twelve decimals.
TEST(MarkerGeoJson, FeatureValuesMatchTheTextReadBack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double longitude, latitude;
        std::string icon;
        int anchorKind;
        float angle;
        std::string text;
    };
    // The rows aim at places where two ways of producing a feature could part: coordinates that
    // round to zero at twelve decimals, whole-number angles, very small and very large ones, a
    // negative zero, a text with a zero byte, and invalid UTF-8 in both icon and text. The
    // explicit length 8 keeps the zero byte in the string, which would otherwise end at "nul".
    const std::vector<Case> cases = {
        {4.25, 51.5, "qov_id_7", 1, 0.0f, ""},
        {-178.2, -79.2, "qov_id_0", 0, 45.3f, "AIS \"target\" 10"},
        {-0.0000000000001, 1e-13, "", 0x100, 90.0f, "slash/back\\slash\nline\ttab\vvt"},
        {179.999999999999, 89.9, "icon\"q", 0, -5.0f, std::string("nul\0byte", 8)},
        {12.3456789012345678, -45.5, "bad \xff icon", 1, 123456790.0f, "bad \xc3 utf-8"},
        {nan, 0, "refused", 1, 0.0f, ""},
        {0, 0, "refused", 1, float(nan), ""},
        {1, 2, "tiny", 0, 1e-7f, "\xc3\x85land"},
        {3, 4, "huge", 0, 3.0e38f, ""},
        {5, 6, "negative zero angle", 0, -0.0f, ""},
    };
    std::vector<std::shared_ptr<Marker>> markers;
    for (const Case& c : cases) {
        markers.push_back(
            std::make_shared<UserMarker>(c.longitude, c.latitude, c.icon, c.anchorKind, c.angle, 1.0f, c.text));
    }
    // The null takes place 2, so the third row of the table becomes marker 3 while it is still the
    // third feature written.
    markers.insert(markers.begin() + 2, nullptr); // skipped, yet counts for the indexes

    const GeoJsonText text = markerFeatureCollection(markers);
    std::string error;
    const std::optional<navgl::GeoJSON> read =
        navgl::geojson::parse(std::string_view(text.text.constData(), std::size_t(text.text.size())), error);
    ASSERT_TRUE(read) << error;
    // A reference into `read`, which must therefore stay alive for the rest of the test.
    const auto& expected = std::get<navgl::FeatureCollection>(read->base());

    const MarkerFeatures values(markers);
    EXPECT_EQ(values.written(), text.written);
    EXPECT_EQ(values.refused(), text.refused);
    // The two refused rows are the one with the NaN longitude and the one with the NaN angle. The
    // null marker is not counted here: it is passed over, not refused.
    EXPECT_EQ(values.refused(), 2u);
    EXPECT_FALSE(values.empty());
    const navgl::FeatureCollection made = values.make();
    ASSERT_EQ(made.size(), expected.size());
    for (std::size_t k = 0; k < made.size(); ++k) {
        const auto& point = std::get<navgl::geometry::point<double>>(made[k].geometry.base());
        const auto& readPoint = std::get<navgl::geometry::point<double>>(expected[k].geometry.base());
        // The text rounds to twelve decimals, an error of at most 5e-13, whereas the values are
        // handed over without that step. Exact equality would fail on a row such as
        // 12.3456789012345678.
        EXPECT_NEAR(point.x, readPoint.x, 1e-12) << k;
        EXPECT_NEAR(point.y, readPoint.y, 1e-12) << k;
        // Strict on the value kind too: uint64 1 is not int64 1 nor 1.0.
        EXPECT_EQ(made[k].properties, expected[k].properties) << k;
        EXPECT_FALSE(made[k].id) << k;
    }
    // The value kinds the symbol layer's expressions meet.
    EXPECT_EQ(made[1].properties.at("an"), navgl::Value(45.3));
    // The engine's JSON reader turns a whole number into an integer kind, unsigned from 0 upwards
    // and signed below. So 90.0f has to arrive as uint64 90 and -5.0f as int64 -5, while 45.3
    // stays a double. A double 90.0 would compare unequal even though the number is the same.
    EXPECT_EQ(made[2].properties.at("an"), navgl::Value(uint64_t(90)));
    EXPECT_EQ(made[3].properties.at("an"), navgl::Value(int64_t(-5)));
    EXPECT_EQ(made[3].properties.at("t"), navgl::Value(std::string("nul\0byte", 8)));
    EXPECT_EQ(made[2].properties.at("i"), navgl::Value(uint64_t(3))) << "the null marker keeps its place";

    // With no markers there is still a valid, empty collection to hand to the map.
    EXPECT_TRUE(MarkerFeatures({}).empty());
    EXPECT_TRUE(MarkerFeatures({}).make().empty());
}

namespace {

// `text` read back by the engine's GeoJSON reader.
navgl::FeatureCollection readBack(const GeoJsonText& text) {
    std::string error;
    const std::optional<navgl::GeoJSON> read =
        navgl::geojson::parse(std::string_view(text.text.constData(), std::size_t(text.text.size())), error);
    EXPECT_TRUE(read) << error;
    // Without this return the next line would dereference an empty optional. The empty collection
    // lets the caller's size comparison fail in its place. On success the collection is copied
    // out, so the result does not depend on the local `read`.
    if (!read) return {};
    return std::get<navgl::FeatureCollection>(read->base());
}

// Serves both line strings and plain vectors of points, since it needs just size() and indexing
// with x and y. ASSERT_EQ leaves this helper alone and not the calling test, so after a size
// mismatch the caller goes on with its remaining checks.
template <class Points>
void expectSamePoints(const Points& made, const Points& read, const std::string& what) {
    ASSERT_EQ(made.size(), read.size()) << what;
    for (std::size_t v = 0; v < made.size(); ++v) {
        EXPECT_NEAR(made[v].x, read[v].x, 1e-12) << what << " vertex " << v;
        EXPECT_NEAR(made[v].y, read[v].y, 1e-12) << what << " vertex " << v;
    }
}

} // namespace

// A polyline's features handed over as values are those its text gives
// when read back: the same segments in the same order, the same vertices,
// the same labels (escaped or repaired alike), the same segments refused.
TEST(MarkerGeoJson, LineFeatureValuesMatchTheTextReadBack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    using Vertices = std::vector<CLLocationCoordinate2D>; // latitude, longitude
    // `written` says whether the segment should turn up as a feature. A false there covers two
    // different ends: passed over without a count (null or empty) and refused for a number that is
    // not finite.
    struct Case {
        const char* name;
        std::shared_ptr<Vertices> segment; // null: no segment at all
        std::string label;
        bool written;
    };
    // Takes the vertices by value so that a braced list can be written straight into the table and
    // moved into the shared vector.
    auto seg = [](Vertices vertices) { return std::make_shared<Vertices>(std::move(vertices)); };
    const std::vector<Case> cases = {
        {"plain", seg({{54.0, 10.0}, {54.1, 10.2}, {54.2, 10.1}}), "", true},
        {"labelled", seg({{0, 0}, {1, 1}}), "1.2 nm", true},
        {"null", nullptr, "skipped", false},
        {"empty", seg({}), "skipped", false},
        {"one vertex", seg({{-45.5, 179.999999999999}}), "", true},
        {"escapes", seg({{1, 2}, {3, 4}}), "say \"hi\" / back\\slash\nline\ttab\vvt", true},
        {"nul byte", seg({{1, 2}, {3, 4}}), std::string("nul\0byte", 8), true},
        {"bad utf-8", seg({{1, 2}, {3, 4}}), "bad \xff \xc3 utf-8", true},
        {"tiny and long", seg({{1e-13, -0.0000000000001}, {-79.2, 12.3456789012345678}}), "\xc3\x85land", true},
        {"not a number", seg({{0, 0}, {nan, 1}}), "refused", false},
        {"infinite", seg({{inf, 0}, {1, 1}}), "", false},
        {"last", seg({{-1, -1}, {-2, -2}}), "", true},
    };
    std::vector<std::shared_ptr<Vertices>> segments;
    std::vector<std::string> labels;
    for (const Case& c : cases) {
        segments.push_back(c.segment);
        labels.push_back(c.label);
    }
    // Eleven labels now stand beside twelve segments. A missing label has to count as an empty one
    // and must not be read past the end of the list.
    labels.pop_back(); // fewer labels than segments: the last goes unlabelled

    const GeoJsonText text = lineFeatureCollection(segments, labels);
    const navgl::FeatureCollection expected = readBack(text);
    const LineFeatures values(segments, labels);
    EXPECT_EQ(values.written(), text.written);
    EXPECT_EQ(values.refused(), text.refused);
    // Four rows are not written, yet two count as refused: "not a number" and "infinite". The null
    // and the empty segment have nothing in them that could be wrong.
    EXPECT_EQ(values.refused(), 2u);
    EXPECT_EQ(values.anyLabel(), text.anyLabel);
    EXPECT_TRUE(values.anyLabel());

    const navgl::FeatureCollection made = values.make();
    ASSERT_EQ(made.size(), expected.size());
    // `k` walks over the features made while the loop walks over the table, so it moves on just
    // for rows that are written. The check after the loop shows that no feature is left over.
    std::size_t k = 0;
    for (const Case& c : cases) {
        if (!c.written) continue;
        ASSERT_LT(k, made.size()) << c.name;
        const auto& line = std::get<navgl::geometry::line_string<double>>(made[k].geometry.base());
        expectSamePoints(line, std::get<navgl::geometry::line_string<double>>(expected[k].geometry.base()), c.name);
        ASSERT_EQ(line.size(), c.segment->size()) << c.name;
        // The vertex struct is latitude first and the geometry x first, so {54.0, 10.0} has to
        // become x 10 and y 54. Comparing with the source values is exact here because they do not
        // pass through text.
        EXPECT_EQ(line.front().x, c.segment->front().longitude) << c.name;
        EXPECT_EQ(line.front().y, c.segment->front().latitude) << c.name;
        // Strict on the value kinds too.
        EXPECT_EQ(made[k].properties, expected[k].properties) << c.name;
        EXPECT_FALSE(made[k].id) << c.name;
        ++k;
    }
    EXPECT_EQ(k, made.size());
    // Feature numbers are not table rows. With the null and the empty segment gone, the features
    // are plain, labelled, one vertex, escapes, nul byte and so on, which makes number 4 the one
    // with the zero byte.
    EXPECT_EQ(made[1].properties.at("t"), navgl::Value(std::string("1.2 nm")));
    EXPECT_EQ(made[4].properties.at("t"), navgl::Value(std::string("nul\0byte", 8)));
    // An empty label gives no `t` property at all, not an empty string.
    EXPECT_TRUE(made[0].properties.empty());
    EXPECT_TRUE(made.back().properties.empty()) << "no label beside it";

    // A refused labelled segment leaves no label behind.
    const std::vector<std::shared_ptr<Vertices>> refusedOnly = {seg({{0, 0}, {nan, 1}}), seg({{0, 0}, {1, 1}})};
    EXPECT_FALSE(LineFeatures(refusedOnly, {"x", ""}).anyLabel());
    EXPECT_EQ(LineFeatures(refusedOnly, {"x", ""}).make().size(), 1u);
    EXPECT_TRUE(LineFeatures({}, {}).empty());
    EXPECT_TRUE(LineFeatures({}, {}).make().empty());
}

// Circles alike: the same points in the same order, none refused that the
// text keeps, no properties.
TEST(MarkerGeoJson, PointFeatureValuesMatchTheTextReadBack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Three points are refused: {inf, 0}, {1, nan} and {-inf, -inf}. The last counts once although
    // both of its numbers are bad. That leaves four, with {1, 2} as number 3.
    const std::vector<std::pair<double, double>> points = {
        {0, 0}, {inf, 0}, {-123.123456789012345, 0.000000000001}, {1, nan}, {179.5, -85.05}, {-inf, -inf}, {1, 2}};
    const GeoJsonText text = pointFeatureCollection(points);
    const navgl::FeatureCollection expected = readBack(text);
    const PointFeatures values(points);
    EXPECT_EQ(values.written(), text.written);
    EXPECT_EQ(values.refused(), text.refused);
    EXPECT_EQ(values.refused(), 3u);
    const navgl::FeatureCollection made = values.make();
    ASSERT_EQ(made.size(), expected.size());
    std::vector<navgl::geometry::point<double>> madePoints, readPoints;
    for (std::size_t k = 0; k < made.size(); ++k) {
        madePoints.push_back(std::get<navgl::geometry::point<double>>(made[k].geometry.base()));
        readPoints.push_back(std::get<navgl::geometry::point<double>>(expected[k].geometry.base()));
        // The text has no properties member for points, and the reader gives an empty map for
        // that, so both sides have to be empty to agree.
        EXPECT_EQ(made[k].properties, expected[k].properties) << k;
        EXPECT_TRUE(made[k].properties.empty()) << k;
    }
    expectSamePoints(madePoints, readPoints, "circles");
    ASSERT_EQ(madePoints.size(), 4u);
    EXPECT_EQ(madePoints[3], navgl::geometry::point<double>(1, 2));
    EXPECT_TRUE(PointFeatures({}).empty());
}

// ---- marker groups ----

TEST(MarkerGroup, FirstRedrawAddsSourceAndSymbolLayerEvenWhenEmpty) {
    // The identifiers are empty until a redraw has put the group on the map, which is how the
    // tests tell whether it is there. An empty group still gets both its source and its layer, so
    // markers that come later need just new source data.
    Fixture f;
    auto group = f.group();
    EXPECT_TRUE(group->getSourceId().isEmpty());
    MarkerLayerTestAccess::redraw(*group);
    ASSERT_FALSE(group->getSourceId().isEmpty());
    ASSERT_FALSE(group->getLayerId().isEmpty());
    EXPECT_TRUE(f.map->sourceExists(group->getSourceId()));
    const QVariantMap source = f.map->sources.value(group->getSourceId());
    EXPECT_EQ(source.value("type").toString(), "geojson");
    EXPECT_EQ(features(parse(f.map->sourceData(group->getSourceId()))).Size(), 0u);

    const qovtest::FakeLayer layer = f.map->layers.value(group->getLayerId());
    EXPECT_EQ(layer.description.value("type").toString(), "symbol");
    EXPECT_EQ(layer.description.value("source").toString(), group->getSourceId());
    // A token in braces is replaced, feature by feature, with the property of that name. These
    // names have to match what markerFeatureCollection() writes: `imak` for the icon, `yy` for the
    // offset, `an` for the angle and `t` for the text.
    EXPECT_EQ(layer.layout.value("icon-image").toString(), "{imak}");
    EXPECT_EQ(layer.layout.value("icon-offset-y-perc").toString(), "{yy}");
    EXPECT_EQ(layer.layout.value("icon-angle").toString(), "{an}");
    EXPECT_EQ(layer.layout.value("text-field").toString(), "{t}");
    EXPECT_EQ(layer.layout.value("text-font").toList(), QVariantList{"osb"});
    EXPECT_TRUE(layer.layout.value("icon-allow-overlap").toBool());
    // A group that does not turn with the map leaves this property out and sets no value for it,
    // so the style's own default applies.
    EXPECT_FALSE(layer.layout.contains("icon-rotation-alignment"));
    EXPECT_EQ(layer.paint.value("text-color").value<QColor>(), QColor(Qt::white));

    // Later redraws update the same source and keep the layer.
    addSpriteMarker(*group, 3, 4, "s");
    const QString source0 = group->getSourceId(), layer0 = group->getLayerId();
    MarkerLayerTestAccess::redraw(*group);
    EXPECT_EQ(group->getSourceId(), source0);
    EXPECT_EQ(group->getLayerId(), layer0);
    // The counts tell the two paths apart: the first redraw added the source, the second replaced
    // its data. Adding it anew would give the group new identifiers and lose its place among the
    // layers.
    EXPECT_EQ(f.map->sourceAdds, 1);
    EXPECT_EQ(f.map->sourceUpdates, 1);
    EXPECT_EQ(features(parse(f.map->sourceData(source0))).Size(), 1u);
}

TEST(MarkerGroup, RotateWithMapCountsWhenTheLayerIsCreated) {
    Fixture f;
    auto rotating = f.group(true);
    MarkerLayerTestAccess::redraw(*rotating);
    EXPECT_EQ(f.map->layers.value(rotating->getLayerId()).layout.value("icon-rotation-alignment").toString(), "map");

    // `late` gets the flag after its layer exists. A further redraw updates the data but not the
    // layer's layout, so the property stays absent until the style change has taken the layer away
    // and a new one is built.
    auto late = f.group(false);
    MarkerLayerTestAccess::redraw(*late);
    late->setRotateWithMap(true);
    MarkerLayerTestAccess::redraw(*late);
    EXPECT_FALSE(f.map->layers.value(late->getLayerId()).layout.contains("icon-rotation-alignment"));
    f.manager->prepareForStyleChange();
    f.manager->onStyleLoaded();
    MarkerLayerTestAccess::redraw(*late);
    EXPECT_EQ(f.map->layers.value(late->getLayerId()).layout.value("icon-rotation-alignment").toString(), "map");
}

TEST(MarkerGroup, RemovingAMarkerRenumbersTheRest) {
    Fixture f;
    auto group = f.group();
    auto first = addSpriteMarker(*group, 1, 1, "a");
    addSpriteMarker(*group, 2, 2, "b");
    addSpriteMarker(*group, 3, 3, "c");
    // The group is searched for this very marker, so the second call finds nothing and must leave
    // "b" and "c" alone. The indexes afterwards are 0 and 1: they are places in the current list
    // and are not kept with the markers.
    group->removeMarker(first, false);
    group->removeMarker(first, false); // not there any more: nothing happens
    MarkerLayerTestAccess::redraw(*group);
    const rapidjson::Document doc = parse(f.map->sourceData(group->getSourceId()));
    const rapidjson::Value& list = features(doc);
    ASSERT_EQ(list.Size(), 2u);
    EXPECT_STREQ(list[0]["properties"]["imak"].GetString(), "b");
    EXPECT_EQ(list[0]["properties"]["i"].GetUint(), 0u);
    EXPECT_EQ(list[1]["properties"]["i"].GetUint(), 1u);
}

// Without overlap the layer lets the map's placement thin the markers, a
// marker's text going with its icon; the markers placed first come first
// in the source, keeping their own index, whatever the list holds.
TEST(MarkerGroup, WithoutOverlapTheMarkersPlacedFirstLeadTheSource) {
    Fixture f;
    // `plain` keeps the default settings and serves as the counterpart: the loop below expects the
    // three icon properties true for it and false for `thinned`, and the two text properties the
    // same for both.
    auto plain = f.group();
    MarkerLayerTestAccess::redraw(*plain);
    auto thinned = f.group();
    thinned->setAllowOverlap(false);
    std::vector<std::shared_ptr<Marker>> m;
    for (const char* icon : {"a", "b", "c", "d", "e"}) m.push_back(addSpriteMarker(*thinned, 1, 1, icon));
    // Added and taken out again, so that the table below has a marker which exists but is not in
    // the group.
    auto gone = addSpriteMarker(*thinned, 2, 2, "gone");
    thinned->removeMarker(gone, false);
    MarkerLayerTestAccess::redraw(*thinned);
    for (const auto& [group, overlap] : {std::make_pair(plain, true), std::make_pair(thinned, false)}) {
        const qovtest::FakeLayer layer = f.map->layers.value(group->getLayerId());
        for (const char* name : {"icon-allow-overlap", "icon-ignore-placement", "icon-optional"})
            EXPECT_EQ(layer.layout.value(name).toBool(), overlap) << name;
        EXPECT_FALSE(layer.layout.value("text-allow-overlap").toBool());
        EXPECT_TRUE(layer.layout.value("text-optional").toBool());
    }
    // Reads the source back as icon name plus index, so "d3" is the marker with icon "d" at place
    // 3 of the group. The order of the strings shows the order of the features, and the digit
    // shows that moving a feature forward did not renumber it.
    auto order = [&] {
        std::vector<std::string> out;
        const rapidjson::Document doc = parse(f.map->sourceData(thinned->getSourceId()));
        for (const rapidjson::Value& feature : features(doc).GetArray()) {
            const rapidjson::Value& p = feature["properties"];
            out.push_back(std::string(p["imak"].GetString()) + std::to_string(p["i"].GetUint()));
        }
        return out;
    };
    EXPECT_EQ(order(), (std::vector<std::string>{"a0", "b1", "c2", "d3", "e4"}));
    // For the first row the list d, a, e leads in the order given, and the rest, b and c, follow
    // in group order: d3 a0 e4 b1 c2. In the second row the repeated c counts once, and neither
    // the removed marker nor the null leaves a gap.
    const struct {
        std::vector<std::shared_ptr<Marker>> first;
        std::vector<std::string> order;
    } cases[] = {
        {{m[3], m[0], m[4]}, {"d3", "a0", "e4", "b1", "c2"}},
        {{m[2], m[2], gone, nullptr}, {"c2", "a0", "b1", "d3", "e4"}}, // once each; what is not in the group passed over
        {{}, {"a0", "b1", "c2", "d3", "e4"}},
    };
    for (const auto& c : cases) {
        // A new list replaces the former one and is not added to it; the empty list in the last
        // row brings back the plain group order.
        thinned->setPlacedFirst(c.first);
        MarkerLayerTestAccess::redraw(*thinned);
        EXPECT_EQ(order(), c.order);
    }
    // A marker placed first that leaves the group leaves the lead too; the
    // others are renumbered as ever.
    thinned->setPlacedFirst({m[4], m[1]});
    thinned->removeMarker(m[4], false);
    MarkerLayerTestAccess::redraw(*thinned);
    EXPECT_EQ(order(), (std::vector<std::string>{"b1", "a0", "c2", "d3"}));
}

// The last argument of these calls says whether to redraw at once. With false the changes gather
// in the group, and one redraw then carries the final state of them all: position, text and angle.
TEST(MarkerGroup, ChangesReachTheSourceAtTheNextRedraw) {
    Fixture f;
    auto group = f.group();
    auto marker = addSpriteMarker(*group, 1, 1, "a", "old");
    group->moveMarker(marker, 10.5, -20.25, false);
    group->changeMarkerTextToShow(marker, "new \"name\"", false);
    group->changeMarkerInitialAngle(marker, 90.0f, false);
    group->moveMarker(nullptr, 0, 0, false); // ignored
    group->changeMarkerTextToShow(nullptr, "x", false);
    MarkerLayerTestAccess::redraw(*group);
    const rapidjson::Document doc = parse(f.map->sourceData(group->getSourceId()));
    const rapidjson::Value& p = features(doc)[0]["properties"];
    EXPECT_STREQ(p["t"].GetString(), "new \"name\"");
    EXPECT_EQ(p["an"].GetDouble(), 90.0);
    EXPECT_EQ(features(doc)[0]["geometry"]["coordinates"][0].GetDouble(), 10.5);
    EXPECT_EQ(features(doc)[0]["geometry"]["coordinates"][1].GetDouble(), -20.25);

    // Clearing removes the markers but not the source, which stays on the map with an empty
    // collection.
    group->clear(false);
    MarkerLayerTestAccess::redraw(*group);
    EXPECT_EQ(features(parse(f.map->sourceData(group->getSourceId()))).Size(), 0u);
}

TEST(MarkerGroup, AMarkerWithoutAValidPositionIsLeftOutWithOneWarning) {
    Fixture f;
    auto group = f.group();
    addSpriteMarker(*group, 1, 1, "a", "Ma\"rk");
    auto broken = addSpriteMarker(*group, std::nan(""), 1, "b");
    addSpriteMarker(*group, 2, 2, "c");
    // The capture starts after the markers were added, so the line counted below comes from the
    // redraws.
    qovtest::QtMessages warnings(QtWarningMsg);
    MarkerLayerTestAccess::redraw(*group);
    // The second redraw is what shows that the warning is not repeated; it finds the same marker
    // without a position.
    MarkerLayerTestAccess::redraw(*group);
    ASSERT_EQ(warnings.lines().size(), 1u) << "said once while the same markers stay out";
    EXPECT_TRUE(warnings.lines()[0].startsWith("Markers left out")) << warnings.lines()[0].toStdString();
    const rapidjson::Document doc = parse(f.map->sourceData(group->getSourceId()));
    ASSERT_EQ(features(doc).Size(), 2u) << "the other markers are still drawn";
    // The marker left out keeps its place 1 in the group, so the one after it is still number 2 in
    // the source.
    EXPECT_EQ(features(doc)[1]["properties"]["i"].GetUint(), 2u);

    // A valid position brings the marker back at the next redraw. That needs no new message, so
    // the count stays at one.
    group->moveMarker(broken, 3, 3, false);
    MarkerLayerTestAccess::redraw(*group);
    EXPECT_EQ(features(parse(f.map->sourceData(group->getSourceId()))).Size(), 3u);
    EXPECT_EQ(warnings.lines().size(), 1u);
}

// The ratio is kept between 1 and 4. Values below the range, 0.5 as well as 0 and -3, become 1,
// and those above it become 4, infinity included. NaN compares false with everything and so needs
// a case of its own; it ends at 1. The limits themselves pass without a warning.
TEST(MarkerGroup, PixelRatioIsClampedWithAWarningWhenSet) {
    struct Case {
        float given;
        float kept;
        bool warns;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : std::vector<Case>{{1.0f, 1.0f, false},
                                           {2.0f, 2.0f, false},
                                           {4.0f, 4.0f, false},
                                           {0.0f, 1.0f, true},
                                           {-3.0f, 1.0f, true},
                                           {0.5f, 1.0f, true},
                                           {1000.0f, 4.0f, true},
                                           {inf, 4.0f, true},
                                           {nan, 1.0f, true}}) {
        Fixture f;
        IconFolder icons;
        const std::string path = icons.write("a.png", Qt::red);
        auto group = f.group();
        qovtest::QtMessages warnings(QtWarningMsg);
        // The warning comes from this call, before there is a redraw, so the marker already holds
        // the corrected value when its icon is uploaded.
        auto marker = group->addMarkerAtLonLat(false, 0, 0, path, false, 0, c.given, 0.0f, 0, "");
        EXPECT_EQ(static_cast<UserMarker*>(marker.get())->pixelRatio, c.kept) << c.given;
        EXPECT_EQ(warnings.lines().size(), c.warns ? 1u : 0u) << c.given;
        if (c.warns) {
            EXPECT_TRUE(warnings.lines()[0].startsWith("Marker pixel ratio out of range:"));
        }
        // The upload inside the redraw takes the kept ratio.
        MarkerLayerTestAccess::redraw(*group);
        ASSERT_EQ(f.map->images.size(), 1u);
        EXPECT_EQ(f.map->images.begin()->second.pixelRatio, c.kept);
    }
}

TEST(MarkerGroup, IconsUploadOncePerPathAndMissingFilesKeepTheCounter) {
    Fixture f;
    IconFolder icons;
    const std::string red = icons.write("red.png", Qt::red);
    const std::string blue = icons.write("blue.png", Qt::blue);
    auto group = f.group();
    auto a = group->addMarkerAtLonLat(false, 0, 0, red, false, 0, 1.0f, 0.0f, 0, "");
    // The same file as `a` with another ratio. The sprite is made from the first marker and shared
    // by the second, whose ratio of 2 has no effect on the image.
    auto b = group->addMarkerAtLonLat(false, 1, 1, red, false, 0, 2.0f, 0.0f, 0, "");
    auto lost = group->addMarkerAtLonLat(false, 2, 2, icons.missing(), false, 0, 1.0f, 0.0f, 0, "");
    auto c = group->addMarkerAtLonLat(false, 3, 3, blue, false, 0, 1.0f, 0.0f, 0, "");

    testing::internal::CaptureStderr();
    MarkerLayerTestAccess::redraw(*group);
    const std::string err = testing::internal::GetCapturedStderr();

    auto icon = [](const std::shared_ptr<Marker>& m) { return static_cast<UserMarker*>(m.get())->icon; };
    ASSERT_EQ(icon(a).rfind("qov_id_", 0), 0u) << icon(a);
    // The prefix "qov_id_" is seven characters long, so the number starts at position 7. It is
    // read from the marker and not assumed, which keeps the test independent of where the counter
    // stands when it starts.
    const unsigned long first = std::stoul(icon(a).substr(7));
    EXPECT_EQ(icon(b), icon(a));
    // After a failed upload the marker holds an empty icon name and no longer its path, so the map
    // is not asked for a sprite called like a file.
    EXPECT_EQ(icon(lost), "");
    EXPECT_EQ(icon(c), "qov_id_" + std::to_string(first + 1)) << "the failed icon took no number";
    EXPECT_NE(err.find("Already in sprite as:" + icon(a) + ":" + red), std::string::npos) << err;
    EXPECT_NE(err.find("Upload url to sprite failed:" + icons.missing()), std::string::npos) << err;
    // Four markers lead to two images: red once and blue once.
    EXPECT_EQ(f.map->imageAdds, 2);
    EXPECT_EQ(f.map->images.at(QString::fromStdString(icon(a))).pixelRatio, 1.0f) << "the first ratio stays";
    EXPECT_EQ(f.map->images.at(QString::fromStdString(icon(a))).image.pixelColor(2, 2), QColor(Qt::red))
        << "the file was unscrambled";
    // The failed upload leaves the queue as well, so a file that cannot be read is not tried again
    // at the next redraw.
    EXPECT_TRUE(MarkerLayerTestAccess::pendingUploads(*group).empty());
}

// The redraw's lines reach standard error complete and in marker order,
// the line of a known icon once however many markers use it (a second
// redraw adds none), control characters in paths made visible.
TEST(MarkerGroup, UploadLinesComeOnePerMarkerInOrder) {
    Fixture f;
    IconFolder icons;
    const std::string red = icons.write("red.png", Qt::red);
    const std::string odd = icons.write("odd\x1b.png", Qt::green);
    auto group = f.group();
    // Marker by marker: 0 uploads red and says nothing, 1 finds it known and gives the first line,
    // 2 fails and gives the second, 3 uploads the odd name silently, 4 is red again and already
    // reported, 5 gives the line for the odd icon. Hence three lines for six markers.
    for (const std::string& path : {red, red, icons.missing(), odd, red, odd}) {
        group->addMarkerAtLonLat(false, 0, 0, path, false, 0, 1.0f, 0.0f, 0, "");
    }
    testing::internal::CaptureStderr();
    MarkerLayerTestAccess::redraw(*group);
    const std::string err = testing::internal::GetCapturedStderr();
    const auto& markers = group->getUserMarkersV();
    auto icon = [&](int k) { return static_cast<UserMarker*>(markers[size_t(k)].get())->icon; };
    // The last five bytes of the path are the control character and ".png". They are cut off and
    // replaced by the visible form, a backslash followed by x1b.
    const std::string shownOdd = odd.substr(0, odd.size() - 5) + "\\x1b.png";
    EXPECT_EQ(err, "Already in sprite as:" + icon(0) + ":" + red + "\n" +
                       "Upload url to sprite failed:" + icons.missing() + "\n" +
                       "Already in sprite as:" + icon(3) + ":" + shownOdd + "\n");
    EXPECT_NE(icon(3), icon(0));
    // A thousand more markers with a known icon must not bring its line back: what has been
    // reported is remembered from one redraw to the next.
    for (int k = 0; k < 1000; ++k) group->addMarkerAtLonLat(false, 0, 0, red, false, 0, 1.0f, 0.0f, 0, "");
    testing::internal::CaptureStderr();
    MarkerLayerTestAccess::redraw(*group);
    const std::string again = testing::internal::GetCapturedStderr();
    EXPECT_EQ(again.find("Already in sprite as:"), std::string::npos) << again;
}

TEST(MarkerGroup, ShippedMarkerImagesAreUnscrambled) {
    // No manager is needed here, as uploadIconFile() works on a map directly. These files come
    // from the source tree, so this test checks the real assets against the reader, where the
    // others use icons written by the test helpers.
    FakeMarkerLayerMap map;
    for (const char* name : {"ball.png", "classa_ais_circle.png"}) {
        const std::string path = std::string(QOV_SOURCE_DIR "/assets/styles/naut_images/") + name;
        // Checked first so that a missing asset is reported with its path and not as a failed
        // upload.
        ASSERT_TRUE(QFile::exists(QString::fromStdString(path))) << path;
        EXPECT_TRUE(uploadIconFile(map, path, 2.0f, name)) << name;
        ASSERT_EQ(map.images.count(QString::fromLatin1(name)), 1u);
        EXPECT_GT(map.images.at(QString::fromLatin1(name)).image.width(), 0);
        EXPECT_EQ(map.images.at(QString::fromLatin1(name)).pixelRatio, 2.0f);
    }
}

TEST(MarkerGroup, AMarkerWhoseIconChangedTwiceKeepsItsIcon) {
    Fixture f;
    IconFolder icons;
    const std::string red = icons.write("red.png", Qt::red);
    const std::string blue = icons.write("blue.png", Qt::blue);
    auto group = f.group();
    auto marker = group->addMarkerAtLonLat(false, 0, 0, red, false, 0, 1.0f, 0.0f, 0, "");
    group->changeMarkerTextOrIcon(marker, false, blue, false, 0.0f, 0);
    // Both uploads are queued for the same marker, and the redraw goes through them one after the
    // other. The first one puts a sprite name into the marker's icon, so the second has to work
    // from the path that was queued with it. The marker must end with blue, the icon given last.
    ASSERT_EQ(MarkerLayerTestAccess::pendingUploads(*group).size(), 2u);
    MarkerLayerTestAccess::redraw(*group);
    const std::string name = static_cast<UserMarker*>(marker.get())->icon;
    ASSERT_FALSE(name.empty()) << "its sprite name was taken for a file path";
    EXPECT_EQ(f.map->images.at(QString::fromStdString(name)).image.pixelColor(1, 1), QColor(Qt::blue));
}

TEST(MarkerGroup, HitTestReadsTheFirstFeaturesIndex) {
    Fixture f;
    auto group = f.group();
    // Starts at a value the calls below do not produce, so that -1 shows the call wrote it. Before
    // the first redraw the group has no layer, and the answer comes without a query to the map.
    int index = 7;
    group->getMarkerUnderCursor(10, 10, index, 8, 8);
    EXPECT_EQ(index, -1) << "off the map";
    EXPECT_TRUE(f.map->queries.empty());

    MarkerLayerTestAccess::redraw(*group);
    struct Case {
        std::vector<FeatureProperties> found;
        int index;
    };
    // Properties arrive as text, and `i` is read like a C integer: leading blanks are skipped and
    // reading ends at the first other character, so "  12abc" is 12. "x" gives no number and the
    // next `i` of the same feature is tried. 99999999999 does not fit an int (at most 2147483647)
    // and gives -1.
    const std::vector<Case> cases = {
        {{}, -1},
        {{props({{"imak", "qov_id_1"}, {"i", "3"}})}, 3},
        {{props({{"i", "  12abc"}})}, 12},
        {{props({{"i", "x"}, {"i", "5"}})}, 5},
        {{props({{"i", "99999999999"}})}, -1},
        {{props({{"t", "no index"}}), props({{"i", "4"}})}, -1}, // only the first feature counts
        {{props({{"i", "2"}}), props({{"i", "4"}})}, 2},
    };
    for (const Case& c : cases) {
        // The handler holds `c` by reference and is set anew in each round, so it is used just
        // while that row is alive.
        f.map->answer = [&](const qovtest::QueryBox&, std::vector<FeatureProperties>& out) {
            out.insert(out.end(), c.found.begin(), c.found.end());
        };
        group->getMarkerUnderCursor(100, 50, index, 8, 6);
        EXPECT_EQ(index, c.index);
    }
    // The two sizes are distances from the cursor to the edge of the box: 100 minus and plus 8
    // gives 92 to 108, and 50 minus and plus 6 gives 44 to 56. The query names the group's own
    // layer, so markers of other groups cannot answer it.
    const qovtest::QueryBox& box = f.map->queries.back();
    EXPECT_EQ(box.x1, 92.0f);
    EXPECT_EQ(box.y1, 44.0f);
    EXPECT_EQ(box.x2, 108.0f);
    EXPECT_EQ(box.y2, 56.0f);
    EXPECT_EQ(box.layers, std::vector<std::string>{group->getLayerId().toStdString()});
}

// The map draws the features of a recent redraw; markers removed since
// have moved the others up the list. The index stays the drawn one; the
// marker under the cursor is the one the feature was made from, wherever it
// stands now, and none for one that is gone.
TEST(MarkerGroup, HitTestFindsTheMarkerAFeatureWasMadeFrom) {
    Fixture f;
    auto group = f.group();
    auto a = addSpriteMarker(*group, 1, 1, "ship", "ALPHA");
    auto b = addSpriteMarker(*group, 2, 2, "ship", "BRAVO");
    auto c = addSpriteMarker(*group, 3, 3, "ship", "CHARLIE");
    MarkerLayerTestAccess::redraw(*group); // drawn: ALPHA BRAVO CHARLIE
    // No redraw follows, so the map still draws three markers while the list holds two. In that
    // state the first table is checked.
    group->removeMarker(a, false);         // now: BRAVO CHARLIE
    struct Case {
        const char* what;
        FeatureProperties feature;
        std::shared_ptr<Marker> marker;
        int index; // as drawn
    };
    // A feature is matched by its properties with the redraws the group remembers. BRAVO at 1
    // matches the drawn list and gives `b`, although `c` stands at place 1 now. With the icon
    // "other" nothing matches, so the index is looked up in the present list: 1 gives `c`, and 2
    // lies past its end and gives none.
    const Case before[] = {
        {"moved up one", props({{"imak", "ship"}, {"i", "1"}, {"t", "BRAVO"}}), b, 1},
        {"past the end of the list now", props({{"imak", "ship"}, {"i", "2"}, {"t", "CHARLIE"}}), c, 2},
        {"removed", props({{"imak", "ship"}, {"i", "0"}, {"t", "ALPHA"}}), nullptr, 0},
        {"of no redraw kept: the marker now at its place", props({{"imak", "other"}, {"i", "1"}, {"t", "BRAVO"}}), c,
         1},
        {"of no redraw kept, past the end", props({{"imak", "other"}, {"i", "2"}}), nullptr, 2},
        {"no index", props({{"imak", "ship"}, {"t", "BRAVO"}}), nullptr, -1},
    };
    // Both redraws are now known: ALPHA, BRAVO, CHARLIE and then BRAVO, "CHARLIE 2". Index 1 with
    // the text BRAVO fits the older one alone and gives `b`, while index 1 with "CHARLIE 2" fits
    // the newest and gives `c`. Going by the index alone would confuse the two.
    const Case after[] = {
        {"the newest redraw first", props({{"imak", "ship"}, {"i", "0"}, {"t", "BRAVO"}}), b, 0},
        {"an older redraw still on the map", props({{"imak", "ship"}, {"i", "1"}, {"t", "BRAVO"}}), b, 1},
        {"a text changed since", props({{"imak", "ship"}, {"i", "1"}, {"t", "CHARLIE 2"}}), c, 1},
    };
    auto check = [&](const Case& k) {
        f.map->answer = [&](const qovtest::QueryBox&, std::vector<FeatureProperties>& out) { out.push_back(k.feature); };
        // The two calls answer different questions about the same feature: this one returns the
        // marker itself, the other the index as it was drawn. For a removed marker the first gives
        // null while the second still reports 0.
        EXPECT_EQ(group->markerUnderCursor(100, 50, 8, 8), k.marker) << k.what;
        int index = 7;
        group->getMarkerUnderCursor(100, 50, index, 8, 8);
        EXPECT_EQ(index, k.index) << k.what;
    };
    for (const Case& k : before) check(k);
    // The first table has to be done before this point, as the redraw below changes what the group
    // remembers and what counts as newest.
    group->changeMarkerTextToShow(c, "CHARLIE 2", false);
    MarkerLayerTestAccess::redraw(*group); // drawn: BRAVO "CHARLIE 2"
    for (const Case& k : after) check(k);
}

TEST(MarkerGroup, VisibilityFollowsTheLayer) {
    Fixture f;
    auto group = f.group();
    // Without a layer there is nothing to be visible, so the answer is false until the first
    // redraw has made one.
    EXPECT_FALSE(group->getVisibility());
    group->setVisibility(true); // no layer yet: nothing
    MarkerLayerTestAccess::redraw(*group);
    EXPECT_TRUE(group->getVisibility());
    group->setVisibility(false);
    EXPECT_FALSE(f.map->layers.value(group->getLayerId()).visible);
    EXPECT_FALSE(group->getVisibility());
}

// The world is a square of 512 pixels at zoom 0 and doubles with each step, so the equator lies at
// y 256 and, at zoom 1, at 512. Longitude 190 wraps to -170 and gives about 14.2, but 180 itself
// is not wrapped and stays at the right edge, 512. Latitude 85.0511287798066 is where Web Mercator
// becomes square, hence y 0.
TEST(MarkerGroup, MercatorWorldPixels) {
    struct Case {
        double lat, lon;
        int zoom;
        double x, y;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 0, 256, 256},
                                           {0, 190, 0, 512.0 * (-170.0 / 360 + 0.5), 256},
                                           {0, -180, 1, 0, 512},
                                           {85.0511287798066, 180, 0, 512, 0}}) {
        double out[2];
        MarkerGroup::getMercatorCoordinatesAtZoom(c.lat, c.lon, c.zoom, out);
        EXPECT_NEAR(out[0], c.x, 1e-9) << c.lat << "," << c.lon;
        // The looser limit for y allows for the rounding of the logarithm and trigonometry behind
        // it, which is largest near the top edge; x is plain arithmetic.
        EXPECT_NEAR(out[1], c.y, 1e-6) << c.lat << "," << c.lon;
    }
}

TEST(MarkerGroup, OutlivingItsMapIsHarmless) {
    // Declared outside the block so that the references outlast the fixture. The group has been on
    // a map, the polyline has not, which covers both states in which the map can go away.
    std::shared_ptr<MarkerGroup> kept;
    std::shared_ptr<Polyline> line;
    {
        Fixture f;
        kept = f.group();
        line = f.polyline();
        MarkerLayerTestAccess::redraw(*kept);
    }
    // The manager and its map are gone: the overlays do nothing.
    addSpriteMarker(*kept, 1, 1, "a");
    MarkerLayerTestAccess::redraw(*kept);
    int index = 0;
    kept->getMarkerUnderCursor(0, 0, index, 8, 8);
    // The index was 0, a valid place since the group now holds a marker, so -1 has to come from
    // the call.
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(kept->getVisibility());
    line->setLineColor(0xff0000ff);
    // The destructors run with the map gone and must not try to take layers off it.
    kept.reset();
    line.reset();
}

// ---- tap routing ----

TEST(TapRouting, TheFirstGroupWithAMarkerThereTakesTheTap) {
    Fixture f;
    EXPECT_FALSE(f.manager->handleTapForMarkerPins(5, 5)) << "no groups";

    auto silent = f.group(); // no tap handler: never asked
    auto first = f.group();
    auto second = f.group();
    // The silent group is redrawn like the others, so it has a layer and could answer. What keeps
    // it out is the missing callback alone.
    for (auto* g : {silent.get(), first.get(), second.get()}) MarkerLayerTestAccess::redraw(*g);
    std::vector<std::pair<MarkerGroup*, int>> calls;
    // Has no captures and gets the list through the user pointer that setTapCallback() stored, in
    // the way a C callback does.
    auto record = [](MarkerGroup* g, int index, void* user) {
        static_cast<std::vector<std::pair<MarkerGroup*, int>>*>(user)->push_back({g, index});
    };
    first->setTapCallback(&calls, record);
    second->setTapCallback(&calls, record);

    // Markers of both groups lie under (50, 50); nothing lies at (300, 300).
    f.map->answer = [&](const qovtest::QueryBox& box, std::vector<FeatureProperties>& out) {
        if (box.x1 <= 50 && box.x2 >= 50 && box.y1 <= 50 && box.y2 >= 50) {
            out.push_back(props({{"imak", "x"}, {"i", box.layers[0] == first->getLayerId().toStdString() ? "1" : "0"}}));
        }
    };
    // The tap is 5 pixels off the marker in both directions, so it hits because the query covers a
    // box around the finger and not a single point.
    EXPECT_TRUE(f.manager->handleTapForMarkerPins(45, 55));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, first.get());
    EXPECT_EQ(calls[0].second, 1);
    EXPECT_EQ(f.map->queries.size(), 1u) << "the second group is not asked";

    calls.clear();
    EXPECT_FALSE(f.manager->handleTapForMarkerPins(300, 300)) << "empty water";
    EXPECT_TRUE(calls.empty());

    f.manager->prepareForStyleChange();
    // Emptied first so that the check below concerns the last tap alone.
    f.map->queries.clear();
    EXPECT_FALSE(f.manager->handleTapForMarkerPins(50, 50));
    EXPECT_TRUE(f.map->queries.empty()) << "no query while the style reloads";
    EXPECT_TRUE(calls.empty());
}

// ---- overlay manager ----

TEST(OverlayManager, OverlaysComeBackAfterAStyleUrlLoads) {
    Fixture f;
    IconFolder icons;
    const std::string red = icons.write("red.png", Qt::red);
    auto group = f.group();
    // Both markers use one file, so one image has to be on the map after the reload as well.
    group->addMarkerAtLonLat(false, 1, 1, red, false, 0, 1.0f, 0.0f, 0, "one");
    group->addMarkerAtLonLat(false, 2, 2, red, false, 0, 1.0f, 0.0f, 0, "two");
    auto line = f.polyline();
    const double lons[] = {0, 1}, lats[] = {0, 1};
    line->addLineSegment(lons, lats, 2, false, nullptr);
    auto circles = f.circles();
    circles->setPointWithLonLats({{0, 0}}, false);
    for (int i = 0; i < 1; ++i) {
        MarkerLayerTestAccess::redraw(*group);
        MarkerLayerTestAccess::redraw(*line);
        MarkerLayerTestAccess::redraw(*circles);
    }
    // Kept aside because the group gives up its identifiers when it leaves the style.
    const QString oldSource = group->getSourceId(), oldLayer = group->getLayerId();
    const QByteArray oldData = f.map->sourceData(oldSource);

    f.manager->prepareForStyleChange();
    EXPECT_TRUE(f.manager->isReloadingStyle());
    EXPECT_TRUE(f.map->sources.isEmpty()) << "every overlay left the old style";
    EXPECT_TRUE(f.map->layers.isEmpty());
    EXPECT_TRUE(group->getSourceId().isEmpty());
    MarkerLayerTestAccess::redraw(*group); // a redraw while reloading does nothing
    EXPECT_TRUE(f.map->sources.isEmpty());

    f.map->replaceStyle();
    f.manager->onStyleLoaded(); // throttles of 0 ms run at once
    EXPECT_FALSE(f.manager->isReloadingStyle());
    ASSERT_FALSE(group->getSourceId().isEmpty());
    EXPECT_NE(group->getSourceId(), oldSource);
    EXPECT_NE(group->getLayerId(), oldLayer);
    // The comparison is byte for byte, and the data contains the sprite names. A second upload
    // under fresh names would draw the same picture but fail here.
    EXPECT_EQ(f.map->sourceData(group->getSourceId()), oldData) << "same markers, same sprite names";
    EXPECT_EQ(f.map->images.size(), 1u) << "the icon is in the new style under its old name";
    EXPECT_FALSE(line->getLineLayerId().isEmpty());
    // No width was set on this line, so 8 is what a polyline starts with.
    EXPECT_EQ(f.map->layers.value(line->getLineLayerId()).paint.value("line-width").toDouble(), 8.0);
    EXPECT_FALSE(circles->getLayerId().isEmpty());
    // One symbol, one line and one circle layer. The line has no labels and therefore adds no
    // second layer.
    EXPECT_EQ(f.map->layers.size(), 3);
}

TEST(OverlayManager, OverlaysComeBackAfterAStyleFromJson) {
    Fixture f;
    auto group = f.group();
    addSpriteMarker(*group, 1, 1, "s", "name with \"quote\"");
    MarkerLayerTestAccess::redraw(*group);
    const QString oldLayer = group->getLayerId();
    // A style from JSON takes the place of the old one without a warning.
    f.map->replaceStyle();
    // There was no prepareForStyleChange(), so the group still holds identifiers of a layer and a
    // source that went away with the old style. The manager has to drop them before the redraw;
    // otherwise the group would go on as if its layer were there.
    f.manager->onStyleLoaded();
    ASSERT_FALSE(group->getLayerId().isEmpty());
    EXPECT_NE(group->getLayerId(), oldLayer);
    EXPECT_TRUE(f.map->layerExists(group->getLayerId())) << "the layer was created again";
    EXPECT_EQ(f.map->layers.value(group->getLayerId()).layout.value("icon-image").toString(), "{imak}");
    EXPECT_STREQ(features(parse(f.map->sourceData(group->getSourceId())))[0]["properties"]["t"].GetString(),
                 "name with \"quote\"");
}

TEST(OverlayManager, AFailedStyleLoadPutsTheOverlaysBackOnTheKeptStyle) {
    Fixture f;
    auto group = f.group();
    addSpriteMarker(*group, 1, 1, "s");
    auto circles = f.circles();
    MarkerLayerTestAccess::redraw(*group);
    MarkerLayerTestAccess::redraw(*circles);

    // With nothing to recover the call must not add the overlays again: two layers stay two.
    f.manager->onStyleLoadFailed(); // no change under way: nothing
    EXPECT_EQ(f.map->layers.size(), 2);

    f.manager->prepareForStyleChange();
    EXPECT_TRUE(f.map->layers.isEmpty());
    f.manager->onStyleLoadFailed();
    EXPECT_FALSE(f.manager->isReloadingStyle());
    // The style itself was not replaced, so the overlays return to the same map they were taken
    // off, each with one layer.
    EXPECT_EQ(f.map->layers.size(), 2) << "both overlays are on the map again";
    EXPECT_TRUE(f.map->layerExists(group->getLayerId()));
    EXPECT_EQ(features(parse(f.map->sourceData(group->getSourceId()))).Size(), 1u);

    // A later style that loads still takes them over.
    f.manager->prepareForStyleChange();
    f.map->replaceStyle();
    f.manager->onStyleLoaded();
    EXPECT_EQ(f.map->layers.size(), 2);
}

TEST(OverlayManager, RemovedOverlaysLeaveWithTheirLastReference) {
    Fixture f;
    auto group = f.group();
    MarkerLayerTestAccess::redraw(*group);
    const QString layer = group->getLayerId();
    // The manager gives up its reference here, while `group` keeps the object and with it the
    // layer. The second call finds nothing to remove and says so with false.
    EXPECT_TRUE(f.manager->removeMarkerGroup(group));
    EXPECT_FALSE(f.manager->removeMarkerGroup(group)) << "removing twice";
    EXPECT_TRUE(f.map->layerExists(layer)) << "the caller still holds it";

    f.manager->prepareForStyleChange();
    EXPECT_TRUE(f.map->layerExists(layer)) << "no longer taken off around style changes";
    f.manager->onStyleLoaded();
    // The last reference goes, and the destructor takes both the layer and the source off the map.
    // This differs from OutlivingItsMapIsHarmless, where the map goes first.
    group.reset();
    EXPECT_FALSE(f.map->layerExists(layer));
    EXPECT_TRUE(f.map->sources.isEmpty());

    auto line = f.polyline();
    auto circles = f.circles();
    EXPECT_TRUE(f.manager->removePolyline(line));
    EXPECT_FALSE(f.manager->removePolyline(line));
    EXPECT_TRUE(f.manager->removeCircleGroup(circles));
    EXPECT_FALSE(f.manager->removeCircleGroup(circles));
}

// ---- polylines ----

TEST(Polyline, LegLabelsSplitTheLineOnlyWhenTheyMatchTheLegs) {
    Fixture f;
    auto line = f.polyline();
    // Three positions make two legs. Two labels fit, so the first call yields two segments of two
    // positions with one label each. The single label of the second call does not fit, so the line
    // stays whole with an empty label. Together with the ignored call that makes three segments.
    const double lons[] = {0, 1, 2}, lats[] = {10, 11, 12};
    line->addLineSegment(lons, lats, 3, false,
                         std::make_shared<std::vector<std::string>>(std::vector<std::string>{"1.2 nm", "say \"hi\""}));
    line->addLineSegment(lons, lats, 3, false,
                         std::make_shared<std::vector<std::string>>(std::vector<std::string>{"one"}));
    line->addLineSegment(lons, lats, 1, false, nullptr); // one position: nothing
    ASSERT_EQ(line->getSegments().size(), 3u);
    EXPECT_EQ(line->getLabels(), (std::vector<std::string>{"1.2 nm", "say \"hi\"", ""}));

    MarkerLayerTestAccess::redraw(*line);
    const rapidjson::Document doc = parse(f.map->sourceData(line->getSourceId()));
    const rapidjson::Value& list = features(doc);
    ASSERT_EQ(list.Size(), 3u);
    EXPECT_EQ(list[0]["geometry"]["coordinates"].Size(), 2u);
    // Coordinates are written longitude first: the second vertex of the first leg is 1 east, 11
    // north.
    EXPECT_EQ(list[0]["geometry"]["coordinates"][1][0].GetDouble(), 1.0);
    EXPECT_EQ(list[0]["geometry"]["coordinates"][1][1].GetDouble(), 11.0);
    EXPECT_STREQ(list[1]["properties"]["t"].GetString(), "say \"hi\"");
    EXPECT_EQ(list[2]["geometry"]["coordinates"].Size(), 3u);
    EXPECT_TRUE(list[2]["properties"].ObjectEmpty());

    ASSERT_FALSE(line->getLabelLayerId().isEmpty());
    const qovtest::FakeLayer labels = f.map->layers.value(line->getLabelLayerId());
    EXPECT_EQ(labels.description.value("type").toString(), "symbol");
    EXPECT_EQ(labels.layout.value("symbol-placement").toString(), "line");
    EXPECT_EQ(labels.layout.value("text-field").toString(), "{t}");
}

// A polyline whose line its caller draws shows only its labels: the same
// source, a label layer and no line layer, visible as the labels are.
TEST(Polyline, WithoutItsLineOnlyTheLabelsAreDrawn) {
    Fixture f;
    auto line = f.polyline();
    // Set before the first redraw, so that no line layer is created in the first place.
    line->setLineShown(false);
    const double lons[] = {0, 1, 2}, lats[] = {10, 11, 12};
    line->addLineSegment(lons, lats, 3, false, nullptr);
    MarkerLayerTestAccess::redraw(*line);
    EXPECT_FALSE(line->getSourceId().isEmpty());
    EXPECT_TRUE(line->getLineLayerId().isEmpty());
    EXPECT_TRUE(line->getLabelLayerId().isEmpty()) << "nothing to label yet";
    // The source alone does not count as visible; there is no layer that could show anything.
    EXPECT_FALSE(line->getVisibility());

    line->clear(false);
    line->addLineSegment(lons, lats, 3, false,
                         std::make_shared<std::vector<std::string>>(std::vector<std::string>{"a", "b"}));
    MarkerLayerTestAccess::redraw(*line);
    EXPECT_TRUE(line->getLineLayerId().isEmpty());
    ASSERT_FALSE(line->getLabelLayerId().isEmpty());
    EXPECT_EQ(f.map->layers.value(line->getLabelLayerId()).description.value("source").toString(), line->getSourceId());
    // Two labels for two legs split the line, although the line itself is not drawn, since each
    // label needs a piece of its own to lie along.
    EXPECT_EQ(features(parse(f.map->sourceData(line->getSourceId()))).Size(), 2u);
    EXPECT_TRUE(line->getVisibility());
    line->setVisibility(false);
    EXPECT_FALSE(f.map->layers.value(line->getLabelLayerId()).visible);
    EXPECT_FALSE(line->getVisibility());
    // Its layers come back as they were after a style change.
    f.manager->prepareForStyleChange();
    f.manager->onStyleLoaded();
    MarkerLayerTestAccess::redraw(*line);
    EXPECT_TRUE(line->getLineLayerId().isEmpty());
    EXPECT_FALSE(line->getLabelLayerId().isEmpty());
}

TEST(Polyline, InterleavedValuesNeedTwoPositions) {
    Fixture f;
    auto line = f.polyline();
    // The count is the number of values, not of positions: two values are one longitude and one
    // latitude, too little for a line. Four values give the positions 5, 6 and 7, 8.
    const double two[] = {5, 6};
    line->addLineSegment(two, 2, false, nullptr);
    EXPECT_TRUE(line->getSegments().empty());
    const double four[] = {5, 6, 7, 8};
    line->addLineSegment(four, 4, false, nullptr);
    ASSERT_EQ(line->getSegments().size(), 1u);
    const auto& seg = *line->getSegments()[0];
    ASSERT_EQ(seg.size(), 2u);
    EXPECT_EQ(seg[1].longitude, 7);
    EXPECT_EQ(seg[1].latitude, 8);
    const double six[] = {0, 0, 1, 1, 2, 2};
    // Six values are three positions and so two legs, which the two labels match. The two new
    // segments join the one from before.
    line->addLineSegment(six, 6, false,
                         std::make_shared<std::vector<std::string>>(std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(line->getSegments().size(), 3u);
}

TEST(Polyline, AnEmptyPolylineGetsItsSourceButNoLayer) {
    Fixture f;
    auto line = f.polyline();
    MarkerLayerTestAccess::redraw(*line);
    EXPECT_FALSE(line->getSourceId().isEmpty());
    EXPECT_TRUE(line->getLineLayerId().isEmpty());
    EXPECT_TRUE(f.map->layers.isEmpty());

    // Labels added after the line layer exists wait for the next re-creation.
    const double lons[] = {0, 1}, lats[] = {0, 1};
    line->addLineSegment(lons, lats, 2, false, nullptr);
    MarkerLayerTestAccess::redraw(*line);
    EXPECT_FALSE(line->getLineLayerId().isEmpty());
    // The label arrives when the line layer is already there, and a redraw then just updates the
    // source. Taking the polyline off the map lets the next redraw build both layers.
    line->addLineSegment(lons, lats, 2, false,
                         std::make_shared<std::vector<std::string>>(std::vector<std::string>{"leg"}));
    MarkerLayerTestAccess::redraw(*line);
    EXPECT_TRUE(line->getLabelLayerId().isEmpty());
    line->removeFromMap();
    MarkerLayerTestAccess::redraw(*line);
    EXPECT_FALSE(line->getLabelLayerId().isEmpty());

    // Both layers have to follow, or labels would be left floating where the line was.
    line->setVisibility(false);
    EXPECT_FALSE(f.map->layers.value(line->getLineLayerId()).visible);
    EXPECT_FALSE(f.map->layers.value(line->getLabelLayerId()).visible);
    EXPECT_FALSE(line->getVisibility());

    // The source remains with no features in it, and the layers simply have nothing to draw.
    line->clear(false);
    MarkerLayerTestAccess::redraw(*line);
    EXPECT_EQ(features(parse(f.map->sourceData(line->getSourceId()))).Size(), 0u);
}

TEST(Polyline, ColourAndWidthReachTheLayerAtOnce) {
    struct Case {
        unsigned argb;
        QColor colour;
        double opacity;
    };
    Fixture f;
    auto line = f.polyline();
    const double lons[] = {0, 1}, lats[] = {0, 1};
    line->addLineSegment(lons, lats, 2, false, nullptr);
    MarkerLayerTestAccess::redraw(*line);
    // This is a copy taken at the time of the call, so the loop has to fetch the layer again after
    // each change.
    const qovtest::FakeLayer initial = f.map->layers.value(line->getLineLayerId());
    EXPECT_EQ(initial.paint.value("line-color").value<QColor>(), QColor(0, 0, 0));
    EXPECT_EQ(initial.paint.value("line-opacity").toDouble(), 1.0);
    EXPECT_EQ(initial.layout.value("line-join").toString(), "round");
    // The colour is split in two: red, green and blue go into line-color with full alpha, and the
    // alpha byte goes into line-opacity. So 0x80FF0000 is opaque red at 128/255, about 0.5.
    // Leaving the alpha in the colour as well would apply it twice. No redraw is needed for this.
    for (const Case& c : std::vector<Case>{{0xFF00FF00u, QColor(0, 255, 0), 1.0},
                                           {0x80FF0000u, QColor(255, 0, 0), 128 / 255.0},
                                           {0x000000FFu, QColor(0, 0, 255), 0.0}}) {
        line->setLineColor(c.argb);
        const qovtest::FakeLayer layer = f.map->layers.value(line->getLineLayerId());
        EXPECT_EQ(layer.paint.value("line-color").value<QColor>(), c.colour);
        EXPECT_EQ(layer.paint.value("line-color").value<QColor>().alpha(), 255);
        EXPECT_DOUBLE_EQ(layer.paint.value("line-opacity").toDouble(), c.opacity);
    }
    line->setLineWidth(3.5f);
    EXPECT_EQ(f.map->layers.value(line->getLineLayerId()).paint.value("line-width").toDouble(), 3.5);
}

// ---- circle groups ----

TEST(CircleGroup, CirclesAreOpaqueAndComeBackUnderNewIdentifiers) {
    Fixture f;
    // The alpha byte is 0, yet the layer's colour below has alpha 255. In a polyline the same byte
    // would have become the opacity 0; circles disregard it.
    auto circles = f.circles(7, 0x00FF0000u, 3);
    MarkerLayerTestAccess::redraw(*circles);
    ASSERT_FALSE(circles->getLayerId().isEmpty());
    EXPECT_EQ(features(parse(f.map->sourceData(circles->getSourceId()))).Size(), 0u);
    const qovtest::FakeLayer layer = f.map->layers.value(circles->getLayerId());
    EXPECT_EQ(layer.description.value("type").toString(), "circle");
    EXPECT_EQ(layer.paint.value("circle-color").value<QColor>(), QColor(255, 0, 0, 255));
    EXPECT_EQ(layer.paint.value("circle-radius").toDouble(), 7.0);
    EXPECT_EQ(layer.paint.value("circle-stroke-width").toDouble(), 3.0);

    // These pairs are longitude and latitude, so the second circle has 3 as its first coordinate.
    circles->setPointWithLonLats({{1, 2}, {3, 4}}, false);
    EXPECT_EQ(features(parse(f.map->sourceData(circles->getSourceId()))).Size(), 0u) << "not without a redraw";
    MarkerLayerTestAccess::redraw(*circles);
    const rapidjson::Document doc = parse(f.map->sourceData(circles->getSourceId()));
    ASSERT_EQ(features(doc).Size(), 2u);
    EXPECT_EQ(features(doc)[1]["geometry"]["coordinates"][0].GetDouble(), 3.0);

    // Copied before the removal, since the group answers with its new identifiers after the next
    // redraw and the old ones are needed for comparison.
    const QString source = circles->getSourceId(), id = circles->getLayerId();
    circles->removeFromMap();
    EXPECT_FALSE(f.map->layerExists(id));
    EXPECT_FALSE(f.map->sourceExists(source));
    MarkerLayerTestAccess::redraw(*circles);
    EXPECT_NE(circles->getSourceId(), source);
    EXPECT_NE(circles->getLayerId(), id);
    EXPECT_TRUE(f.map->layerExists(circles->getLayerId()));
}
