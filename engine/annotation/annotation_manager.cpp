/*
 * Keeps a map's annotations and passes them on by two routes: layers and images go straight to the
 * style, geometry goes to the registered tiles. Points are held both in an id map and in an R-tree
 * for lookup by tile area; shapes are held by id alone and maintain their own layers. Changes to
 * annotations set a dirty flag, and updateData later rebuilds the data of every registered tile
 * and clears it. The private helpers add, removeLocked and tileDataLocked expect the caller to
 * hold the mutex, which is not recursive.
 */
#include "engine/annotation/annotation_manager.hpp"

#include "engine/annotation/annotation_source.hpp"
#include "engine/base/latlng.hpp"
#include "engine/base/latlng_bounds.hpp"
#include "engine/camera/geo.hpp"
#include "engine/camera/projection.hpp"
#include "engine/style/layers/symbol_layer.hpp"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <cstring>

namespace navgl {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

const std::string AnnotationManager::SourceID = "com.navgl.annotations";
// Names both the style layer and the layer inside the tile data; the two must match for points to
// be drawn.
const std::string AnnotationManager::PointLayerID = "com.navgl.annotations.points";
const std::string AnnotationManager::ShapeLayerID = "com.navgl.annotations.shape.";

AnnotationTileReceiver::~AnnotationTileReceiver() = default;

namespace {
// Longitude first, latitude second.
using IndexPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using IndexBox = bg::model::box<IndexPoint>;
using IndexEntry = std::pair<IndexPoint, std::shared_ptr<const SymbolAnnotationImpl>>;

// Throws std::domain_error for a coordinate that is not a valid one.
LatLng checkedCoordinate(const SymbolAnnotation& point) { return LatLng(point.geometry.y, point.geometry.x); }
} // namespace

// Defined here to keep Boost out of the header. The manager's destructor is defined in this file
// too, because unique_ptr needs the complete type to delete it.
struct AnnotationManager::Index {
    bgi::rtree<IndexEntry, bgi::rstar<16>> tree;
};

AnnotationManager::AnnotationManager(style::Style::Impl& style_)
    : style(&style_), symbolTree(std::make_unique<Index>()) {}
AnnotationManager::~AnnotationManager() = default;

void AnnotationManager::setStyle(style::Style::Impl& style_) { style = &style_; }

// The source test keeps a second call on the same style from adding the source and point layer
// twice. Shapes and images are sent again on each call, which is how a newly set style receives
// them.
void AnnotationManager::onStyleLoaded() {
    if (!style->getSource(SourceID)) {
        style->addSource(std::make_unique<AnnotationSource>());
        auto layer = std::make_unique<style::SymbolLayer>(PointLayerID, SourceID);
        layer->setSourceLayer(PointLayerID);
        // The token is filled from the "sprite" property that tileDataLocked writes. A sprite
        // "pin" gives "com.navgl.annotations.pin", the id that prefixedImageID makes for the same
        // name.
        layer->setIconImage(style::DataDrivenPropertyValue<std::string>(SourceID + ".{sprite}"));
        // With these two settings points are not hidden by collisions with other symbols, nor do
        // they hide others.
        layer->setIconAllowOverlap(style::PropertyValue<bool>(true));
        layer->setIconIgnorePlacement(style::PropertyValue<bool>(true));
        style->addLayer(std::move(layer));
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& shape : shapeAnnotations) shape.second->updateStyle(*style);
    for (const auto& image : images) style->addImage(std::make_unique<style::Image>(image.second));
}

void AnnotationManager::add(AnnotationID id, const Annotation& annotation, uint8_t maxZoom) {
    if (const auto* point = std::get_if<SymbolAnnotation>(&annotation)) {
        // Checked before anything is stored, so a throw leaves both the tree and the map
        // unchanged.
        const LatLng coordinate = checkedCoordinate(*point);
        auto stored = std::make_shared<const SymbolAnnotationImpl>(id, *point);
        // The tree and the map share one object; removeLocked needs the same pointer to find the
        // tree entry.
        symbolTree->tree.insert({IndexPoint(coordinate.longitude(), coordinate.latitude()), stored});
        symbolAnnotations.emplace(id, std::move(stored));
        return;
    }
    std::unique_ptr<ShapeAnnotationImpl> shape;
    if (const auto* line = std::get_if<LineAnnotation>(&annotation)) {
        shape = std::make_unique<LineAnnotationImpl>(id, *line, maxZoom);
    } else {
        shape = std::make_unique<FillAnnotationImpl>(id, std::get<FillAnnotation>(annotation), maxZoom);
    }
    shape->updateStyle(*style);
    shapeAnnotations[id] = std::move(shape);
}

AnnotationID AnnotationManager::addAnnotation(const Annotation& annotation, uint8_t maxZoom) {
    std::lock_guard<std::mutex> lock(mutex);
    const AnnotationID id = nextID++;
    add(id, annotation, maxZoom);
    dirty = true;
    return id;
}

bool AnnotationManager::updateAnnotation(AnnotationID id, const Annotation& annotation, uint8_t maxZoom) {
    std::lock_guard<std::mutex> lock(mutex);
    if (const auto* point = std::get_if<SymbolAnnotation>(&annotation)) {
        const auto it = symbolAnnotations.find(id);
        // The id is looked up only among annotations of the new value's kind, so an unknown id, or
        // a line's id given with a point, changes nothing.
        if (it == symbolAnnotations.end()) return dirty;
        const SymbolAnnotation& old = it->second->annotation;
        if (old.geometry.x == point->geometry.x && old.geometry.y == point->geometry.y && old.icon == point->icon)
            return dirty;
        // Refused before anything changes: the stored point stays.
        checkedCoordinate(*point);
        // Stored points are immutable, so a change is a removal and a new insertion under the same
        // id. The reference "old" must not be used after this.
        removeLocked(id);
        add(id, annotation, maxZoom);
        dirty = true;
        return dirty;
    }
    const auto it = shapeAnnotations.find(id);
    if (it == shapeAnnotations.end()) return dirty;
    // The old shape goes without touching its layer; the new one finds it.
    shapeAnnotations.erase(it);
    add(id, annotation, maxZoom);
    dirty = true;
    return dirty;
}

void AnnotationManager::removeLocked(AnnotationID id) {
    const auto point = symbolAnnotations.find(id);
    if (point != symbolAnnotations.end()) {
        if (!symbolTree->tree.empty()) {
            const auto& g = point->second->annotation.geometry;
            // Entries match by position and pointer, so of two points at the same spot only the
            // one with this id is removed.
            symbolTree->tree.remove(IndexEntry{IndexPoint(g.x, g.y), point->second});
        }
        symbolAnnotations.erase(point);
        return;
    }
    const auto shape = shapeAnnotations.find(id);
    if (shape != shapeAnnotations.end()) {
        // The layer goes first, since its id is read from the shape that is erased next.
        style->removeLayer(shape->second->layerID);
        shapeAnnotations.erase(shape);
    }
}

void AnnotationManager::removeAnnotation(AnnotationID id) {
    std::lock_guard<std::mutex> lock(mutex);
    removeLocked(id);
    dirty = true;
}

void AnnotationManager::addImage(std::unique_ptr<style::Image> image) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string id = prefixedImageID(image->getID());
    // emplace does not overwrite, so without this an image added again under the same name would
    // keep its old pixels.
    images.erase(id);
    const PremultipliedImage& pixels = image->getImage();
    // Four bytes per pixel: 32 by 32 takes 4096 bytes. Widening the first factor makes the product
    // a size_t one.
    const std::size_t bytes = std::size_t(pixels.size.width) * pixels.size.height * 4;
    PremultipliedImage clone(pixels.size, pixels.data.get(), bytes);
    // Built anew because the stored image must carry the prefixed id instead of the caller's.
    style::Image stored(id, std::move(clone), image->getPixelRatio(), image->isSdf());
    images.emplace(id, stored);
    style->addImage(std::make_unique<style::Image>(stored));
}

