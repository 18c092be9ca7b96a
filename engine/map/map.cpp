/*
 * Turns camera, style, annotation and still image calls into snapshots for the renderer frontend,
 * and turns the reports of style and renderer into calls on the owner's observer. The public
 * methods are thin: they change the state held in one Impl and, where a redraw is due, call its
 * onUpdate, which gathers that state into an UpdateParameters. Impl is also the observer of both
 * style and renderer, so a finished frame comes back to it and there leads to another update, an
 * idle report or the answer to a waiting still image request. Angles are degrees in the public
 * calls and radians in the transform.
 */
#include "engine/map/map.hpp"

#include "engine/annotation/annotation_manager.hpp"
#include "engine/camera/transform.hpp"
#include "engine/container/style_impl.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/globals/download_grid.hpp"
#include "engine/util/log.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace navgl {

RendererFrontend::~RendererFrontend() = default;

namespace {
// The factors between public degrees and the transform's radians: 90 * radians is about 1.5708,
// and that times degrees is 90 again.
constexpr double degrees = 180.0 / M_PI;
constexpr double radians = M_PI / 180.0;
} // namespace

// State and callbacks of one map. The flags below are changed by the style's and renderer's
// reports as much as by the owner's calls, so a change to one callback has to be checked against
// the others.
class Map::Impl : public style::Observer, public RendererObserver {
public:
    Impl(Map& map_, RendererFrontend& frontend_, MapObserver& observer_, FileSource& fileSource_,
         Scheduler& scheduler_, MapMode mode_, float pixelRatio_, ConstrainMode constrainMode,
         ViewportMode viewportMode)
        : map(map_),
          observer(observer_),
          rendererFrontend(frontend_),
          fileSource(fileSource_),
          scheduler(scheduler_),
          transform(observer_, constrainMode, viewportMode),
          mode(mode_),
          pixelRatio(pixelRatio_),
          style(std::make_unique<style::Style>(scheduler_, fileSource_, pixelRatio_)),
          annotationManager(*style->impl) {
        // The observers are registered in the body, when every member exists, so a report never
        // meets a half-built object.
        style->impl->setObserver(this);
        rendererFrontend.setObserver(*this);
    }

    // The frontend goes first, while the style and the annotation manager still exist: an
    // annotation tile calls its manager from its destructor. The style is then detached, because
    // it is destroyed after this body has run and must not report to an object that is going.
    ~Impl() override {
        rendererFrontend.reset();
        style->impl->setObserver(nullptr);
    }

    // style::Observer
    void onSourceLoaded(style::Source& source) override;
    void onSourceChanged(style::Source& source) override { observer.onSourceChanged(source); }
    void onSourceError(style::Source& source, std::exception_ptr error) override {
        observer.onSourceError(source.getID(), error);
    }
    // Runs for a load the style starts itself and also from setStyle. Dropping
    // keepingPreviousStyle makes styleUsable depend on the style's own loaded state again, and
    // clearing styleError keeps an old failure from ending a new still image request.
    void onStyleLoading() override {
        loading = true;
        rendererFullyLoaded = false;
        keepingPreviousStyle = false;
        styleError = nullptr;
        observer.onWillStartLoadingMap();
    }
    void onStyleLoaded() override {
        // The style's default camera applies only while nothing has moved the camera. The jump
        // goes through Map::jumpTo, which sets cameraMutated itself, so a second style load leaves
        // the camera where it is.
        if (!cameraMutated) map.jumpTo(style->getDefaultCamera());
        styleEverLoaded = true;
        keepingPreviousStyle = false;
        annotationManager.onStyleLoaded();
        observer.onDidFinishLoadingStyle();
    }
    void onUpdate() override;
    // A failure before any style has loaded leaves nothing to draw: keepingPreviousStyle stays
    // false, no update is sent, and a later renderStill is answered with the error. After an
    // earlier success the flag turns true and an update is sent at once.
    void onStyleError(std::exception_ptr error) override {
        // The parts of the style shown before stay in place: the map keeps
        // drawing them.
        keepingPreviousStyle = styleEverLoaded;
        styleError = error;
        observer.onDidFailLoadingMap(error);
        if (keepingPreviousStyle) onUpdate();
    }
    // Ends a waiting still image request with the error. In continuous mode, or with no request
    // waiting, the error goes no further.
    void onResourceError(std::exception_ptr error) override {
        if (mode == MapMode::Still && stillImageRequest) {
            // The request leaves the member before it is called, so the callback may start the
            // next renderStill. The explicit null is needed because a moved-from std::function is
            // not guaranteed to be empty.
            auto request = std::move(stillImageRequest);
            stillImageRequest = nullptr;
            request(error);
        }
    }

