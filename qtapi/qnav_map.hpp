#pragma once

// The map object through which the application drives the engine: one
// engine map with its renderer, its camera, its style (sources, layers,
// images, filters, properties, visibility), annotations, conversions
// between screen points, coordinates and projected metres, the feature
// queries and the tile-store maintenance of the file source.
//
// GUI thread only. The widget that shows the map makes its GL context
// current before `render` and the feature queries, passes its framebuffer
// through `setFramebufferObject` and repaints on `needsRendering`.
//
// Failures of conversions (sources, layers, filters, annotations) are one
// Qt warning each and leave the style unchanged; a coordinate that is NaN
// or out of range makes std::domain_error pass through the calling method.

#include "engine/base/export.hpp"
#include "qtapi/qnav_map_settings.hpp"
#include "qtapi/qnav_types.hpp"

#include <QImage>
#include <QMargins>
#include <QObject>
#include <QPair>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QJsonObject;
class QNavMapPrivate;

namespace navglh {
class CircleMarkerGroup;
class MarkerGroup;
class Polyline;
} // namespace navglh

class QOV_EXPORT QNavMap : public QObject {
    Q_OBJECT

    Q_PROPERTY(double latitude READ latitude WRITE setLatitude)
    Q_PROPERTY(double longitude READ longitude WRITE setLongitude)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom)
    Q_PROPERTY(double bearing READ bearing WRITE setBearing)
    Q_PROPERTY(double pitch READ pitch WRITE setPitch)
    Q_PROPERTY(QString styleJson READ styleJson WRITE setStyleJson)
    Q_PROPERTY(QString styleUrl READ styleUrl WRITE setStyleUrlProperty)
    Q_PROPERTY(double scale READ scale WRITE setScaleProperty)
    Q_PROPERTY(QNav::Coordinate coordinate READ coordinate WRITE setCoordinate)
    Q_PROPERTY(QMargins margins READ margins WRITE setMargins)

