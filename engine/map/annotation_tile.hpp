#pragma once

// A tile of the annotation source: a geometry tile whose data the
// annotation manager hands it, from its construction until it goes.

#include "engine/annotation/annotation_manager.hpp"
#include "engine/base/export.hpp"
#include "engine/tileworker/geometry_tile.hpp"

namespace navgl {

class QOV_EXPORT AnnotationTile : public GeometryTile, public AnnotationTileReceiver {
public:
    AnnotationTile(const OverscaledTileID& id, const TileParameters& parameters, AnnotationManager& manager);
    ~AnnotationTile() override;

    CanonicalTileID annotationTileID() const override { return id.canonical; }
    void setAnnotationData(std::unique_ptr<AnnotationTileData> data) override;

private:
    AnnotationManager& manager;
};

} // namespace navgl
