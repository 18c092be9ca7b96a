// render_scene STYLE.json OUT.png [--size WxH] [--center LAT,LON] [--zoom Z]
//
// Renders a style through the headless backend and writes the picture as
// PNG. Sources are GeoJSON with inline data (drawn by fill, line, circle and
// fill-extrusion layers) and raster sources whose one tile address is a
// local image file (a path relative to the style, or file://), shown in
// every tile; background layers need none. The camera starts at the style's
// own centre and zoom; the options override them. Layer types that have no
// render layer yet or are not laid out here (symbols need glyphs and a
// sprite), and other sources, are left out with a warning on stderr.
//
// Exits 0 on success, 1 when the style cannot be parsed or the picture cannot
// be drawn or written, 2 for a usage or file error.

#include "engine/camera/transform.hpp"
#include "engine/gl/headless_frontend.hpp"
#include "engine/parser/parser.hpp"
#include "engine/renderer/circle_bucket.hpp"
#include "engine/renderer/fill_bucket.hpp"
#include "engine/renderer/fill_extrusion_bucket.hpp"
#include "engine/renderer/line_bucket.hpp"
#include "engine/renderer/raster_bucket.hpp"
#include "engine/renderer/render_circle_layer.hpp"
#include "engine/renderer/render_fill_extrusion_layer.hpp"
#include "engine/renderer/render_fill_layer.hpp"
#include "engine/renderer/render_line_layer.hpp"
#include "engine/renderer/renderer.hpp"
#include "engine/sources/geojson_source.hpp"
#include "engine/sources/source.hpp"
#include "engine/sources/tile_source.hpp"
#include "engine/style/layer.hpp"
#include "engine/style/layers/circle_layer_impl.hpp"
#include "engine/style/layers/fill_extrusion_layer_impl.hpp"
#include "engine/style/layers/fill_layer_impl.hpp"
#include "engine/style/layers/line_layer_impl.hpp"
#include "engine/tiledata/feature_filter.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"
#include "engine/tiles/tile.hpp"
#include "engine/tiles/tile_cover.hpp"
#include "engine/util/image.hpp"

#include <QApplication>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace navgl;

namespace {

constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

void usage() {
    std::fprintf(stderr, "usage: render_scene STYLE.json OUT.png [--size WxH] [--center LAT,LON] [--zoom Z]\n");
}

// A whole text as a number, in the C locale's notation whatever the locale.
template <class T>
std::optional<T> number(const std::string& text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) return std::nullopt;
    }
    return value;
}

// "AxB" split at `separator` into two numbers.
template <class T>
std::optional<std::pair<T, T>> pairOf(const std::string& text, char separator) {
    const auto at = text.find(separator);
    if (at == std::string::npos) return std::nullopt;
    const auto a = number<T>(text.substr(0, at));
    const auto b = number<T>(text.substr(at + 1));
    if (!a || !b) return std::nullopt;
    return std::make_pair(*a, *b);
}

struct Options {
    std::string style;
    std::string out;
    Size size{512, 512};
    std::optional<LatLng> center;
    std::optional<double> zoom;
};

std::optional<Options> readOptions(int argc, char** argv) {
    Options o;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--size") {
            const auto v = value();
            const auto wh = v ? pairOf<uint32_t>(*v, 'x') : std::nullopt;
            if (!wh || wh->first == 0 || wh->second == 0 || wh->first > 8192 || wh->second > 8192) {
                std::fprintf(stderr, "render_scene: --size wants WxH, each 1 to 8192\n");
                return std::nullopt;
            }
            o.size = {wh->first, wh->second};
        } else if (arg == "--center") {
            const auto v = value();
            const auto ll = v ? pairOf<double>(*v, ',') : std::nullopt;
            if (!ll || std::abs(ll->first) > 90 || std::abs(ll->second) > 180) {
                std::fprintf(stderr, "render_scene: --center wants LAT,LON in degrees\n");
                return std::nullopt;
            }
            o.center = LatLng(ll->first, ll->second);
        } else if (arg == "--zoom") {
            const auto v = value();
            const auto z = v ? number<double>(*v) : std::nullopt;
            if (!z || *z < 0 || *z > 22) {
                std::fprintf(stderr, "render_scene: --zoom wants a number from 0 to 22\n");
                return std::nullopt;
            }
            o.zoom = *z;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            std::fprintf(stderr, "render_scene: unknown option %s\n", arg.c_str());
            return std::nullopt;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) return std::nullopt;
    o.style = positional[0];
    o.out = positional[1];
    return o;
}