// The dirty flag stays as it is: images go directly to the style, and tile data holds only their
// names.
void AnnotationManager::removeImage(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string id = prefixedImageID(name);
    images.erase(id);
    style->removeImage(id);
}

// Half the image's height in logical pixels, negated: 64 pixels at ratio 2 give -(64 / 2) / 2 =
// -16. An unknown name gives 0.
double AnnotationManager::getTopOffsetPixelsForImage(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = images.find(prefixedImageID(name));
    if (it == images.end()) return 0;
    const float height = float(it->second.getImage().size.height);
    return -(height / it->second.getPixelRatio()) / 2;
}

std::unique_ptr<AnnotationTileData> AnnotationManager::tileDataLocked(const CanonicalTileID& tileID) {
    if (symbolAnnotations.empty() && shapeAnnotations.empty()) return nullptr;
    auto data = std::make_unique<AnnotationTileData>();
    auto pointLayer = data->addLayer(PointLayerID);

    const LatLngBounds bounds(tileID);
    const IndexBox box(IndexPoint(bounds.west(), bounds.south()), IndexPoint(bounds.east(), bounds.north()));
    const UnwrappedTileID unwrapped(0, tileID);
    std::vector<IndexEntry> found;
    // covered_by includes the border, so a point on the edge between two tiles is found for both.
    symbolTree->tree.query(bgi::covered_by(box), std::back_inserter(found));
    for (const auto& entry : found) {
        const SymbolAnnotation& point = entry.second->annotation;
        const LatLng coordinate(point.geometry.y, point.geometry.x);
        geometry::point<double> world = Projection::project(coordinate, 512);
        // Takes out the scale of 512 that was passed to the projection.
        world.x /= 512;
        world.y /= 512;
        GeometryCollection geometries;
        geometries.push_back(GeometryCoordinates{TileCoordinate::toGeometryCoordinate(unwrapped, world)});
        // An empty icon becomes "default_marker", so the style looks for the image
        // "com.navgl.annotations.default_marker".
        pointLayer->addFeature(entry.second->id, FeatureType::Point, std::move(geometries),
                               {{"sprite", point.icon.empty() ? std::string("default_marker") : point.icon}});
    }
    // Shapes are not in the R-tree, so each one is asked for every tile.
    for (const auto& shape : shapeAnnotations) shape.second->updateTileData(tileID, *data);
    return data;
}

