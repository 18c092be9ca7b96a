/*
 * Feeds style source and layer descriptions to convert as two value kinds, parsed JSON and Qt
 * variants, and checks the error message or the object that comes out. The table tests run every
 * case through both() for kind 0 and kind 1, so one expected message has to hold for both kinds.
 * Where the kinds differ, as with inline GeoJSON data or member order, a test calls convert
 * directly or expects a separate result per kind. Many inputs carry a second faulty member on
 * purpose, which pins down the order of the checks and which members a type ignores.
 */
#include "engine/conversion/json_adapter.hpp"
#include "engine/conversion/qt_adapter.hpp"
#include "engine/parser/layer_conversion.hpp"
#include "engine/parser/source_conversion.hpp"
#include "engine/sources/geojson_source.hpp"
#include "engine/sources/image_source.hpp"
#include "engine/sources/tile_source.hpp"
#include "engine/style/layers/background_layer.hpp"
#include "engine/style/layers/circle_layer.hpp"
#include "engine/style/layers/fill_layer.hpp"
#include "engine/style/layers/raster_layer.hpp"
#include "engine/style/layers/symbol_layer.hpp"
#include "tests/engine/parser/test_support.hpp"

#include <QByteArray>

#include <gtest/gtest.h>

using namespace navgl;
using namespace navgl::style;
using namespace navgl::style::conversion;
using navgl::test::Json;

namespace {

// Converts text as JSON when kind is 0 and as a QVariant for any other value, and returns the
// result with its message. The string is empty on success, so a caller can stream it into an
// assertion without testing first. Extra arguments go on to convert after the error; sources need
// their id there, layers need nothing.
template <class T, class... Args>
std::pair<std::optional<T>, std::string> both(const std::string& text, int kind, Args&&... args) {
    Error error;
    std::optional<T> result;
    if (kind == 0) {
        // The parsed document dies at the end of this block while the result lives on, so a
        // converted object must not keep references into it.
        Json json(text);
        result = convert<T>(json.value(), error, args...);
    } else {
        result = convert<T>(navgl::test::qvariant(text), error, args...);
    }
    // Testing result after std::move is sound: the move is just a cast until the pair is
    // constructed, and by then both elements have been evaluated.
    return {std::move(result), result ? std::string() : error.message};
}

} // namespace

// Most inputs hold just enough valid members to reach the check they name. Adding a new check
// ahead of an existing one can therefore change the message of several rows.
TEST(SourceConversion, MessagesOnBothValueKinds) {
    // The tileSize rows show that the range is checked on the number as written: 65535.5 is
    // refused, though cutting it down to an integer would give the accepted 65535. The row with
    // data 5 and cluster 1 has two faults and reports cluster, so options are read before data.
    // Type names are case sensitive. In the image rows [10,95] fails because the second number is
    // the latitude, and five corners fail just as an object does.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"("x")", "source must be an object"},
        {R"([1])", "source must be an object"},
        {R"({})", "source must have a type"},
        {R"({"type": 1})", "source type must be a string"},
        {R"({"type": "Raster"})", "invalid source type"},
        {R"({"type": "video"})", "invalid source type"},
        {R"({"type": "raster"})", "source must have tiles"},
        {R"({"type": "vector", "url": 5})", "source url must be a string"},
        {R"({"type": "raster", "url": "a", "tileSize": 0})", "invalid tileSize"},
        {R"({"type": "raster", "url": "a", "tileSize": 0.5})", "invalid tileSize"},
        {R"({"type": "raster", "url": "a", "tileSize": 65535.5})", "invalid tileSize"},
        {R"({"type": "raster", "url": "a", "tileSize": -0.5})", "invalid tileSize"},
        {R"({"type": "raster", "url": "a", "tileSize": "256"})", "invalid tileSize"},
        {R"({"type": "geojson"})", "GeoJSON source must have a data value"},
        {R"({"type": "geojson", "data": 5, "cluster": 1})", "GeoJSON source cluster value must be a boolean"},
        {R"({"type": "geojson", "data": 5})", "GeoJSON data must be a URL or an object"},
        {R"({"type": "geojson", "data": "u", "minzoom": "1"})", "GeoJSON source minzoom value must be a number"},
        {R"({"type": "geojson", "data": "u", "maxzoom": 300})", "GeoJSON source maxzoom value is out of range"},
        {R"({"type": "geojson", "data": "u", "buffer": -1})", "GeoJSON source buffer value is out of range"},
        {R"({"type": "geojson", "data": "u", "tolerance": true})", "GeoJSON source tolerance value must be a number"},
        {R"({"type": "geojson", "data": "u", "clusterRadius": []})", "GeoJSON source clusterRadius value must be a number"},
        {R"({"type": "image"})", "Image source must have a url value"},
        {R"({"type": "image", "url": 1})", "Image url must be a URL string"},
        {R"({"type": "image", "url": "u"})", "Image source must have a coordinates values"},
        {R"({"type": "image", "url": "u", "coordinates": {}})",
         "Image coordinates must be an array of four longitude latitude pairs"},
        {R"({"type": "image", "url": "u", "coordinates": [[0,0],[0,0],[0,0],[0,0],[0,0]]})",
         "Image coordinates must be an array of four longitude latitude pairs"},
        {R"({"type": "image", "url": "u", "coordinates": [[0,0],[10,95],[0,0],[0,0]]})",
         "coordinate latitude must be between -90 and 90"},
        {R"({"type": "image", "url": "u", "coordinates": [[0,0],["a",5],[0,0],[0,0]]})",
         "coordinate array must contain numeric longitude and latitude values"},
    };
    for (const auto& c : cases) {
        for (int kind = 0; kind < 2; ++kind) {
            // All rows share the same two expectations, so the trace is what tells which input and
            // which value kind failed.
            SCOPED_TRACE(std::string(kind ? "Qt " : "JSON ") + c.first);
            auto result = both<std::unique_ptr<Source>>(c.first, kind, std::string("s"));
            EXPECT_FALSE(result.first);
            EXPECT_EQ(result.second, c.second);
        }
    }
}