// ---------------------------------------------------------------------------
// Stand-in for the geometry tiles of GeoJSON sources: cuts each source's
// GeoJSON with its tiler and lays out the fill buckets of its layers here,
// on the calling thread. The tiles' own GeoJSON tiles and tile workers
// replace `buildGeoJSONStandInTiles` and `StandInTile`.

class FeatureView final : public GeometryTileFeature {
public:
    FeatureView(const geojson::TileFeature& f, FeatureType type_, GeometryCollection geometry_)
        : feature(f), type(type_), geometry(std::move(geometry_)) {}
    FeatureType getType() const override { return type; }
    std::optional<Value> getValue(const std::string& key) const override {
        auto it = feature.properties.find(key);
        if (it == feature.properties.end()) return std::nullopt;
        return it->second;
    }
    PropertyMap getProperties() const override { return feature.properties; }
    std::optional<FeatureIdentifier> getID() const override { return feature.id; }
    GeometryCollection getGeometries() const override { return geometry; }

private:
    const geojson::TileFeature& feature;
    FeatureType type;
    GeometryCollection geometry;
};

GeometryCoordinates ring(const std::vector<geometry::point<int16_t>>& points) {
    GeometryCoordinates result;
    result.reserve(points.size());
    for (const auto& p : points) result.emplace_back(p.x, p.y);
    return result;
}

// The polygons of a tile feature, each as its rings.
std::vector<GeometryCollection> polygonsOf(const geometry::geometry<int16_t>& g) {
    std::vector<GeometryCollection> result;
    auto addPolygon = [&](const geometry::polygon<int16_t>& polygon) {
        GeometryCollection rings;
        for (const auto& r : polygon) rings.push_back(ring(r));
        result.push_back(std::move(rings));
    };
    if (const auto* p = std::get_if<geometry::polygon<int16_t>>(&g)) addPolygon(*p);
    if (const auto* m = std::get_if<geometry::multi_polygon<int16_t>>(&g)) {
        for (const auto& p : *m) addPolygon(p);
    }
    return result;
}

// The lines of a tile feature (a polygon's rings are lines too).
GeometryCollection linesOf(const geometry::geometry<int16_t>& g) {
    GeometryCollection result;
    if (const auto* l = std::get_if<geometry::line_string<int16_t>>(&g)) result.push_back(ring(*l));
    if (const auto* m = std::get_if<geometry::multi_line_string<int16_t>>(&g)) {
        for (const auto& l : *m) result.push_back(ring(l));
    }
    for (const auto& polygon : polygonsOf(g)) result.insert(result.end(), polygon.begin(), polygon.end());
    return result;
}

// The points of a tile feature.
GeometryCoordinates pointsOf(const geometry::geometry<int16_t>& g) {
    GeometryCoordinates result;
    if (const auto* p = std::get_if<geometry::point<int16_t>>(&g)) result.emplace_back(p->x, p->y);
    if (const auto* m = std::get_if<geometry::multi_point<int16_t>>(&g)) {
        for (const auto& p : *m) result.emplace_back(p.x, p.y);
    }
    return result;
}

bool isPolygon(const geometry::geometry<int16_t>& g) {
    return std::holds_alternative<geometry::polygon<int16_t>>(g) ||
           std::holds_alternative<geometry::multi_polygon<int16_t>>(g);
}