std::unique_ptr<AnnotationTileData> AnnotationManager::getTileData(const CanonicalTileID& tile) {
    std::lock_guard<std::mutex> lock(mutex);
    return tileDataLocked(tile);
}

void AnnotationManager::updateData() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!dirty) return;
    // Tiles are called with the lock held, so setAnnotationData must not call back into a locking
    // method of the manager. After the last annotation is removed the tiles receive null. The flag
    // is cleared only once all of them are served.
    for (AnnotationTileReceiver* tile : tiles) tile->setAnnotationData(tileDataLocked(tile->annotationTileID()));
    dirty = false;
}

// The pointer is not owned: the tile must be taken out with removeTile before it is destroyed. It
// gets its data at once, because updateData does nothing while the flag is clear.
void AnnotationManager::addTile(AnnotationTileReceiver& tile) {
    std::lock_guard<std::mutex> lock(mutex);
    tiles.insert(&tile);
    tile.setAnnotationData(tileDataLocked(tile.annotationTileID()));
}

void AnnotationManager::removeTile(AnnotationTileReceiver& tile) {
    std::lock_guard<std::mutex> lock(mutex);
    tiles.erase(&tile);
}

bool AnnotationManager::isDirty() {
    std::lock_guard<std::mutex> lock(mutex);
    return dirty;
}

std::size_t AnnotationManager::annotationCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return symbolAnnotations.size() + shapeAnnotations.size();
}

} // namespace navgl