    // RendererObserver
    void onInvalidate() override { onUpdate(); }
    void onTileError(const std::string& sourceID, std::exception_ptr error) override {
        observer.onSourceError(sourceID, error);
    }
    // Frame and map rendering reports reach the owner only in continuous mode; a still map answers
    // through its request's callback instead.
    void onWillStartRenderingMap() override {
        if (mode == MapMode::Continuous) observer.onWillStartRenderingMap();
    }
    void onWillStartRenderingFrame() override {
        if (mode == MapMode::Continuous) observer.onWillStartRenderingFrame();
    }
    // Keeps a continuous map going: a frame that needs a repaint, or a camera still in transition,
    // asks for the next update, and otherwise the map is reported idle. In still mode a partial
    // frame leaves the request waiting, and only a full one answers it with null.
    void onDidFinishRenderingFrame(bool full, bool needsRepaint) override {
        rendererFullyLoaded = full;
        if (mode == MapMode::Continuous) {
            observer.onDidFinishRenderingFrame(full ? MapObserver::RenderMode::Full : MapObserver::RenderMode::Partial);
            if (needsRepaint || transform.inTransition()) {
                onUpdate();
            } else {
                observer.onDidBecomeIdle();
            }
        } else if (stillImageRequest && full) {
            auto request = std::move(stillImageRequest);
            stillImageRequest = nullptr;
            request(nullptr);
        }
    }
    void onDidFinishRenderingMap() override {
        if (mode == MapMode::Continuous && loading) {
            observer.onDidFinishRenderingMap(MapObserver::RenderMode::Full);
            // The observer's call just above may have led back into this method and cleared the
            // flag already; testing it again keeps the load from being reported finished twice.
            if (loading) {
                loading = false;
                observer.onDidFinishLoadingMap();
            }
        }
    }

    // Tells the renderer whether the style may be drawn: it has loaded, or its last load failed
    // after an earlier one succeeded.
    bool styleUsable() const { return style->impl->isLoaded() || keepingPreviousStyle; }

    Map& map;
    MapObserver& observer;
    RendererFrontend& rendererFrontend;
    FileSource& fileSource;
    Scheduler& scheduler;
    Transform transform;
    const MapMode mode;
    float pixelRatio;
    uint32_t debugOptions = 0;
    // Declared before annotationManager, which is constructed from this style's impl; members are
    // built in this order and destroyed in reverse.
    std::unique_ptr<style::Style> style;
    AnnotationManager annotationManager;
    // Set by the camera calls of Map and never cleared; it keeps a style's default camera from
    // overriding a position already chosen.
    bool cameraMutated = false;
    uint8_t prefetchZoomDelta = 4;
    bool loading = false;
    // Whether the last frame was a full one; a new style load or a new pixel ratio clears it.
    bool rendererFullyLoaded = false;
    bool styleEverLoaded = false;
    bool keepingPreviousStyle = false;
    // The last failure of a style load, until the next load starts.
    std::exception_ptr styleError;
    // Not empty while a still image is awaited. There is one slot, so a second request is refused
    // until the first has been answered.
    StillImageCallback stillImageRequest;
};

// Builds the snapshot from the state as it is now and hands it over; drawing is up to the
// frontend.
void Map::Impl::onUpdate() {
    // A still image is timed at the end of time, so every transition counts as finished and the
    // picture does not depend on when it is taken. The transitions are advanced before getState is
    // read below, so the snapshot holds the camera for this very time.
    const TimePoint timePoint = mode == MapMode::Continuous ? Clock::now() : TimePoint::max();
    transform.updateTransitions(timePoint);
    const style::Style::Impl& s = *style->impl;
    std::optional<Immutable<style::Light::Impl>> light;
    if (s.getLight()) light = s.getLight()->impl;
    auto parameters = std::make_shared<UpdateParameters>(UpdateParameters{
        mode, pixelRatio, debugOptions, timePoint, transform.getState(), s.getGlyphURL(), styleUsable(),
        const_cast<style::Style::Impl&>(s).getTransitionOptions(), light, s.getImageImpls(), s.getSourceImpls(),
        s.getLayerImpls(), annotationManager, prefetchZoomDelta, bool(stillImageRequest), s.spriteAtPixelRatio()});
    rendererFrontend.update(std::move(parameters));
}