class StandInTile final : public Tile {
public:
    explicit StandInTile(const UnwrappedTileID& id)
        : Tile(OverscaledTileID(id.canonical.z, id.wrap, id.canonical)) {
        renderable = loaded = triedCache = true;
    }
    void cancel() override {}
    void upload(gl::Context& context) override {
        for (auto& b : buckets) {
            if (b.second->hasData() && !b.second->uploaded) b.second->upload(context);
        }
    }
    Bucket* getBucket(const style::Layer::Impl& layer) const override {
        // Every raster layer of a raster tile shows the tile's image.
        if (rasterImage && layer.type == style::LayerType::Raster && !buckets.count(layer.id)) {
            buckets[layer.id] = std::make_unique<RasterBucket>(rasterImage);
        }
        return getBucket(layer.id);
    }
    Bucket* getBucket(const std::string& id) const override {
        auto it = buckets.find(id);
        return it == buckets.end() ? nullptr : it->second.get();
    }
    mutable std::map<std::string, std::unique_ptr<Bucket>> buckets;
    std::shared_ptr<PremultipliedImage> rasterImage;
};

struct StandInSource {
    explicit StandInSource(const std::string& id) : source(id) {}
    ScriptedRenderSource source;
    std::vector<std::unique_ptr<StandInTile>> tiles;
    std::vector<std::unique_ptr<RenderTile>> renderTiles;
};

// The bucket of one layer over a tile's features, or null for a layer type
// that is not laid out here.
std::unique_ptr<Bucket> layOut(const Immutable<style::Layer::Impl>& layer, const geojson::TileFeatures& features,
                               const PropertyEvaluationParameters& evaluation, int32_t z) {
    auto matching = [&](const GeometryTileFeature& view) { return evaluate(layer->filter, view); };
    switch (layer->type) {
    case style::LayerType::Fill: {
        RenderFillLayer render(staticImmutableCast<style::FillLayer::Impl>(layer));
        render.evaluate(evaluation);
        std::unique_ptr<FillBucket> bucket = render.createBucket(float(z));
        for (const auto& feature : features) {
            for (auto& polygon : polygonsOf(feature.geometry)) {
                const FeatureView view(feature, FeatureType::Polygon, polygon);
                if (matching(view)) bucket->addFeature(view, polygon);
            }
        }
        return bucket;
    }
    case style::LayerType::FillExtrusion: {
        RenderFillExtrusionLayer render(staticImmutableCast<style::FillExtrusionLayer::Impl>(layer));
        render.evaluate(evaluation);
        std::unique_ptr<FillExtrusionBucket> bucket = render.createBucket(float(z));
        for (const auto& feature : features) {
            for (auto& polygon : polygonsOf(feature.geometry)) {
                const FeatureView view(feature, FeatureType::Polygon, polygon);
                if (matching(view)) bucket->addFeature(view, polygon);
            }
        }
        return bucket;
    }
    case style::LayerType::Line: {
        RenderLineLayer render(staticImmutableCast<style::LineLayer::Impl>(layer));
        render.evaluate(evaluation);
        std::unique_ptr<LineBucket> bucket = render.createBucket(1, float(z));
        for (const auto& feature : features) {
            const GeometryCollection lines = linesOf(feature.geometry);
            if (lines.empty()) continue;
            const FeatureView view(feature, isPolygon(feature.geometry) ? FeatureType::Polygon : FeatureType::LineString,
                                   lines);
            if (matching(view)) bucket->addFeature(view, lines);
        }
        return bucket;
    }
    case style::LayerType::Circle: {
        RenderCircleLayer render(staticImmutableCast<style::CircleLayer::Impl>(layer));
        render.evaluate(evaluation);
        std::unique_ptr<CircleBucket> bucket = render.createBucket(uint32_t(MapMode::Still), float(z));
        for (const auto& feature : features) {
            const GeometryCoordinates points = pointsOf(feature.geometry);
            if (points.empty()) continue;
            const GeometryCollection geometry{points};
            const FeatureView view(feature, FeatureType::Point, geometry);
            if (matching(view)) bucket->addFeature(view, geometry);
        }
        return bucket;
    }
    default:
        return nullptr;
    }
}

