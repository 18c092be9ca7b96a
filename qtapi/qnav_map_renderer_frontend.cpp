#include "qtapi/qnav_map_renderer_frontend.hpp"

#include "engine/base/nearby_feature.hpp"
#include "engine/base/number_format.hpp"
#include "engine/gl/renderer_backend.hpp"
#include "engine/camera/transform_state.hpp"
#include "engine/renderer/renderer.hpp"
#include "engine/sources/geojson_source.hpp"

#include <QDebug>

#include <algorithm>
#include <exception>
#include <cinttypes>
#include <cstdio>

namespace navgl {
namespace qt {
namespace {

void appendValueText(const Value& value, std::string& out) {
    struct Visitor {
        std::string& out;
        void operator()(NullValue) const {}
        void operator()(bool b) const { out += b ? "true" : "false"; }
        void operator()(uint64_t v) const { out += std::to_string(v); }
        void operator()(int64_t v) const { out += std::to_string(v); }
        void operator()(double v) const {
            out += util::formatFixed(v, 6);
        }
        void operator()(const std::string& s) const { out += s; }
        void operator()(const ValueList& list) const {
            out += '[';
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (i) out += ',';
                appendValueText(list[i], out);
            }
            out += ']';
        }
        void operator()(const PropertyMap& map) const {
            out += '{';
            bool first = true;
            for (const auto& member : map) {
                if (!first) out += ',';
                first = false;
                out += member.first;
                out += ':';
                appendValueText(member.second, out);
            }
            out += '}';
        }
    };
    std::visit(Visitor{out}, value.base());
}

} // namespace

std::string featureValueText(const Value& value) {
    std::string text;
    appendValueText(value, text);
    return text;
}

} // namespace qt
} // namespace navgl

QNavMapRendererFrontend::QNavMapRendererFrontend(std::unique_ptr<navgl::MapRenderer> renderer_,
                                                 navgl::RendererBackend& backend_)
    : renderer(std::move(renderer_)), backend(backend_) {}

QNavMapRendererFrontend::~QNavMapRendererFrontend() {
    updateParameters.reset();
    reset();
}

void QNavMapRendererFrontend::reset() {
    if (!renderer) return;
    // Its GL objects go with the GL context of the map, current here or not:
    // the scope does not activate anything.
    navgl::BackendScope scope(backend, navgl::BackendScope::ScopeType::Implicit);
    renderer.reset();
}

void QNavMapRendererFrontend::setObserver(navgl::RendererObserver& observer_) {
    observer = &observer_;
    if (renderer) renderer->setObserver(observer);
}

namespace {

// True when `next` differs from `last` only in the data of GeoJSON sources
// that still have data: the same sources by id, the same layers, images,
// light and camera. Such a change shows once the sources' tiles are cut,
// and those ask for their frame themselves.
bool onlyGeoJsonDataChanged(const navgl::UpdateParameters& last, const navgl::UpdateParameters& next) {
    if (last.mode != next.mode || last.pixelRatio != next.pixelRatio || last.debugOptions != next.debugOptions ||
        last.glyphURL != next.glyphURL || last.styleLoaded != next.styleLoaded ||
        last.prefetchZoomDelta != next.prefetchZoomDelta || last.stillImageRequest != next.stillImageRequest ||
        last.spriteAtPixelRatio != next.spriteAtPixelRatio ||
        last.light != next.light || last.images != next.images || last.layers != next.layers ||
        !navgl::sameView(last.transformState, next.transformState))
        return false;
    const auto& before = *last.sources;
    const auto& after = *next.sources;
    if (before.size() != after.size()) return false;
    bool changed = false;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (before[i] == after[i]) continue;
        if (before[i]->id != after[i]->id || after[i]->type != navgl::style::SourceType::GeoJSON) return false;
        const auto& geojson = static_cast<const navgl::style::GeoJSONSource::Impl&>(*after[i]);
        if (!geojson.getData()) return false;
        changed = true;
    }
    return changed;
}

} // namespace

void QNavMapRendererFrontend::update(std::shared_ptr<navgl::UpdateParameters> parameters) {
    const bool dataOnly = renderer && updateParameters && parameters &&
                          onlyGeoJsonDataChanged(*updateParameters, *parameters);
    updateParameters = std::move(parameters);
    // New GeoJSON data alone needs no frame of its own: the tiles start
    // now, and the frame is asked for when they are laid out (one redraw
    // per change instead of one that shows nothing new and one that does).
    if (dataOnly) {
        try {
            if (renderer->prepareSources(*updateParameters)) return;
        } catch (const std::exception& e) {
            qWarning() << "Source update before its frame failed:" << e.what();
        } catch (...) {
            qWarning() << "Source update before its frame failed";
        }
    }
    emit updated();
}

void QNavMapRendererFrontend::render() {
    if (!renderer || !updateParameters) return;
    // The frame keeps its snapshot even when a callback hands over a newer one.
    const std::shared_ptr<navgl::UpdateParameters> frame = updateParameters;
    try {
        navgl::BackendScope scope(backend, navgl::BackendScope::ScopeType::Implicit);
        navgl::gl::Context& context = backend.getContext();
        backend.bind();
        try {
            renderer->render(context, &backend, *frame);
        } catch (...) {
            context.performCleanup();
            throw;
        }
        context.performCleanup();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        failures.record(error);
        if (observer) {
            try {
                observer->onResourceError(error);
            } catch (...) {
                // The observer's own failure must not leave the paint handler.
            }
        }
    }
}

bool QNavMapRendererFrontend::handleGridClick(double x, double y) { return renderer->handleGridClick(x, y); }

void QNavMapRendererFrontend::findFeaturesAtPoint(double x, double y, const std::string& sourceId,
                                                  navgl::FeaturesAtPoint& result) {
    renderer->findFeaturesAtPoint(x, y, sourceId, result);
}

void QNavMapRendererFrontend::featuresInsideRect(float x1, float y1, float x2, float y2,
                                                 const std::vector<std::string>* layerIds,
                                                 std::vector<FeatureProperties>& out) {
    navgl::RenderedQueryOptions options;
    if (layerIds) options.layerIDs = *layerIds;
    const navgl::ScreenBox box{{double(x1), double(y1)}, {double(x2), double(y2)}};
    for (const navgl::Feature& feature : renderer->queryRenderedFeatures(box, options)) {
        FeatureProperties entry;
        entry.properties.reserve(feature.properties.size());
        for (const auto& property : feature.properties) {
            entry.properties.emplace_back(property.first, navgl::qt::featureValueText(property.second));
        }
        out.push_back(std::move(entry));
    }
}