// Prepares the cache directory of a loaded source and moves the camera for two source IDs,
// "downloadgrid" and "charts". Without a top directory an error is logged and no directory is
// made, but the camera steps still run.
void Map::Impl::onSourceLoaded(style::Source& source) {
    const std::string id = source.getID();
    const std::string top = getTopDirForFiles();
    if (top.empty()) {
        Log::record(EventSeverity::Error, Event::General, "navgl::setTopDirForFiles() has not been called" + id);
    } else if (id != "basemap") {
        // A source's own cache directory wins over the common one.
        const std::string dir = source.getCacheDirectory().empty() ? top : source.getCacheDirectory();
        if (createDirectoryPath(dir)) {
            Log::record(EventSeverity::Info, Event::General, "Successfully created directory:%s\n", dir.c_str());
        } else {
            Log::record(EventSeverity::Error, Event::General, "Failed to create directory:%s\n", dir.c_str());
        }
    }
    const auto range = source.getZoomRange();
    if (id == "downloadgrid" && range) {
        // A grid zoom of -1 means none is set, and the top of the source's range is used. With a
        // range of 3 to 12 and -1, the grid zoom is 12, the minimum zoom 3, and the camera eases
        // to max(3, 12 - 2) = 10. With a range of 3 to 4 it would be max(3, 2) = 3.
        const int32_t gridZoom = source.getGridZoom() == -1 ? int32_t(range->max) : source.getGridZoom();
        setDownloadGridZoom(gridZoom);
        map.setMinZoom(range->min);
        map.setZoom(std::max<double>(range->min, gridZoom - 2), EdgeInsets{},
                    AnimationOptions(Duration(std::chrono::milliseconds(300))));
    }
    // Centres once on the charts at the middle of their zoom range, 8 for a range of 4 to 12.
    // Clearing the flag keeps later source loads from pulling the camera back.
    if (getCenterAfterSourceLoaded() && id == "charts" && range) {
        map.setLatLngZoom(source.getCenter(), double((range->min + range->max) / 2));
        setCenterAfterSourceLoaded(false);
    }
}

Map::Map(RendererFrontend& frontend, MapObserver& observer, Size size, float pixelRatio, FileSource& fileSource,
         Scheduler& scheduler, MapMode mode, ConstrainMode constrainMode, ViewportMode viewportMode)
    : impl(std::make_unique<Impl>(*this, frontend, observer, fileSource, scheduler, mode, pixelRatio, constrainMode,
                                  viewportMode)) {
    // An empty size throws here, when impl is already complete, so ~Impl still runs and resets the
    // frontend.
    impl->transform.resize(size);
}

Map::~Map() = default;

// Refusals and known style errors are answered through the callback before this returns, so a
// caller must be ready for it to run inside the call. Otherwise the callback is kept until a full
// frame or a resource error ends the request.
void Map::renderStill(StillImageCallback callback) {
    if (!callback) {
        Log::record(EventSeverity::Error, Event::General, "StillImageCallback not set");
        return;
    }
    if (impl->mode != MapMode::Still) {
        callback(std::make_exception_ptr(util::MisuseException("Map is not in still image render mode")));
        return;
    }
    if (impl->stillImageRequest) {
        callback(std::make_exception_ptr(util::MisuseException("Map is currently rendering an image")));
        return;
    }
    // While an earlier style is still being drawn an image can be made, so the failure of the
    // newer load does not stop the request.
    if (!impl->keepingPreviousStyle) {
        std::exception_ptr error = impl->style->impl->getLastError();
        if (!error) error = impl->styleError;
        if (error) {
            callback(error);
            return;
        }
    }
    // Stored before the update, because the snapshot records whether a still image is waiting.
    impl->stillImageRequest = std::move(callback);
    impl->onUpdate();
}