TEST(SourceConversion, BuildsEachKind) {
    // A failed ASSERT leaves the whole test, so a failure on the JSON pass also skips the Qt pass.
    // The ASSERTs are needed because the lines after them dereference the optional.
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        // With a url present the tiles member is not looked at, so the number 5 there does no
        // harm. A fractional tileSize within range is truncated: 256.9 becomes 256.
        auto raster = both<std::unique_ptr<Source>>(
            R"({"type": "raster", "url": "mapsvc://r", "tiles": 5, "tileSize": 256.9})", kind, std::string("r"));
        ASSERT_TRUE(raster.first) << raster.second;
        auto* r = static_cast<RasterSource*>(raster.first->get());
        EXPECT_EQ(r->getID(), "r");
        EXPECT_EQ(r->getURL(), std::optional<std::string>("mapsvc://r"));
        EXPECT_EQ(r->getTileSize(), 256);

        // 65535 is the largest size accepted.
        auto max = both<std::unique_ptr<Source>>(R"({"type": "raster", "url": "u", "tileSize": 65535})", kind,
                                                 std::string("m"));
        ASSERT_TRUE(max.first);
        EXPECT_EQ(static_cast<RasterSource*>(max.first->get())->getTileSize(), 65535);

        // Without a url the tiles array is used and the source holds a Tileset in place of a URL.
        // A raster that gives no tileSize gets 512.
        auto inlineRaster = both<std::unique_ptr<Source>>(R"({"type": "raster", "tiles": ["t/{z}"]})", kind,
                                                          std::string("i"));
        ASSERT_TRUE(inlineRaster.first) << inlineRaster.second;
        auto* ir = static_cast<RasterSource*>(inlineRaster.first->get());
        EXPECT_EQ(ir->getTileSize(), 512);
        ASSERT_TRUE(std::holds_alternative<Tileset>(ir->getURLOrTileset()));
        EXPECT_EQ(std::get<Tileset>(ir->getURLOrTileset()).tiles, std::vector<std::string>{"t/{z}"});

        // A vector source does not read tileSize, so a string that would fail a raster passes
        // here.
        auto vector = both<std::unique_ptr<Source>>(R"({"type": "vector", "url": "v", "tileSize": "x"})", kind,
                                                    std::string("v"));
        ASSERT_TRUE(vector.first) << vector.second;
        EXPECT_EQ((*vector.first)->getType(), SourceType::Vector);

        auto geo = both<std::unique_ptr<Source>>(
            R"({"type": "geojson", "data": "g.json", "maxzoom": 10, "cluster": true, "tolerance": 0.5})", kind,
            std::string("g"));
        ASSERT_TRUE(geo.first) << geo.second;
        auto* g = static_cast<GeoJSONSource*>(geo.first->get());
        EXPECT_EQ(g->getURL(), std::optional<std::string>("g.json"));
        EXPECT_EQ(g->impl().options.maxzoom, 10);
        // The input sets no cluster zoom, and the value stays 17 even though maxzoom is lowered to
        // 10.
        EXPECT_EQ(g->impl().options.clusterMaxZoom, 17);
        EXPECT_TRUE(g->impl().options.cluster);
        EXPECT_EQ(g->impl().options.tolerance, 0.5);

        auto image = both<std::unique_ptr<Source>>(
            R"({"type": "image", "url": "p.png", "coordinates": [[1,2],[3,4],[5,6],[7,8]]})", kind,
            std::string("p"));
        ASSERT_TRUE(image.first) << image.second;
        auto* im = static_cast<ImageSource*>(image.first->get());
        EXPECT_EQ(im->getURL(), std::optional<std::string>("p.png"));
        // Each corner is written longitude first, so the last pair [7,8] gives longitude 7 and
        // latitude 8.
        EXPECT_EQ(im->getCoordinates()[3].latitude(), 8);
        EXPECT_EQ(im->getCoordinates()[3].longitude(), 7);
    }
}