public:
    // What the map reports through `mapChanged`.
    enum MapChange : uint32_t {
        MapChangeRegionWillChange = 0,
        MapChangeRegionWillChangeAnimated,
        MapChangeRegionIsChanging,
        MapChangeRegionDidChange,
        MapChangeRegionDidChangeAnimated,
        MapChangeWillStartLoadingMap, // also when rendering of the map starts
        MapChangeDidFinishLoadingMap,
        MapChangeDidFailLoadingMap,
        MapChangeWillStartRenderingFrame,
        MapChangeDidFinishRenderingFrame,
        MapChangeDidFinishRenderingFrameFullyRendered,
        MapChangeWillStartRenderingMap, // never emitted
        MapChangeDidFinishRenderingMap,
        MapChangeDidFinishRenderingMapFullyRendered,
        MapChangeDidFinishLoadingStyle,
        MapChangeWillChangeStyle, // setStyleUrl, before the style starts loading
        MapChangeSourceDidChange,
    };
    Q_ENUM(MapChange)

    enum NorthOrientation : uint8_t {
        NorthUpwards = 0,
        NorthRightwards,
        NorthDownwards,
        NorthLeftwards,
    };
    Q_ENUM(NorthOrientation)

    // Bits of the debug drawing.
    enum DebugOption : uint32_t {
        NoDebug = 0,
        DebugTileBorders = 1 << 1,
        DebugParseStatus = 1 << 2,
        DebugTimestamps = 1 << 3,
        DebugCollision = 1 << 4,
        DebugOverdraw = 1 << 5,
    };

    using CustomLayerInitializeFunction = void (*)(void*);
    using CustomLayerRenderFunction = void (*)(void*, const QNav::CustomLayerRenderParameters&);
    using CustomLayerDeinitializeFunction = void (*)(void*);

    // (ok, error text) of a tile-store operation.
    using TileStoreCallback = std::function<void(bool, std::string)>;
    using TileStoreNames = std::vector<std::pair<std::string, std::string>>;

    explicit QNavMap(QObject* parent = nullptr, const QNavMapSettings& settings = QNavMapSettings(),
                     const QSize& size = QSize(), double pixelRatio = 1.0);
    ~QNavMap() override;

    // ---- style ----
    QString styleJson() const;
    void setStyleJson(const QString& json);
    QString styleUrl() const;
    // Takes the marker layer off the map, emits code 15, then loads the
    // style; scrambled says the document at the URL is stored scrambled.
    void setStyleUrl(const QString& url, bool scrambled);
    // Milliseconds.
    void setTransitionOptions(qint64 duration, qint64 delay = 0);

    // ---- camera ----
    double latitude() const;
    void setLatitude(double latitude);
    double longitude() const;
    void setLongitude(double longitude);
    QNav::Coordinate coordinate() const;
    void setCoordinate(const QNav::Coordinate& coordinate);
    void setCoordinateZoom(const QNav::Coordinate& coordinate, double zoom);

    double zoom() const;
    void setZoom(double zoom);
    double scale() const;
    void setScale(double scale, const QPointF& center = QPointF());
    void scaleBy(double factor, const QPointF& center = QPointF());
    double minimumZoom() const;
    double maximumZoom() const;
    void setMinimumZoom(double zoom);
    void setMaximumZoom(double zoom);
    void setPrefetchZoomDelta(uint8_t delta);

    double bearing() const;
    void setBearing(double degrees);
    void setBearing(double degrees, const QPointF& center);
    double pitch() const;
    void setPitch(double degrees);

    NorthOrientation northOrientation() const;
    void setNorthOrientation(NorthOrientation orientation);
    void setGestureInProgress(bool inProgress);
    void cancelTransitions();

    void jumpTo(const QNavMapCameraOptions& options);
    void moveBy(const QPointF& offset, bool animated = false);
    void moveBy(const QPointF& offset, double seconds);
    void rotateBy(const QPointF& first, const QPointF& second);

    void setMargins(const QMargins& margins);
    QMargins margins() const;

    QPair<QNav::Coordinate, double> coordinateZoomForBounds(const QNav::Coordinate& sw, QNav::Coordinate& ne) const;
    // Moves the camera to the bearing and pitch for the computation and back.
    QPair<QNav::Coordinate, double> coordinateZoomForBounds(const QNav::Coordinate& sw, QNav::Coordinate& ne,
                                                            double bearing, double pitch);

    double metersPerPixelAtLatitude(double latitude, double zoom) const;
    // (northing, easting).
    QPair<double, double> projectedMetersForCoordinate(const QNav::Coordinate& coordinate) const;
    QNav::Coordinate coordinateForProjectedMeters(const QPair<double, double>& meters) const;
    // The widget pixel of a position on the world copy nearest the map's
    // centre.
    QPointF pixelForCoordinate(const QNav::Coordinate& coordinate) const;
    // The pixel of a position on the world copy its longitude names: a
    // longitude beyond +-180 is on a copy east or west of the main world, so
    // that a line across the 180th meridian given with unwrapped longitudes
    // is drawn the short way.
    QPointF pixelForCoordinateAsGiven(const QNav::Coordinate& coordinate) const;
    QNav::Coordinate coordinateForPixel(const QPointF& pixel) const;

    bool isFullyLoaded() const;

    // ---- debug drawing ----
    bool getDebug() const;
    void toggleDebug();
    void cycleDebugOptions();

    // ---- size and rendering ----
    void resize(const QSize& size, const QSize& framebufferSize);
    void setFramebufferObject(quint32 fbo);
    // Device pixels per logical pixel. The widget hands over its own as it
    // changes (its window moved to a screen of another scale); the next
    // frame draws chart, symbols, text and the marker layer at it, with the
    // camera, style and everything added to the map kept. A ratio that is
    // not finite and above 0 throws std::invalid_argument.
    qreal pixelRatio() const;
    void setPixelRatio(qreal ratio);

    // ---- sources ----
    void addSource(const QString& id, const QVariantMap& params);
    // Mode 1 file only, 2 hybrid, anything else network only.
    void addSource(const QString& id, const QVariantMap& params, std::shared_ptr<std::vector<uint8_t>> tileKeyBytes,
                   std::shared_ptr<std::vector<uint8_t>> descriptionKeyBytes, int mode);
    // Eight values: (longitude, latitude) of the top left, top right, bottom
    // right and bottom left corners.
    void addImageSource(const QString& id, const std::vector<double>& corners);
    void updateSource(const QString& id, const QVariantMap& params);
    void updateSource(const QString& id, const QImage& image);
    void updateSource(const QString& id, const std::vector<double>& corners);
    bool sourceExists(const QString& id) const;
    void removeSource(const QString& id);

    // ---- layers, images, filters, properties ----
    void addLayer(const QVariantMap& params, const QString& before = QString());
    void addCustomLayer(const QString& id, CustomLayerInitializeFunction initialize, CustomLayerRenderFunction render,
                        CustomLayerDeinitializeFunction deinitialize, void* context,
                        const QString& before = QString());
    bool layerExists(const QString& id) const;
    // Custom layers drawn over a kept picture of the rest of the map. While
    // any are named, a frame draws the map without them, keeps that picture
    // and draws them over it; the frames after it draw only the picture and
    // these layers, until the camera, the style, the sources' data or tiles,
    // the images or the size change: then the map is drawn whole and kept
    // again. Meant for geometry that follows every mouse move over a map
    // that stays still. Empty (the default): every frame draws everything.
    void setLayersOverKeptPicture(const QStringList& ids);
    // Whether the last frame drawn was composed from the kept picture.
    bool lastFrameFromKeptPicture() const;
    bool getLayerVisible(const QString& id) const;
    void setLayerVisible(const QString& id, bool visible);
    void removeLayer(const QString& id);

    void setLayoutProperty(const QString& layer, const QString& name, const QVariant& value);
    void setPaintProperty(const QString& layer, const QString& name, const QVariant& value);
    void setFilter(const QString& layer, const QVariant& filter);
    // All of the filters, in order; one that does not parse changes nothing.
    void setAllFilter(const QString& layer, std::vector<QVariant> filters);

    // False for a null image; replaces an image of the same name.
    bool addImage(const QString& name, const QImage& image, float pixelRatio = 1.0f);
    void removeImage(const QString& name);

    // ---- annotations ----
    // 0 when the value is no symbol, line or fill annotation.
    uint32_t addAnnotation(const QVariant& annotation);
    void updateAnnotation(uint32_t id, const QVariant& annotation);
    void removeAnnotation(uint32_t id);
    void addAnnotationIcon(const QString& name, const QImage& image);

    // ---- download grid and feature queries (widget logical pixels) ----
    // Toggles the grid cell under the point; always true.
    bool handleGridClick(double x, double y);
    // result points at a navgl::FeaturesAtPoint made by the caller. With
    // alsoWeather the features of the weather source come first.
    void findFeaturesAtPoint(double x, double y, const std::string& sourceId, void* result, bool alsoWeather);
    // Appends the properties of every rendered feature in the box (of the
    // given style layers only, when layerIds is set) to out.
    void featuresInsideRect(float x1, float y1, float x2, float y2, const std::vector<std::string>* layerIds,
                            std::vector<FeatureProperties>& out);
    // The station id of the tide or current station under the point; null
    // when there is none.
    std::shared_ptr<std::string> getTideStationClicked(double x, double y);

    // ---- tile-store maintenance (callbacks run on the file-source thread) ----
    void deleteTilesInQovMbTilesCache(std::shared_ptr<TileStoreNames> tiles, TileStoreCallback callback);
    void deleteTilesInQovMbTilesCacheSync(std::shared_ptr<TileStoreNames> tiles, bool& ok, std::string& error);
    // Closes the stores of the list that the map holds open and runs
    // `whileClosed` on the file-source thread before the map reads a tile
    // again, so their files may be moved there; the map opens (or makes)
    // the store at the path at its next tile.
    void releaseTileStores(std::shared_ptr<TileStoreNames> tiles, std::function<void()> whileClosed);
    // parts points at a std::shared_ptr to the list of downloaded chart
    // parts; it is copied before the call returns.
    void copyQovSqliteParts(void* parts, TileStoreCallback callback);

    // ---- marker layer (the map's overlay manager is made on first use) ----
    // Overlays are off the map until their first redraw; removing one stops
    // its handling around style changes, and it leaves the map with its last
    // reference. The removals and the tap are false before any overlay.
    std::shared_ptr<navglh::MarkerGroup> makeAndAddMarkerGroup(bool rotateWithMap, std::uint64_t throttleMs);
    bool removeMarkerGroup(std::shared_ptr<navglh::MarkerGroup> group);
    std::shared_ptr<navglh::Polyline> makeAndAddPolyline();
    bool removePolyline(std::shared_ptr<navglh::Polyline> polyline);
    // colour 0xAARRGGBB, alpha ignored.
    std::shared_ptr<navglh::CircleMarkerGroup> makeAndAddCircleGroup(double radius, unsigned int colour,
                                                                     double strokeWidth, std::uint64_t throttleMs);
    bool removeCircleGroup(std::shared_ptr<navglh::CircleMarkerGroup> group);
    // Offers the tap to the marker groups with a tap handler; true when one
    // had a marker within 8 pixels.
    bool handleTapForMarkerPins(double x, double y);
    // The fixed property set ({"paint": ..., "layout": ...}) for a fill,
    // line, circle or symbol layer; anything else is skipped silently.
    void setLayerProperties(const QString& layerId, const QJsonObject& properties);

    // ---- light-sector symbols ----
    // A new image the caller owns; null when it cannot be made.
    static QImage* CreateCarcImage(int radius, int arcColor, int outlineColor, float startAngle, float endAngle,
                                   float outlineWidth, float arcWidth, float legLength);
    // The texture name, 0 when no image was made; needs a current GL context.
    static uint32_t createCarcTexture(int radius, int arcColor, int outlineColor, float startAngle, float endAngle,
                                      float outlineWidth, float arcWidth, float legLength, int* width, int* height);

    // The private part, for the marker layer of this library.
    QNavMapPrivate* privatePart() const { return d_ptr; }

public slots:
    // Clears the pending render request and draws one frame; the GL
    // context must be current.
    void render();
    // Takes what the map's workers have finished (tiles laid out), for a
    // window about to compose; true when the map then wants a frame (its
    // needsRendering follows as usual, queued), which that composition can
    // draw instead of the next.
    bool takeFinishedWork();
    // The network is reachable again: waiting requests retry at once.
    void connectionEstablished();

signals:
    void needsRendering();
    void mapChanged(QNavMap::MapChange change);
    void copyrightsChanged(QString copyrightsHtml);
    // A source's description or one of its tiles could not be loaded: the
    // source's id and the reason in words (each failed tile once).
    void sourceFailed(QString sourceId, QString reason);

private:
    void setStyleUrlProperty(const QString& url) { setStyleUrl(url, false); }
    void setScaleProperty(double value) { setScale(value, QPointF(0, 0)); }

    Q_DISABLE_COPY(QNavMap)
    QNavMapPrivate* d_ptr;
};

Q_DECLARE_METATYPE(QNavMap::MapChange)