// Sets the transform directly instead of through jumpTo, so that only the request below sends an
// update. The camera and debug options stay in place even when the request is refused.
void Map::renderStill(const CameraOptions& camera, uint32_t debugOptions, StillImageCallback callback) {
    impl->cameraMutated = true;
    impl->debugOptions = debugOptions;
    impl->transform.jumpTo(camera);
    renderStill(std::move(callback));
}

void Map::triggerRepaint() { impl->onUpdate(); }

style::Style& Map::getStyle() { return *impl->style; }
const style::Style& Map::getStyle() const { return *impl->style; }

// The old style is detached before it is replaced and destroyed, so it cannot report into the map
// any more; the annotation manager is then pointed at the new style's impl. The style must not be
// null, as it is dereferenced at once. The map itself sends no update here.
void Map::setStyle(std::unique_ptr<style::Style> style) {
    impl->onStyleLoading();
    impl->style->impl->setObserver(nullptr);
    impl->style = std::move(style);
    impl->style->impl->setObserver(impl.get());
    impl->annotationManager.setStyle(*impl->style->impl);
}

// The common path of camera changes: mark the camera as moved, change the transform, send one
// update. If the transform throws, no update goes out, though the mark is already set. The
// do/while makes it a single statement, and commas inside the call's own parentheses do not split
// the macro argument.
#define NAVGL_MOVE(call)            \
    do {                            \
        impl->cameraMutated = true; \
        impl->transform.call;       \
        impl->onUpdate();           \
    } while (false)

// Neither this nor setGestureInProgress counts as moving the camera, so a style's default camera
// may still apply afterwards.
void Map::cancelTransitions() {
    impl->transform.cancelTransitions();
    impl->onUpdate();
}
void Map::setGestureInProgress(bool inProgress) {
    impl->transform.setGestureInProgress(inProgress);
    impl->onUpdate();
}
bool Map::isGestureInProgress() const { return impl->transform.getState().isGestureInProgress(); }
bool Map::isRotating() const { return impl->transform.getState().isRotating(); }
bool Map::isScaling() const { return impl->transform.getState().isScaling(); }
bool Map::isPanning() const { return impl->transform.getState().isPanning(); }

void Map::jumpTo(const CameraOptions& camera) { NAVGL_MOVE(jumpTo(camera)); }
void Map::easeTo(const CameraOptions& camera, const AnimationOptions& animation) {
    NAVGL_MOVE(easeTo(camera, animation));
}
void Map::flyTo(const CameraOptions& camera, const AnimationOptions& animation) {
    NAVGL_MOVE(flyTo(camera, animation));
}
void Map::moveBy(const ScreenCoordinate& offset, const AnimationOptions& animation) {
    NAVGL_MOVE(moveBy(offset, animation));
}
CameraOptions Map::getCameraOptions(const EdgeInsets& insets) const { return impl->transform.getCameraOptions(insets); }

void Map::setLatLng(const LatLng& latLng, const AnimationOptions& animation) {
    // The empty optional is spelled out to choose the anchor overload; bare braces would fit the
    // EdgeInsets one as well.
    setLatLng(latLng, std::optional<ScreenCoordinate>(), animation);
}
void Map::setLatLng(const LatLng& latLng, std::optional<ScreenCoordinate> anchor, const AnimationOptions& animation) {
    NAVGL_MOVE(setLatLng(latLng, anchor, animation));
}
void Map::setLatLng(const LatLng& latLng, const EdgeInsets& insets, const AnimationOptions& animation) {
    NAVGL_MOVE(setLatLng(latLng, insets, animation));
}
LatLng Map::getLatLng(const EdgeInsets& insets) const { return impl->transform.getLatLng(insets); }
// Sets centre, zoom, angle and pitch in one jump, so the frontend gets one update and no position
// in between.
void Map::resetPosition(const EdgeInsets& insets) {
    CameraOptions camera;
    camera.center = LatLng(0, 0);
    camera.insets = insets;
    camera.zoom = 0;
    camera.angle = 0;
    camera.pitch = 0;
    NAVGL_MOVE(jumpTo(camera));
}

