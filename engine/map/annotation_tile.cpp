#include "engine/map/annotation_tile.hpp"

namespace navgl {

AnnotationTile::AnnotationTile(const OverscaledTileID& id_, const TileParameters& parameters,
                               AnnotationManager& manager_)
    : GeometryTile(id_, AnnotationManager::SourceID, parameters), manager(manager_) {
    manager.addTile(*this);
}

AnnotationTile::~AnnotationTile() { manager.removeTile(*this); }

void AnnotationTile::setAnnotationData(std::unique_ptr<AnnotationTileData> data) {
    // No data is an empty tile: loaded, with nothing to draw.
    setData(std::move(data));
}

} // namespace navgl