// Inline data is written differently for each value kind, so this test bypasses both() and builds
// each value by hand.
TEST(SourceConversion, InlineGeoJSON) {
    Json json(R"({"type": "geojson", "data": {"type": "Point", "coordinates": [1, 2]}})");
    Error error;
    auto source = convert<std::unique_ptr<Source>>(json.value(), error, std::string("g"));
    ASSERT_TRUE(source) << error.message;
    // Non-null data shows that the inline object was parsed during conversion, unlike a URL
    // string, which is merely stored.
    EXPECT_NE(static_cast<GeoJSONSource*>(source->get())->impl().getData(), nullptr);

    // Qt: a byte array is parsed, a map is refused.
    QVariantMap map;
    map["type"] = "geojson";
    map["data"] = QByteArray(R"({"type": "Point", "coordinates": [1, 2]})");
    auto fromBytes = convert<std::unique_ptr<Source>>(QVariant(map), error, std::string("g"));
    ASSERT_TRUE(fromBytes) << error.message;
    // Replaces the byte array in the same map, so the data's variant type is what turns success
    // into failure.
    map["data"] = QVariantMap{{"type", "Point"}};
    EXPECT_FALSE(convert<std::unique_ptr<Source>>(QVariant(map), error, std::string("g")));
    EXPECT_EQ(error.message, "JSON data must be in QByteArray");
    // And a byte array counts as an object for the source itself.
    EXPECT_FALSE(convert<std::unique_ptr<Source>>(QVariant(QByteArray("{}")), error, std::string("g")));
    EXPECT_EQ(error.message, "source must have a type");
}

TEST(LayerConversion, MessagesOnBothValueKinds) {
    // The rows fix the order id, type, source, then zoom: a fill with a bad minzoom and no source
    // reports the source. A null maxzoom counts as a wrong value, not as absent. The last two rows
    // separate a known property used on the wrong layer type, line-color on a fill, from a name
    // that is not known at all.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"([])", "layer must be an object"},
        {R"({"type": "fill"})", "layer must have an id"},
        {R"({"id": 1})", "layer id must be a string"},
        {R"({"id": "a"})", "layer must have a type"},
        {R"({"id": "a", "type": 1})", "layer type must be a string"},
        {R"({"id": "a", "type": "Fill"})", "invalid layer type"},
        {R"({"id": "a", "type": "custom"})", "invalid layer type"},
        {R"({"id": "a", "type": "fill", "minzoom": "3"})", "layer must have a source"},
        {R"({"id": "a", "type": "raster", "source": 3})", "layer source must be a string"},
        {R"({"id": "a", "type": "line", "source": "s", "source-layer": true})", "layer source-layer must be a string"},
        {R"({"id": "a", "type": "line", "source": "s", "filter": "x"})", "filter expression must be an array"},
        {R"({"id": "a", "type": "line", "source": "s", "minzoom": "12"})", "minzoom must be numeric"},
        {R"({"id": "a", "type": "line", "source": "s", "maxzoom": null})", "maxzoom must be numeric"},
        {R"({"id": "a", "type": "line", "source": "s", "layout": []})", "layout must be an object"},
        {R"({"id": "a", "type": "fill", "source": "s", "paint": {"line-color": "red"}})",
         "layer doesn't support this property"},
        {R"({"id": "a", "type": "fill", "source": "s", "paint": {"fill-colour": "red"}})",
         "property not foundfill-colour"},
    };
    for (const auto& c : cases) {
        for (int kind = 0; kind < 2; ++kind) {
            SCOPED_TRACE(std::string(kind ? "Qt " : "JSON ") + c.first);
            // No id is passed, since a layer reads its own from the object.
            auto result = both<std::unique_ptr<Layer>>(c.first, kind);
            EXPECT_FALSE(result.first);
            EXPECT_EQ(result.second, c.second);
        }
    }
}