void Map::setLatLngZoom(const LatLng& latLng, double zoom, const AnimationOptions& animation) {
    setLatLngZoom(latLng, zoom, EdgeInsets{}, animation);
}
void Map::setLatLngZoom(const LatLng& latLng, double zoom, const EdgeInsets& insets,
                        const AnimationOptions& animation) {
    NAVGL_MOVE(setLatLngZoom(latLng, zoom, insets, animation));
}
void Map::setZoom(double zoom, const AnimationOptions& animation) { setZoom(zoom, EdgeInsets{}, animation); }
void Map::setZoom(double zoom, std::optional<ScreenCoordinate> anchor, const AnimationOptions& animation) {
    NAVGL_MOVE(setZoom(zoom, anchor, animation));
}
void Map::setZoom(double zoom, const EdgeInsets& insets, const AnimationOptions& animation) {
    NAVGL_MOVE(setZoom(zoom, insets, animation));
}
double Map::getZoom() const { return impl->transform.getZoom(); }
void Map::resetZoom() { setZoom(0); }

void Map::setBearing(double d, const AnimationOptions& animation) { setBearing(d, EdgeInsets{}, animation); }
void Map::setBearing(double d, std::optional<ScreenCoordinate> anchor, const AnimationOptions& animation) {
    // Bearing and transform angle run in opposite directions: a bearing of 90 is stored as about
    // -1.5708, and getBearing negates it back to 90.
    NAVGL_MOVE(setAngle(-d * radians, anchor, animation));
}
void Map::setBearing(double d, const EdgeInsets& insets, const AnimationOptions& animation) {
    NAVGL_MOVE(setAngle(-d * radians, insets, animation));
}
double Map::getBearing() const { return -impl->transform.getAngle() * degrees; }
void Map::resetNorth(const AnimationOptions& animation) { NAVGL_MOVE(setAngle(0, animation)); }
void Map::rotateBy(const ScreenCoordinate& first, const ScreenCoordinate& second, const AnimationOptions& animation) {
    NAVGL_MOVE(rotateBy(first, second, animation));
}

void Map::setPitch(double d, const AnimationOptions& animation) {
    setPitch(d, std::optional<ScreenCoordinate>(), animation);
}
void Map::setPitch(double d, std::optional<ScreenCoordinate> anchor, const AnimationOptions& animation) {
    // Pitch changes unit but, unlike bearing, not sign: 60 degrees becomes about 1.0472.
    NAVGL_MOVE(setPitch(d * radians, anchor, animation));
}
double Map::getPitch() const { return impl->transform.getPitch() * degrees; }

void Map::setLatLngBounds(std::optional<LatLngBounds> bounds) { NAVGL_MOVE(setLatLngBounds(bounds)); }
std::optional<LatLngBounds> Map::getLatLngBounds() const { return impl->transform.getState().getLatLngBounds(); }
// The camera moves only when it lies outside the new limit. At zoom 3 a minimum of 5 calls
// setZoom(5), which sends an update; at zoom 8 the limit is just stored and goes out with the next
// snapshot. The other three limit setters work the same way.
void Map::setMinZoom(double zoom) {
    impl->transform.setMinZoom(zoom);
    if (zoom > getZoom()) setZoom(zoom);
}
double Map::getMinZoom() const { return impl->transform.getState().getMinZoom(); }
void Map::setMaxZoom(double zoom) {
    impl->transform.setMaxZoom(zoom);
    if (zoom < getZoom()) setZoom(zoom);
}
double Map::getMaxZoom() const { return impl->transform.getState().getMaxZoom(); }
void Map::setMinPitch(double d) {
    impl->transform.setMinPitch(d * radians);
    // Compared in degrees, since getPitch has converted back from radians.
    if (d > getPitch()) setPitch(d);
}
double Map::getMinPitch() const { return impl->transform.getState().getMinPitch() * degrees; }
void Map::setMaxPitch(double d) {
    impl->transform.setMaxPitch(d * radians);
    if (d < getPitch()) setPitch(d);
}
double Map::getMaxPitch() const { return impl->transform.getState().getMaxPitch() * degrees; }

