#pragma once

// The point, line and fill annotations of one map and the images points
// show. They become ordinary style content (one source, one symbol layer
// for all points, one line or fill layer per shape) and, for every
// annotation tile the renderer shows, in-memory vector data built on demand.
//
// One manager lives as long as its map and follows whichever style is
// current. Every public operation except setStyle holds the manager's lock.

#include "engine/annotation/annotation.hpp"
#include "engine/annotation/annotation_tile_data.hpp"
#include "engine/annotation/shape_annotation_impl.hpp"
#include "engine/base/export.hpp"
#include "engine/base/tile_id.hpp"
#include "engine/style/image.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace navgl {

struct SymbolAnnotationImpl {
    SymbolAnnotationImpl(AnnotationID id_, SymbolAnnotation annotation_) : id(id_), annotation(std::move(annotation_)) {}
    const AnnotationID id;
    const SymbolAnnotation annotation;
};

// What the manager hands its tiles: new data (null for none) whenever the
// annotations change. The tile type of the render pipeline implements it.
class QOV_EXPORT AnnotationTileReceiver {
public:
    virtual ~AnnotationTileReceiver();
    virtual CanonicalTileID annotationTileID() const = 0;
    virtual void setAnnotationData(std::unique_ptr<AnnotationTileData> data) = 0;
};

class QOV_EXPORT AnnotationManager {
public:
    static const std::string SourceID;
    static const std::string PointLayerID;
    static const std::string ShapeLayerID;

    explicit AnnotationManager(style::Style::Impl& style);
    ~AnnotationManager();
    AnnotationManager(const AnnotationManager&) = delete;
    AnnotationManager& operator=(const AnnotationManager&) = delete;

    // Only redirects the manager; the content reaches the style at onStyleLoaded.
    void setStyle(style::Style::Impl& style);
    void onStyleLoaded();

    // Throws std::domain_error for a point whose coordinate is not valid; the
    // id is used up all the same.
    AnnotationID addAnnotation(const Annotation& annotation, uint8_t maxZoom);
    // True when tile data must be rebuilt (also for an earlier change that
    // is still pending). An invalid point coordinate throws std::domain_error
    // and keeps the stored annotation as it was.
    bool updateAnnotation(AnnotationID id, const Annotation& annotation, uint8_t maxZoom);
    void removeAnnotation(AnnotationID id);

    // Throws for an image the style image type rejects.
    void addImage(std::unique_ptr<style::Image> image);
    void removeImage(const std::string& name);
    double getTopOffsetPixelsForImage(const std::string& name);

    // Gives every registered tile fresh data when something changed.
    void updateData();
    void addTile(AnnotationTileReceiver& tile);
    void removeTile(AnnotationTileReceiver& tile);

    // The data of one tile; null when there are no annotations at all.
    std::unique_ptr<AnnotationTileData> getTileData(const CanonicalTileID& tile);

    bool isDirty();
    std::size_t annotationCount();

    static std::string prefixedImageID(const std::string& name) { return SourceID + "." + name; }

private:
    struct Index;

    void add(AnnotationID id, const Annotation& annotation, uint8_t maxZoom);
    void removeLocked(AnnotationID id);
    std::unique_ptr<AnnotationTileData> tileDataLocked(const CanonicalTileID& tile);

    style::Style::Impl* style;
    std::mutex mutex;
    bool dirty = false;
    AnnotationID nextID = 0;
    std::unique_ptr<Index> symbolTree;
    std::map<AnnotationID, std::shared_ptr<const SymbolAnnotationImpl>> symbolAnnotations;
    std::map<AnnotationID, std::unique_ptr<ShapeAnnotationImpl>> shapeAnnotations;
    std::unordered_map<std::string, style::Image> images;
    std::set<AnnotationTileReceiver*> tiles;
};

} // namespace navgl