// Conversion stops at the first bad member, so the message depends on iteration order. The names
// are chosen to make the two orders disagree: zzz-bad is written first, but a QVariantMap iterates
// sorted by key and meets aaa-bad first.
TEST(LayerConversion, FirstFaultyLayoutMemberInEachKindsOrder) {
    const char* text = R"({"id": "a", "type": "symbol", "source": "s",
                           "layout": {"zzz-bad": 1, "aaa-bad": 2}})";
    EXPECT_EQ(both<std::unique_ptr<Layer>>(text, 0).second, "property not foundzzz-bad");  // document order
    EXPECT_EQ(both<std::unique_ptr<Layer>>(text, 1).second, "property not foundaaa-bad");  // key order
}

TEST(LayerConversion, BuildsLayersAndIgnoresWhatTheirTypeDoesNotRead) {
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        // The source, source-layer and filter values here are each refused in the error table for
        // layer types that read them; a background reads none of them.
        auto background = both<std::unique_ptr<Layer>>(
            R"({"id": "b", "type": "background", "source": 3, "source-layer": true, "filter": "x",
                "paint": {"background-color": "#ff0000"}})", kind);
        ASSERT_TRUE(background.first) << background.second;
        EXPECT_EQ((*background.first)->getType(), LayerType::Background);
        EXPECT_TRUE((*background.first)->as<BackgroundLayer>()->getBackgroundColor().isConstant());

        // A raster layer does read its source but not a filter, so the number 5 is accepted.
        auto raster = both<std::unique_ptr<Layer>>(R"({"id": "r", "type": "raster", "source": "s", "filter": 5})", kind);
        ASSERT_TRUE(raster.first) << raster.second;
        EXPECT_EQ((*raster.first)->getSourceID(), "s");

        // The zoom limits are stored as given and not compared with each other, so a minimum of 12
        // above a maximum of 4 still converts.
        auto circle = both<std::unique_ptr<Layer>>(
            R"({"id": "c", "type": "circle", "source": "s", "source-layer": "L", "minzoom": 12, "maxzoom": 4,
                "filter": ["has", "x"], "layout": {"visibility": "none"}})", kind);
        ASSERT_TRUE(circle.first) << circle.second;
        const Layer& c = **circle.first;
        EXPECT_EQ(c.getMinZoom(), 12);
        EXPECT_EQ(c.getMaxZoom(), 4);
        EXPECT_EQ(c.getSourceLayer(), "L");
        EXPECT_TRUE(c.getFilter() == Filter(HasFilter{"x"}));
        EXPECT_EQ(c.getVisibility(), VisibilityType::None);
    }
}

// Builds 101 nested collections, the outer one plus 100 inside it. Each adds an object and an
// array, so the data is 202 levels deep. This shows that such depth is over the limit, not where
// the limit lies.
TEST(SourceConversion, DeepGeoJSONIsRefusedBeforeItIsRead) {
    std::string data = R"({"type": "GeometryCollection", "geometries": [)";
    std::string close = "]}";
    std::string nested;
    for (int i = 0; i < 100; ++i) nested += R"({"type": "GeometryCollection", "geometries": [)";
    // Every opened collection is closed again, so the text is well-formed JSON and the refusal can
    // come from the depth alone.
    std::string closing;
    for (int i = 0; i < 100; ++i) closing += "]}";
    Json json(R"({"type": "geojson", "data": )" + data + nested + closing + close + "}");
    Error error;
    EXPECT_FALSE(convert<std::unique_ptr<Source>>(json.value(), error, std::string("g")));
    EXPECT_EQ(error.message, "GeoJSON data is nested too deeply");
}