namespace {

// Finds the centre and zoom at which all the points fit inside the view less its insets, seen at
// the transform's present angle and pitch. It projects the points to the screen, takes their box,
// and works out how far that box can be enlarged. No points give empty options.
CameraOptions fit(const Transform& transform, const std::vector<LatLng>& points, const EdgeInsets& insets) {
    if (points.empty()) return {};
    const Size size = transform.getState().getSize();
    const double height = size.height;
    // The box starts inside out, from +infinity to -infinity, so the first point sets all four
    // sides.
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
    for (const LatLng& point : points) {
        const ScreenCoordinate p = transform.latLngToScreenCoordinate(point);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        // Screen y runs down; height - p.y turns it upwards, so maxY is the top edge and belongs
        // with the top inset.
        minY = std::min(minY, height - p.y);
        maxY = std::max(maxY, height - p.y);
    }
    const double width = maxX - minX;
    const double h = maxY - minY;
    double minScale = std::numeric_limits<double>::infinity();
    if (width > 0 || h > 0) {
        // The enlargement that still fits. In an 800 by 600 view with insets of 50 all round, a
        // box of 200 by 100 gives scaleX = 4 - 0.5 = 3.5 and scaleY = 6 - 1 = 5; the smaller, 3.5,
        // adds log2(3.5), about 1.81, to the zoom.
        const double scaleX = double(size.width) / width - (insets.left() + insets.right()) / width;
        const double scaleY = height / h - (insets.top() + insets.bottom()) / h;
        // A box with no width makes scaleX NaN, and the height decides. With no height scaleY is
        // NaN, and std::min returns its first argument because comparing with NaN is false;
        // swapping the arguments would break that case.
        minScale = std::isnan(scaleX) ? scaleY : std::min(scaleX, scaleY);
    }
    const auto& state = transform.getState();
    // A single point leaves minScale infinite, and the clamp turns that into the maximum zoom.
    const double zoom =
        std::clamp(transform.getZoom() + std::log2(minScale), state.getMinZoom(), state.getMaxZoom());
    // Insets are pixels at the new zoom while the box is measured at the present one, hence the
    // division by minScale. A left inset of 100 at scale 2 moves the centre 25 present pixels to
    // the left, which is 50 at the new zoom: half the inset. The y is turned back to run down.
    const ScreenCoordinate centre{(maxX + insets.right() / minScale + minX - insets.left() / minScale) / 2,
                                  height - (maxY + insets.top() / minScale + minY - insets.bottom() / minScale) / 2};
    CameraOptions camera;
    camera.center = transform.screenCoordinateToLatLng(centre).wrapped();
    camera.zoom = zoom;
    return camera;
}

} // namespace

CameraOptions Map::cameraForLatLngBounds(const LatLngBounds& bounds, const EdgeInsets& insets,
                                         std::optional<double> bearing) const {
    // All four corners are passed because in a turned view any of them can be the outermost.
    return cameraForLatLngs({bounds.northwest(), bounds.southwest(), bounds.southeast(), bounds.northeast()}, insets,
                            bearing);
}

CameraOptions Map::cameraForLatLngs(const std::vector<LatLng>& points, const EdgeInsets& insets,
                                    std::optional<double> bearing) const {
    if (!bearing) return fit(impl->transform, points, insets);
    // The bearing is tried on a copy with a null observer, so the map's camera stays put and the
    // owner hears nothing. The copy is turned before fitting because the box of the points depends
    // on the angle. Without a bearing the returned angle stays unset.
    Transform copy(MapObserver::nullObserver(), impl->transform.getState());
    const double angle = -*bearing * radians;
    copy.setAngle(angle);
    CameraOptions camera = fit(copy, points, insets);
    camera.angle = angle;
    return camera;
}

LatLngBounds Map::latLngBoundsForCamera(const CameraOptions& camera) const {
    // A copy again, so asking about a camera does not move the map.
    Transform copy(MapObserver::nullObserver(), impl->transform.getState());
    copy.jumpTo(camera);
    const Size size = copy.getState().getSize();
    return LatLngBounds::hull(copy.screenCoordinateToLatLng({0, 0}),
                              copy.screenCoordinateToLatLng({double(size.width), double(size.height)}));
}

void Map::setSize(Size size) {
    impl->transform.resize(size);
    impl->onUpdate();
}
Size Map::getSize() const { return impl->transform.getState().getSize(); }
float Map::getPixelRatio() const { return impl->pixelRatio; }

void Map::setPixelRatio(float ratio) {
    // Written as a negated condition so that NaN is refused along with infinities, zero and
    // negative values.
    if (!(std::isfinite(ratio) && ratio > 0)) throw std::invalid_argument("pixel ratio must be finite and above 0");
    if (ratio == impl->pixelRatio) return;
    impl->pixelRatio = ratio;
    // The last frame was drawn at the old ratio.
    impl->rendererFullyLoaded = false;
    // The style learns the ratio before the update, so the snapshot's spriteAtPixelRatio answer
    // already takes it into account.
    impl->style->impl->setPixelRatio(ratio);
    impl->onUpdate();
}

