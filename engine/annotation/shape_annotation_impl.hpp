#pragma once

// Line and fill annotations as stored by the annotation manager: each owns
// one style layer (named after its id) and tiles its geometry on demand.

#include "engine/annotation/annotation.hpp"
#include "engine/annotation/annotation_tile_data.hpp"
#include "engine/base/export.hpp"
#include "engine/base/tile_id.hpp"
#include "engine/container/style_impl.hpp"
#include "engine/geojson/tiler.hpp"

#include <memory>
#include <string>

namespace navgl {

class QOV_EXPORT ShapeAnnotationImpl {
public:
    ShapeAnnotationImpl(AnnotationID id, uint8_t maxZoom);
    virtual ~ShapeAnnotationImpl();

    // Makes the shape's layer when the style has none and applies its paint.
    virtual void updateStyle(style::Style::Impl& style) const = 0;
    virtual const ShapeAnnotationGeometry& geometry() const = 0;

    // Adds the shape's layer to the data when the shape reaches the tile.
    void updateTileData(const CanonicalTileID& tile, AnnotationTileData& data);

    const AnnotationID id;
    const uint8_t maxZoom;
    const std::string layerID;

private:
    std::unique_ptr<geojson::GeoJSONTiler> shapeTiler;
};

class QOV_EXPORT LineAnnotationImpl : public ShapeAnnotationImpl {
public:
    LineAnnotationImpl(AnnotationID id, LineAnnotation annotation, uint8_t maxZoom);
    void updateStyle(style::Style::Impl& style) const override;
    const ShapeAnnotationGeometry& geometry() const override { return annotation.geometry; }

    const LineAnnotation annotation;
};

class QOV_EXPORT FillAnnotationImpl : public ShapeAnnotationImpl {
public:
    FillAnnotationImpl(AnnotationID id, FillAnnotation annotation, uint8_t maxZoom);
    void updateStyle(style::Style::Impl& style) const override;
    const ShapeAnnotationGeometry& geometry() const override { return annotation.geometry; }

    const FillAnnotation annotation;
};

// The geometry with every non-empty polygon ring closed.
QOV_EXPORT ShapeAnnotationGeometry closeRings(ShapeAnnotationGeometry geometry);

} // namespace navgl
