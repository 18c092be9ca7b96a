// Qt map API values and their conversion to engine values.

#include "engine/conversion/qt_adapter.hpp"
#include "engine/geojson/geojson.hpp"
#include "engine/parser/source_conversion.hpp"
#include "engine/sources/geojson_source.hpp"
#include "engine/util/network_status.hpp"
#include "qtapi/qnav_conversions.hpp"
#include "qtapi/qnav_types.hpp"
#include "tests/support/qt_messages.hpp"

#include <QByteArray>
#include <QVariantList>

#include <gtest/gtest.h>

#include <cmath>

using namespace navgl;
using QNav::Coordinate;

namespace {

using Geometry = geometry::geometry<double>;
using Point = geometry::point<double>;

// Converts Qt-side values (variants, features, coordinates) into engine values and compares them
// with expected values built by hand, mostly through tables of input and result. Qt coordinates
// are (latitude, longitude) pairs while engine points are (longitude, latitude), so the geometry
// tests swap each pair when they build what they expect. Input that a conversion does not support
// yields a fallback value plus a Qt warning, which a QtMessages object collects for counting. The
// later tests cover GeoJSON input, the default style list, the network mode and the registered
// type names.
QNav::Coordinates coords(std::initializer_list<Coordinate> list) { return QNav::Coordinates(list); }

TEST(QtValues, PropertyValuesByType) {
    // Has to exist before the first conversion, since the warnings are counted at the end of the
    // test.
    qovtest::QtMessages warnings(QtWarningMsg);
    QVariantMap inner{{"depth", QVariant(qlonglong(-3))}, {"name", QString::fromUtf8("Île d'Yeu")}};
    QVariantMap outer{{"list", QVariantList{QVariant(1.5), QVariant(inner)}}};
    PropertyMap expectedInner{{"depth", Value(int64_t(-3))}, {"name", Value(std::string("Île d'Yeu"))}};

    // Signed kinds are expected as int64_t and unsigned ones as uint64_t. 18446744073709551615 is
    // the largest 64-bit unsigned number and would not fit the signed type; 1.5f is exact in
    // binary, so widening it to double gives 1.5 without a rounding error.
    const std::vector<std::pair<QVariant, Value>> cases = {
        {QVariant(), Value()},
        {QVariant(true), Value(true)},
        {QVariant(qlonglong(5)), Value(int64_t(5))},
        {QVariant(qulonglong(18446744073709551615ull)), Value(uint64_t(18446744073709551615ull))},
        {QVariant(2.25), Value(2.25)},
        {QVariant(QString::fromUtf8("Île")), Value(std::string("Île"))},
        {QVariant(outer), Value(PropertyMap{{"list", Value(ValueList{Value(1.5), Value(expectedInner)})}})},
        // Every integer kind keeps its value.
        {QVariant(int(-5)), Value(int64_t(-5))},
        {QVariant(5u), Value(uint64_t(5))},
        {QVariant::fromValue(short(-2)), Value(int64_t(-2))},
        {QVariant::fromValue(static_cast<unsigned char>(200)), Value(uint64_t(200))},
        {QVariant(1.5f), Value(1.5)},
        // Types the API does not carry: null, with a warning each.
        {QVariant(QByteArray("x")), Value()},
        {QVariant(QColor(Qt::red)), Value()},
        {QVariant(QStringList{"a"}), Value()},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(qt::asEnginePropertyValue(input), expected) << input.typeName();
    }
    // One warning each for the byte array, the colour and the string list. The invalid QVariant in
    // the first row also becomes null, but silently. The assertion stops the test here if the
    // count is off, so that at(0) below has a line to read.
    ASSERT_EQ(warnings.lines().size(), 3);
    EXPECT_TRUE(warnings.lines().at(0).startsWith("Unsupported feature property value: QVariant(QByteArray"))
        << warnings.lines().at(0).toStdString();
}

TEST(QtValues, Identifiers) {
    qovtest::QtMessages warnings(QtWarningMsg);
    // Unsigned 0 is the fallback for an absent identifier and for an unsupported one alike, so the
    // result alone does not tell them apart; the warning does.
    const std::vector<std::pair<QVariant, FeatureIdentifier>> cases = {
        {QVariant(), FeatureIdentifier(uint64_t(0))},
        {QVariant(qlonglong(-7)), FeatureIdentifier(int64_t(-7))},
        {QVariant(qulonglong(7)), FeatureIdentifier(uint64_t(7))},
        {QVariant(0.5), FeatureIdentifier(0.5)},
        {QVariant(QString("buoy-3")), FeatureIdentifier(std::string("buoy-3"))},
        {QVariant(int(-4)), FeatureIdentifier(int64_t(-4))},
        {QVariant(4u), FeatureIdentifier(uint64_t(4))},
        {QVariant(true), FeatureIdentifier(uint64_t(0))},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(qt::asEngineFeatureIdentifier(input), expected) << input.typeName();
    }
    ASSERT_EQ(warnings.lines().size(), 1) << "only the bool warns";
    EXPECT_TRUE(warnings.lines().at(0).startsWith("Unsupported feature identifier:"));
}

TEST(QtValues, FeatureGeometryByType) {
    using F = QNav::Feature;
    // The lists differ in length (three and two) so that a result shows which of them was used.
    const QNav::Coordinates a = coords({{10, 1}, {11, 2}, {12, 3}});
    const QNav::Coordinates b = coords({{20, 4}, {21, 5}});
    // The ring repeats its first coordinate at the end, as GeoJSON wants of a closed ring.
    const QNav::Coordinates ring = coords({{0, 0}, {0, 1}, {1, 1}, {0, 0}});
    auto line = [](const QNav::Coordinates& c) {
        geometry::line_string<double> l;
        // The pair's second member, the longitude, goes first in the engine's point.
        for (const auto& p : c) l.push_back({p.second, p.first});
        return l;
    };
    auto linearRing = [](const QNav::Coordinates& c) {
        geometry::linear_ring<double> r;
        for (const auto& p : c) r.push_back({p.second, p.first});
        return r;
    };
    geometry::multi_point<double> three;
    for (const auto& p : a) three.push_back({p.second, p.first});
    const geometry::polygon<double> square{linearRing(ring)};

    struct Case {
        const char* name;
        // Held as an int so that a row can carry 7, a number none of the named types uses.
        int type;
        QNav::CoordinatesCollections geometry;
        Geometry expected;
    };
    // The outermost list holds parts, a part holds coordinate lists. Points and lines read only
    // the first part, and points only its first list: {{a, b}} as points gives the three
    // coordinates of a and none of b. For polygons the nesting decides: {{ring, ring}} is one
    // polygon with two rings, {{ring}, {ring}} is two polygons with one ring each.
    const Case cases[] = {
        {"one point, swapped to (longitude, latitude)", F::PointType, {{coords({{54.5, 10.25}})}}, Point{10.25, 54.5}},
        {"three coordinates make a multi point", F::PointType, {{a, b}}, three},
        {"one line", F::LineStringType, {{a}}, line(a)},
        {"two lines of the first part; other parts ignored", F::LineStringType, {{a, b}, {ring}},
         geometry::multi_line_string<double>{line(a), line(b)}},
        {"one part is a polygon", F::PolygonType, {{ring, ring}}, geometry::polygon<double>{linearRing(ring), linearRing(ring)}},
        {"two parts are a multi polygon", F::PolygonType, {{ring}, {ring}}, geometry::multi_polygon<double>{square, square}},
        {"an unknown type reads as polygon", 7, {{ring}}, square},
        {"a point without parts is empty", F::PointType, {}, geometry::empty()},
        {"a point without lists is empty", F::PointType, {{}}, geometry::empty()},
        {"a line without parts is empty", F::LineStringType, {}, geometry::empty()},
    };
    for (const Case& c : cases) {
        const Feature feature = qt::asEngineFeature(F(F::Type(c.type), c.geometry));
        EXPECT_EQ(feature.geometry, c.expected) << c.name;
        EXPECT_EQ(feature.id, FeatureIdentifier(uint64_t(0))) << "an absent id is unsigned 0";
    }

    // The third and fourth arguments are the properties and the identifier; both go through the
    // conversions tested above.
    const Feature withProperties =
        qt::asEngineFeature(F(F::PointType, {{coords({{1, 2}})}}, {{"k", QString("v")}}, QString("id-1")));
    EXPECT_EQ(withProperties.properties, (PropertyMap{{"k", Value(std::string("v"))}}));
    EXPECT_EQ(withProperties.id, FeatureIdentifier(std::string("id-1")));
}

TEST(QtValues, GeoJSONFromVariants) {
    QNav::registerMetaTypes();
    style::conversion::Error error;
    const QNav::Feature buoy(QNav::Feature::PointType, {{coords({{54.5, 10.25}})}});
    auto fromFeature = style::conversion::toGeoJSON(QVariant::fromValue(buoy), error);
    ASSERT_TRUE(fromFeature) << error.message;
    ASSERT_TRUE(std::holds_alternative<Feature>(*fromFeature));
    // The feature's (54.5, 10.25) has to come out swapped here too, as it does when converted
    // directly.
    EXPECT_EQ(std::get<Feature>(*fromFeature).geometry, Geometry(Point{10.25, 54.5}));

    const char* text = R"({"type": "Point", "coordinates": [1, 2]})";
    EXPECT_TRUE(style::conversion::toGeoJSON(QVariant(QByteArray(text)), error)) << error.message;
    // The same text as the line before, so only the type of its container can cause the refusal.
    EXPECT_FALSE(style::conversion::toGeoJSON(QVariant(QString(text)), error));
    EXPECT_EQ(error.message, "JSON data must be in QByteArray");
    // The container is right this time but the JSON breaks off after the colon, so the parser has
    // to fail and leave a message.
    EXPECT_FALSE(style::conversion::toGeoJSON(QVariant(QByteArray("{\"type\": ")), error));
    EXPECT_FALSE(error.message.empty());

    // The style's Qt side takes a feature as a GeoJSON source's data.
    QVariantMap source{{"type", "geojson"}, {"data", QVariant::fromValue(buoy)}};
    auto converted = style::conversion::convert<std::unique_ptr<style::Source>>(QVariant(source), error,
                                                                                  std::string("own"));
    ASSERT_TRUE(converted) << error.message;
    // The cast relies on the "geojson" type given in the map, which makes this source a
    // GeoJSONSource. Data that is present right after the conversion shows that the feature itself
    // was taken.
    EXPECT_NE(static_cast<style::GeoJSONSource*>(converted->get())->impl().getData(), nullptr);
}

TEST(QtValues, DefaultStylesRefillAfterTheCallerEmptiesThem) {
    // Bound as a reference, so the clear() below empties the list that defaultStyles() hands out
    // and not a private copy.
    auto& styles = QNav::defaultStyles();
    ASSERT_EQ(styles.size(), 8);
    EXPECT_EQ(styles.first(), qMakePair(QString("mapsvc://styles/mapsvc/streets-v10"), QString("Streets")));
    EXPECT_EQ(styles.last(), qMakePair(QString("mapsvc://styles/mapsvc/traffic-night-v2"), QString("Traffic Night")));
    styles.clear();
    // The call has to notice the emptied list and fill it again; a list filled just once would
    // stay at size 0.
    EXPECT_EQ(QNav::defaultStyles().size(), 8);
}

TEST(QtValues, NetworkModeMirrorsTheEngine) {
    EXPECT_EQ(QNav::networkMode(), QNav::Online);
    QNav::setNetworkMode(QNav::Offline);
    EXPECT_EQ(NetworkStatus::Get(), NetworkStatus::Status::Offline);
    EXPECT_EQ(QNav::networkMode(), QNav::Offline);
    // The mode is process-wide and this test itself begins by expecting Online, so it has to be
    // put back for whatever runs next in the process.
    QNav::setNetworkMode(QNav::Online);
    EXPECT_EQ(QNav::networkMode(), QNav::Online);
}

TEST(QtValues, MetaTypeNames) {
    QNav::registerMetaTypes();
    // Looking a type up by its name string works only once it is registered at run time, hence the
    // call above.
    EXPECT_NE(QMetaType::type("QNav::Coordinate"), QMetaType::UnknownType);
    EXPECT_STREQ(QVariant::fromValue(QNav::Feature()).typeName(), "QNav::Feature");
    const QNav::FillAnnotation fill;
    // An invalid colour means that none was set, which differs from black: the fill colour
    // defaults to real black, the outline to no colour at all.
    EXPECT_FALSE(fill.outlineColor.isValid());
    EXPECT_EQ(fill.color, QColor(Qt::black));
    const QNavMapCameraOptions camera;
    EXPECT_FALSE(camera.center.isValid() || camera.zoom.isValid() || camera.pitch.isValid());
}

} // namespace