// The tiles of the view at the camera's integer zoom (within the source's
// zoom range) with the buckets of the source's layers.
std::unique_ptr<StandInSource> buildGeoJSONStandInTiles(const style::GeoJSONSource& source,
                                                       const std::vector<Immutable<style::Layer::Impl>>& layers,
                                                       const TransformState& state) {
    const style::GeoJSONSource::Impl& impl = source.impl();
    style::GeoJSONData* data = impl.getData();
    if (!data) return nullptr;
    auto result = std::make_unique<StandInSource>(impl.id);
    const ZoomRange range = impl.getZoomRange();
    const int32_t z = std::clamp<int32_t>(state.getIntegerZoom(), range.min, range.max);
    PropertyEvaluationParameters evaluation;
    evaluation.z = float(state.getZoom());

    for (const UnwrappedTileID& id : util::tileCover(state, z)) {
        const geojson::TileFeatures features = data->getTile(id.canonical.z, id.canonical.x, id.canonical.y);
        auto tile = std::make_unique<StandInTile>(id);
        for (const auto& layer : layers) {
            if (layer->source != impl.id) continue;
            std::unique_ptr<Bucket> bucket = layOut(layer, features, evaluation, z);
            if (bucket && bucket->hasData()) tile->buckets[layer->id] = std::move(bucket);
        }
        result->renderTiles.push_back(std::make_unique<RenderTile>(id, *tile));
        result->source.tiles.push_back(result->renderTiles.back().get());
        result->tiles.push_back(std::move(tile));
    }
    return result;
}

std::optional<std::string> readFile(const std::string& path);

// The local file a raster source's only tile address names: a path relative
// to the style's folder, an absolute path, or a file:// address. Other
// addresses (and sources with more than one) are not read.
std::optional<std::string> rasterTilePath(const style::RasterSource& source, const std::string& stylePath) {
    const auto* tileset = std::get_if<Tileset>(&source.getURLOrTileset());
    if (!tileset || tileset->tiles.size() != 1) return std::nullopt;
    std::string address = tileset->tiles.front();
    const std::string fileScheme = "file://";
    if (address.compare(0, fileScheme.size(), fileScheme) == 0) {
        address = address.substr(fileScheme.size());
    } else if (address.find("://") != std::string::npos) {
        return std::nullopt;
    }
    if (address.empty() || address.find('{') != std::string::npos) return std::nullopt;
    if (address.front() == '/') return address;
    const auto slash = stylePath.rfind('/');
    return slash == std::string::npos ? address : stylePath.substr(0, slash + 1) + address;
}

// The tiles of the view, each showing the raster source's one image.
std::unique_ptr<StandInSource> buildRasterStandInTiles(const style::RasterSource& source,
                                                      const std::string& stylePath, const TransformState& state) {
    const auto path = rasterTilePath(source, stylePath);
    if (!path) return nullptr;
    const auto bytes = readFile(*path);
    if (!bytes) {
        std::fprintf(stderr, "render_scene: warning: cannot read raster tile %s\n", path->c_str());
        return nullptr;
    }
    std::shared_ptr<PremultipliedImage> image;
    try {
        image = std::make_shared<PremultipliedImage>(decodeImage(*bytes));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render_scene: warning: raster tile %s: %s\n", path->c_str(), e.what());
        return nullptr;
    }
    if (image->size.isEmpty()) return nullptr;
    auto result = std::make_unique<StandInSource>(source.getID());
    const ZoomRange range = source.impl().getZoomRange().value_or(ZoomRange{});
    const int32_t z = std::clamp<int32_t>(state.getIntegerZoom(), range.min, range.max);
    for (const UnwrappedTileID& id : util::tileCover(state, z)) {
        auto tile = std::make_unique<StandInTile>(id);
        tile->rasterImage = image;
        result->renderTiles.push_back(std::make_unique<RenderTile>(id, *tile));
        result->source.tiles.push_back(result->renderTiles.back().get());
        result->tiles.push_back(std::move(tile));
    }
    return result;
}