void Map::setNorthOrientation(NorthOrientation orientation) {
    impl->transform.setNorthOrientation(orientation);
    impl->onUpdate();
}
NorthOrientation Map::getNorthOrientation() const { return impl->transform.getNorthOrientation(); }
void Map::setConstrainMode(ConstrainMode mode) {
    impl->transform.setConstrainMode(mode);
    impl->onUpdate();
}
ConstrainMode Map::getConstrainMode() const { return impl->transform.getConstrainMode(); }
void Map::setViewportMode(ViewportMode mode) {
    impl->transform.setViewportMode(mode);
    impl->onUpdate();
}
ViewportMode Map::getViewportMode() const { return impl->transform.getViewportMode(); }

// Moves the point by one turn when it lies half a turn or more from the centre. With the centre at
// 170, a longitude of -170 is 340 away and becomes 190, 20 degrees to the east; with the centre at
// -170, a longitude of 170 becomes -190.
ScreenCoordinate Map::pixelForLatLng(const LatLng& latLng) const {
    LatLng point = latLng.wrapped();
    const double centre = impl->transform.getLatLng().longitude();
    const double delta = std::abs(point.longitude() - centre);
    if (delta >= 180 && delta <= 360) {
        const double shift = (centre < 0 && point.longitude() > 0) ? -360 : 360;
        point = LatLng(point.latitude(), point.longitude() + shift);
    }
    return impl->transform.latLngToScreenCoordinate(point);
}
ScreenCoordinate Map::pixelForLatLngAsGiven(const LatLng& latLng) const {
    return impl->transform.latLngToScreenCoordinate(latLng);
}
LatLng Map::latLngForPixel(const ScreenCoordinate& point) const {
    return impl->transform.screenCoordinateToLatLng(point);
}

void Map::addAnnotationImage(std::unique_ptr<style::Image> image) { impl->annotationManager.addImage(std::move(image)); }
void Map::removeAnnotationImage(const std::string& id) { impl->annotationManager.removeImage(id); }
double Map::getTopOffsetPixelsForAnnotationImage(const std::string& id) {
    return impl->annotationManager.getTopOffsetPixelsForImage(id);
}

AnnotationID Map::addAnnotation(const Annotation& annotation) {
    // The cast drops the fraction of the maximum zoom, so 22.5 is passed as 22. If the annotation
    // is refused with an exception, no update is sent.
    const AnnotationID id = impl->annotationManager.addAnnotation(annotation, uint8_t(getMaxZoom()));
    impl->onUpdate();
    return id;
}
void Map::updateAnnotation(AnnotationID id, const Annotation& annotation) {
    // An update goes out only when the manager returns true.
    if (impl->annotationManager.updateAnnotation(id, annotation, uint8_t(getMaxZoom()))) impl->onUpdate();
}
void Map::removeAnnotation(AnnotationID id) {
    impl->annotationManager.removeAnnotation(id);
    impl->onUpdate();
}

void Map::setDebug(uint32_t debugOptions) {
    impl->debugOptions = debugOptions;
    impl->onUpdate();
}
uint32_t Map::getDebug() const { return impl->debugOptions; }
// Sends no update; the value takes effect with the next snapshot.
void Map::setPrefetchZoomDelta(uint8_t delta) { impl->prefetchZoomDelta = delta; }
uint8_t Map::getPrefetchZoomDelta() const { return impl->prefetchZoomDelta; }
// Asks the style itself rather than styleUsable, so still drawing an earlier style after a failed
// load is not enough to count as loaded.
bool Map::isFullyLoaded() const { return impl->style->impl->isLoaded() && impl->rendererFullyLoaded; }
void Map::dumpDebugLogs() const {
    const std::string line(80, '-');
    Log::record(EventSeverity::Info, Event::General, line);
    impl->style->impl->dumpDebugLogs();
    Log::record(EventSeverity::Info, Event::General, line);
}

const TransformState& Map::getTransformState() const { return impl->transform.getState(); }

} // namespace navgl
