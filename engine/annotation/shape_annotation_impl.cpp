/*
 * Turns line and fill annotations into style layers and tile features. The constructors close
 * polygon rings; updateStyle then finds or makes the annotation's layer and sets its paint, while
 * updateTileData cuts the geometry into tiles, converts each piece to coordinate lists and stores
 * them in an AnnotationTileData. The two paths meet only in layerID, which names the style layer,
 * its source layer and the layer in the tile data, so all three must stay the same.
 */
#include "engine/annotation/shape_annotation_impl.hpp"

#include "engine/annotation/annotation_manager.hpp"
#include "engine/style/layers/fill_layer.hpp"
#include "engine/style/layers/line_layer.hpp"
#include "engine/tiledata/tile_geometry.hpp"

namespace navgl {

namespace {

// An open ring gets a copy of its first point at the end: (0,0), (4,0), (4,4) becomes four points.
// A ring that is already closed, or has one point, is left as it is, so closing twice changes
// nothing.
void closeRing(geometry::linear_ring<double>& ring) {
    if (ring.empty()) return;
    const auto& first = ring.front();
    const auto& last = ring.back();
    if (first.x != last.x || first.y != last.y) ring.push_back(first);
}

void closePolygon(geometry::polygon<double>& polygon) {
    for (auto& ring : polygon) closeRing(ring);
}

struct TileGeometry {
    FeatureType type = FeatureType::Unknown;
    GeometryCollection lists;
};

GeometryCoordinates toList(const std::vector<geometry::point<int16_t>>& points) {
    GeometryCoordinates out;
    out.reserve(points.size());
    for (const auto& p : points) out.emplace_back(p.x, p.y);
    return out;
}

// The points of a multi-point share one list, while each line and each ring gets a list of its
// own. A shape of any other kind leaves the type Unknown and the lists empty.
TileGeometry convert(const geometry::geometry<int16_t>& g) {
    TileGeometry out;
    std::visit(
        [&](const auto& shape) {
            using G = std::decay_t<decltype(shape)>;
            if constexpr (std::is_same_v<G, geometry::point<int16_t>>) {
                out.type = FeatureType::Point;
                out.lists.push_back(GeometryCoordinates{GeometryCoordinate(shape.x, shape.y)});
            } else if constexpr (std::is_same_v<G, geometry::multi_point<int16_t>>) {
                out.type = FeatureType::Point;
                out.lists.push_back(toList(shape));
            } else if constexpr (std::is_same_v<G, geometry::line_string<int16_t>>) {
                out.type = FeatureType::LineString;
                out.lists.push_back(toList(shape));
            } else if constexpr (std::is_same_v<G, geometry::multi_line_string<int16_t>>) {
                out.type = FeatureType::LineString;
                for (const auto& line : shape) out.lists.push_back(toList(line));
            } else if constexpr (std::is_same_v<G, geometry::polygon<int16_t>>) {
                out.type = FeatureType::Polygon;
                for (const auto& ring : shape) out.lists.push_back(toList(ring));
            } else if constexpr (std::is_same_v<G, geometry::multi_polygon<int16_t>>) {
                out.type = FeatureType::Polygon;
                // The rings of all polygons go into one flat list, which no longer marks where one
                // polygon ends and the next begins.
                for (const auto& polygon : shape)
                    for (const auto& ring : polygon) out.lists.push_back(toList(ring));
            }
        },
        static_cast<const geometry::geometry_base<int16_t>&>(g));
    return out;
}

geometry::geometry<double> toGeneric(const ShapeAnnotationGeometry& shape) {
    return std::visit([](const auto& g) { return geometry::geometry<double>(g); }, shape);
}

std::string shapeLayerID(AnnotationID id) { return AnnotationManager::ShapeLayerID + std::to_string(id); }

// The shape's layer: found, or made on the annotation source below the
// point layer.
template <class L>
style::Layer* findOrAddLayer(style::Style::Impl& style, const std::string& layerID, bool roundJoin) {
    style::Layer* layer = style.getLayer(layerID);
    // A layer that exists is returned untouched: source layer, line join and position are set only
    // when it is made, whereas the callers set the paint on every update.
    if (layer) return layer;
    auto made = std::make_unique<L>(layerID, AnnotationManager::SourceID);
    made->setSourceLayer(layerID);
    if constexpr (std::is_same_v<L, style::LineLayer>) {
        if (roundJoin) made->setLineJoin(style::LineJoinType::Round);
    }
    // The point layer is named as the one to insert before only if the style has it; otherwise no
    // position is given.
    const bool points = style.getLayer(AnnotationManager::PointLayerID) != nullptr;
    return style.addLayer(std::move(made),
                          points ? std::optional<std::string>(AnnotationManager::PointLayerID) : std::nullopt);
}

} // namespace

// Works on its own copy and hands that back; points and lines pass through unchanged.
ShapeAnnotationGeometry closeRings(ShapeAnnotationGeometry geometry) {
    if (auto* polygon = std::get_if<geometry::polygon<double>>(&geometry)) {
        closePolygon(*polygon);
    } else if (auto* multi = std::get_if<geometry::multi_polygon<double>>(&geometry)) {
        for (auto& polygon : *multi) closePolygon(polygon);
    }
    return geometry;
}

ShapeAnnotationImpl::ShapeAnnotationImpl(AnnotationID id_, uint8_t maxZoom_)
    : id(id_), maxZoom(maxZoom_), layerID(shapeLayerID(id_)) {}
ShapeAnnotationImpl::~ShapeAnnotationImpl() = default;

void ShapeAnnotationImpl::updateTileData(const CanonicalTileID& tile, AnnotationTileData& data) {
    // Built on first use and not in the constructor, because geometry() is pure virtual until the
    // derived object exists. The annotation is const, so the kept tiler cannot fall out of step
    // with the shape.
    if (!shapeTiler) {
        FeatureCollection features;
        Feature feature;
        feature.geometry = toGeneric(geometry());
        features.push_back(std::move(feature));
        geojson::TilerOptions options;
        options.maxZoom = maxZoom;
        options.indexMaxZoom = 5;
        options.indexMaxPoints = 100000;
        options.tolerance = 4;
        options.extent = 8192;
        options.buffer = 255;
        options.lineMetrics = false;
        shapeTiler = std::make_unique<geojson::GeoJSONTiler>(GeoJSON(std::move(features)), options);
    }
    const auto& features = shapeTiler->getTile(tile.z, tile.x, tile.y);
    // Leaving before addLayer keeps an empty layer out of the data of a tile the shape does not
    // reach.
    if (features.empty()) return;
    auto layer = data.addLayer(layerID);
    for (const auto& feature : features) {
        TileGeometry converted = convert(feature.geometry);
        if (converted.type == FeatureType::Polygon) converted.lists = fixupPolygons(converted.lists);
        // Each piece carries the annotation's id, so getID on a feature from any tile leads back
        // to the annotation.
        layer->addFeature(id, converted.type, std::move(converted.lists), {{"", ""}});
    }
}

// Only the geometry is moved out of annotation_, so its other members can still be read
// afterwards. Rings are closed here as well because a line annotation can hold a polygon.
LineAnnotationImpl::LineAnnotationImpl(AnnotationID id_, LineAnnotation annotation_, uint8_t maxZoom_)
    : ShapeAnnotationImpl(id_, maxZoom_),
      annotation{closeRings(std::move(annotation_.geometry)), annotation_.opacity, annotation_.width,
                 annotation_.color} {}

void LineAnnotationImpl::updateStyle(style::Style::Impl& style) const {
    style::Layer* layer = findOrAddLayer<style::LineLayer>(style, layerID, true);
    auto* line = layer ? layer->template as<style::LineLayer>() : nullptr;
    // Without a layer of the expected type no paint is set.
    if (!line) return;
    line->setLineOpacity(annotation.opacity);
    line->setLineWidth(annotation.width);
    line->setLineColor(annotation.color);
}

FillAnnotationImpl::FillAnnotationImpl(AnnotationID id_, FillAnnotation annotation_, uint8_t maxZoom_)
    : ShapeAnnotationImpl(id_, maxZoom_),
      annotation{closeRings(std::move(annotation_.geometry)), annotation_.opacity, annotation_.color,
                 annotation_.outlineColor} {}

// The `false` has no effect for a fill: findOrAddLayer looks at roundJoin only when it makes a
// line layer.
void FillAnnotationImpl::updateStyle(style::Style::Impl& style) const {
    style::Layer* layer = findOrAddLayer<style::FillLayer>(style, layerID, false);
    auto* fill = layer ? layer->template as<style::FillLayer>() : nullptr;
    if (!fill) return;
    fill->setFillOpacity(annotation.opacity);
    fill->setFillColor(annotation.color);
    fill->setFillOutlineColor(annotation.outlineColor);
}

} // namespace navgl