// ---------------------------------------------------------------------------

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return s.str();
}

bool writeFile(const std::string& path, const std::string& bytes) {
    QSaveFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

class ErrorObserver : public RendererObserver {
public:
    void onResourceError(std::exception_ptr) override { ++errors; }
    int errors = 0;
};

} // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = readOptions(argc, argv);
    if (!options) {
        usage();
        return exitUsage;
    }
    const std::optional<std::string> text = readFile(options->style);
    if (!text) {
        std::fprintf(stderr, "render_scene: cannot read %s\n", options->style.c_str());
        return exitUsage;
    }

    style::Parser parser;
    parser.publishColorConstants = false;
    if (std::exception_ptr error = parser.parse(*text)) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "render_scene: %s: %s\n", options->style.c_str(), e.what());
        }
        return exitFailure;
    }

    int qtArgc = 1;
    char name[] = "render_scene";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);

    Transform transform(MapObserver::nullObserver());
    transform.resize(options->size);
    CameraOptions camera;
    camera.center = options->center ? *options->center : parser.latLng;
    camera.zoom = options->zoom ? *options->zoom : parser.zoom;
    camera.angle = -parser.bearing * M_PI / 180;
    camera.pitch = parser.pitch * M_PI / 180;
    transform.jumpTo(camera);
    const TransformState& state = transform.getState();

    std::vector<Immutable<style::Layer::Impl>> layers;
    for (const auto& layer : parser.layers) {
        if (!RenderLayer::create(layer->baseImpl) || layer->baseImpl->type == style::LayerType::Symbol) {
            std::fprintf(stderr, "render_scene: warning: layer '%s' has a type that is not drawn yet\n",
                         layer->getID().c_str());
            continue;
        }
        layers.push_back(layer->baseImpl);
    }
    std::vector<std::unique_ptr<StandInSource>> sources;
    for (const auto& source : parser.sources) {
        const auto* geojson = source->getType() == style::SourceType::GeoJSON
                                  ? static_cast<const style::GeoJSONSource*>(source.get())
                                  : nullptr;
        const auto* raster = source->getType() == style::SourceType::Raster
                                 ? static_cast<const style::RasterSource*>(source.get())
                                 : nullptr;
        auto built = geojson  ? buildGeoJSONStandInTiles(*geojson, layers, state)
                     : raster ? buildRasterStandInTiles(*raster, options->style, state)
                              : nullptr;
        if (!built) {
            std::fprintf(stderr,
                         "render_scene: warning: source '%s' is neither inline GeoJSON nor a local raster tile; "
                         "left out\n",
                         source->getID().c_str());
            continue;
        }
        sources.push_back(std::move(built));
    }

    HeadlessFrontend frontend(options->size, 1.0f);
    ErrorObserver observer;
    std::unique_ptr<Renderer> renderer;
    const bool drawn = frontend.render([&](gl::Context& context) {
        if (!renderer) {
            renderer = std::make_unique<Renderer>(context, 1.0f);
            renderer->setObserver(&observer);
            renderer->setBackend(frontend.getBackend());
            for (auto& s : sources) renderer->addSource(s->source);
        }
        RenderFrame frame{state, layers};
        frame.mapMode = MapMode::Still;
        frame.stillImageRequested = true;
        renderer->render(frame);
    });
    const PremultipliedImage image = frontend.readStillImage();
    {
        // The renderer and the buckets give their GL objects back while the
        // context still exists.
        BackendScope scope(*frontend.getBackend());
        renderer.reset();
        sources.clear();
    }
    if (!drawn || observer.errors) {
        std::fprintf(stderr, "render_scene: the picture could not be drawn\n");
        return exitFailure;
    }
    if (!writeFile(options->out, encodePNG(image))) {
        std::fprintf(stderr, "render_scene: cannot write %s\n", options->out.c_str());
        return exitFailure;
    }
    return 0;
}
