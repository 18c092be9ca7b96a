#pragma once

// The renderer frontend of one QNavMap: the map hands it each new update
// snapshot, it keeps only the newest and signals `updated()`; `render` draws
// that snapshot through the map renderer into what the backend binds. It
// also answers the map's questions about what is on the screen.
//
// GUI thread only; `render` and the queries with the map's GL context
// current.

#include "engine/base/export.hpp"
#include "engine/base/value.hpp"
#include "engine/gl/frame_failure_log.hpp"
#include "engine/map/map_renderer.hpp"
#include "engine/map/update_parameters.hpp"
#include "qtapi/qnav_types.hpp"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace navgl {
class RendererBackend;
struct FeaturesAtPoint;

namespace qt {
// A feature value as the rectangle query reports it: null empty, booleans
// "true"/"false", integers in decimal, doubles as printf "%f", strings as
// they are, arrays "[a,b]" and objects "{k:v}" recursively, no spaces.
QOV_EXPORT std::string featureValueText(const Value& value);
} // namespace qt
} // namespace navgl

class QOV_EXPORT QNavMapRendererFrontend : public QObject, public navgl::RendererFrontend {
    Q_OBJECT

public:
    QNavMapRendererFrontend(std::unique_ptr<navgl::MapRenderer> renderer, navgl::RendererBackend& backend);
    ~QNavMapRendererFrontend() override;

    // Drops the renderer (the map calls it first when it goes).
    void reset() override;
    void setObserver(navgl::RendererObserver& observer) override;
    // Keeps the snapshot in place of the previous one and emits updated().
    void update(std::shared_ptr<navgl::UpdateParameters> parameters) override;

    bool hasRenderer() const { return renderer != nullptr; }
    // Null after reset.
    navgl::MapRenderer* mapRenderer() { return renderer.get(); }
    // The snapshot the next render draws; null before the first update.
    const std::shared_ptr<navgl::UpdateParameters>& snapshot() const { return updateParameters; }

    bool handleGridClick(double x, double y);
    void findFeaturesAtPoint(double x, double y, const std::string& sourceId, navgl::FeaturesAtPoint& result);
    // Appends one entry per rendered feature in the box, top layer first.
    void featuresInsideRect(float x1, float y1, float x2, float y2, const std::vector<std::string>* layerIds,
                            std::vector<FeatureProperties>& out);

public slots:
    // Draws the kept snapshot; nothing without a renderer or a snapshot.
    // A failing frame is logged once per distinct error and reported to the
    // renderer observer; nothing leaves the slot.
    void render();

signals:
    void updated();

private:
    std::unique_ptr<navgl::MapRenderer> renderer;
    navgl::RendererBackend& backend;
    std::shared_ptr<navgl::UpdateParameters> updateParameters;
    navgl::RendererObserver* observer = nullptr;
    navgl::gl::FrameFailureLog failures;
};
