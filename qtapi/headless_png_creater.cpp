/*
 * Renders a still map into PNG bytes without a window and cuts the wanted part out of the result.
 * The implementation behind HeadlessPngCreater ties together a file source, a thread pool, an
 * offscreen frontend and a map, which depend on each other in that order. A style has to be loaded
 * before a render has anything to show; render then sizes the frontend and map together, places
 * the camera, waits for the picture, crops it through keptPart and encodes it. try_headless_exper
 * runs that whole path once with fixed chart sources and writes the result to a file.
 */
#include "qtapi/headless_png_creater.hpp"

#include "engine/container/style_impl.hpp"
#include "engine/map/headless_map_frontend.hpp"
#include "engine/map/map.hpp"
#include "engine/storage/default_file_source.hpp"
#include "engine/storage_offline/offline_style_reader.hpp"
#include "engine/util/image.hpp"
#include "engine/util/io.hpp"
#include "qtapi/qnav_map_settings.hpp"

#include <QSaveFile>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

namespace {

// The pixels kept of a rendered (W + M) x (H + M) picture at ratio r: the
// whole render without margin or quarter; else the W x H middle, or one
// quarter of it. Throws when the rectangle leaves the render (a column or
// row beyond 1).
navgl::PremultipliedImage keptPart(navgl::PremultipliedImage rendered, uint32_t width, uint32_t height,
                                   uint32_t margin, int32_t column, int32_t row, double ratio) {
    // A quarter needs both indices; -1 in either one selects the whole picture.
    const bool quarter = column != -1 && row != -1;
    // Nothing to cut, so the render is handed back as it is, without a second image.
    if (margin == 0 && !quarter) return rendered;
    // Turns logical into device pixels, rounding down: 5 at ratio 1.5 gives 7.
    auto device = [ratio](double logical) { return uint32_t(logical * ratio); };
    navgl::Size size;
    navgl::PremultipliedImage::Point origin;
    if (quarter) {
        size = {device(width / 2), device(height / 2)};
        // For 512 x 512 with margin 64, column 1, row 0 and ratio 2, the origin is ((256 + 32) x
        // 2, 32 x 2) = (576, 64) and the size 512 x 512. The right edge is then 1088 of 1152,
        // which leaves the 64 device pixels of margin.
        origin = {device(uint32_t(column) * width / 2 + margin / 2), device(uint32_t(row) * height / 2 + margin / 2)};
    } else {
        size = {device(width), device(height)};
        // Half the margin is taken as a fraction before scaling, so a margin of 5 at ratio 2
        // starts 5 device pixels in.
        origin = {device(margin * 0.5), device(margin * 0.5)};
    }
    navgl::PremultipliedImage kept(size);
    navgl::PremultipliedImage::copy(rendered, kept, origin, {0, 0}, size);
    return kept;
}

class HeadlessPngCreaterImpl final : public HeadlessPngCreater {
public:
    HeadlessPngCreaterImpl(QNavMapSettings& settings, uint32_t width, uint32_t height, double pixelRatio_)
        : pixelRatio(pixelRatio_),
          fileSource(std::make_shared<navgl::DefaultFileSource>(settings.cacheDatabasePath().toStdString(),
                                                                settings.assetPath().toStdString(),
                                                                maximumCacheSize,
                                                                navgl::standardFileSourceProviders())),
          threadPool(std::make_shared<navgl::ThreadPool>(4)),
          frontend(std::make_unique<navgl::HeadlessMapFrontend>(navgl::Size{width, height}, float(pixelRatio),
                                                                fileSource.get())),
          map(std::make_unique<navgl::Map>(*frontend, navgl::MapObserver::nullObserver(), frontend->getSize(),
                                           float(pixelRatio), *fileSource, *threadPool, navgl::MapMode::Still,
                                           navgl::ConstrainMode::HeightOnly, navgl::ViewportMode::Default)) {}

    // The map was built on the frontend, so it goes first. The thread pool and file source, which
    // both were given to the map, are destroyed after this as members.
    ~HeadlessPngCreaterImpl() override {
        map.reset();
        frontend.reset();
    }

    void loadStyle(const QString& url) override { map->getStyle().loadURL(url.toUtf8().toStdString(), true); }

    void render(double latitude, double longitude, double zoom, uint32_t width, uint32_t height, std::string* png,
                bool* ok, uint32_t margin, int32_t column, int32_t row) override {
        // The margin is the total for both sides: 512 with a margin of 64 renders 576, with 32 to
        // be cut from each side.
        const navgl::Size size{width + margin, height + margin};
        // Frontend and map must have the same size, so they are changed together, and left alone
        // when successive renders ask for the same size.
        if (size != frontend->getSize()) {
            frontend->setSize(size);
            map->setSize(size);
        }
        *ok = false;
        // Stands outside the try, so the exception for an invalid coordinate reaches the caller
        // instead of ending up as a plain false *ok.
        map->setLatLngZoom(navgl::LatLng(latitude, longitude, navgl::LatLng::Unwrapped), zoom);
        try {
            // Rendering, cropping and encoding all come before *png is assigned, which is why a
            // failure in any of them leaves the caller's bytes as they were.
            const navgl::PremultipliedImage image =
                keptPart(frontend->renderStill(*map), width, height, margin, column, row, pixelRatio);
            *png = navgl::encodePNG(image);
            *ok = true;
        } catch (const std::exception&) {
            // The outcome is *ok; the caller decides what a missing picture means.
        }
    }

private:
    // 50 x 1024 x 1024.
    static constexpr uint64_t maximumCacheSize = 52428800;
    // Kept as a double for the cropping sums; the frontend and map receive it as a float.
    const double pixelRatio;
    // The order of these members matters: they are initialised in it, and the frontend uses the
    // file source while the map uses all three before it.
    std::shared_ptr<navgl::DefaultFileSource> fileSource;
    std::shared_ptr<navgl::ThreadPool> threadPool;
    std::unique_ptr<navgl::HeadlessMapFrontend> frontend;
    std::unique_ptr<navgl::Map> map;
};

} // namespace

HeadlessPngCreater::~HeadlessPngCreater() = default;

// The settings' two paths are read during this call, so they must be set beforehand. The 512 x 512
// is a starting size that render replaces when asked for another.
std::unique_ptr<HeadlessPngCreater> HeadlessPngCreater::createNauticalPngCreater(QNavMapSettings& settings,
                                                                                 double pixelRatio) {
    return std::make_unique<HeadlessPngCreaterImpl>(settings, 512, 512, pixelRatio);
}

int try_headless_exper(const std::string& tileKeyBytes, const std::string& descriptionKeyBytes) {
    QNavMapSettings settings;
    // An unset variable and an empty one both give an empty string here and end in the same error.
    const QString assets = QString::fromLocal8Bit(qgetenv("QOV_APP_ASSETS_DIR"));
    if (assets.isEmpty()) {
        std::fputs("Env variable QOV_APP_ASSETS_DIR is not set to. EXITING\n", stderr);
        return 1;
    }
    std::fprintf(stderr, "Env variable is set to %s\n", assets.toLocal8Bit().constData());
    settings.setAssetPath(assets);
    settings.setTopDirForFiles(QStringLiteral("/tmp/blah"));
    try {
        // Comes after setAssetPath, because the constructor passes the asset path on to the file
        // source.
        auto creater = HeadlessPngCreater::createNauticalPngCreater(settings, 1.0);
        settings.setHeightUnit(QNavMapSettings::Feet);
        settings.setLengthUnit(QNavMapSettings::NauticalMiles);
        settings.setSpeedUnit(QNavMapSettings::Knots);
        settings.setDepthUnit(QNavMapSettings::Feet);
        settings.setHeightUnit(QNavMapSettings::Feet);
        settings.addToTmpParsedSourceUpdate("basemap", "basemap", "asset://styles/basemap/basemap.json", false, 0,
                                            {}, {}, {});
        settings.setEnableForeignBaseMap(false);
        // Emptied first, so that background_loading is the one layer id listed for removal.
        settings.clearStyleLayerIDsToRemove();
        settings.addStyleLayerIDToRemove("background_loading");
        // Of the four sources this is the one given the tile key; the raster and weather sources
        // are passed the description key alone, and the basemap neither.
        settings.addToTmpParsedSourceUpdate("charts", "dodiradod", "asset://styles/dodiradod.json", false, 0,
                                            "asset://styles/dodiradod.json", tileKeyBytes, descriptionKeyBytes);
        settings.addToTmpParsedSourceUpdate("qovraster", "qovraster", "asset://styles/qovraster.json", false, 0,
                                            "asset://styles/qovraster.json", {}, descriptionKeyBytes);
        settings.addToTmpParsedSourceUpdate("qovweather", "qovweather", "asset://styles/qovweather.json", true, 0,
                                            "asset://styles/qovweather.json", {}, descriptionKeyBytes);
        // The four sources added above are committed together, before the style is loaded.
        settings.commitTmpParsedSourceUpdate();
        creater->loadStyle(QStringLiteral("asset://styles/nautical-v6.json"));

        std::string png;
        bool ok = false;
        // Margin, column and row keep their defaults, so the full render is encoded without
        // cropping. The size equals the creater's starting size, so nothing is resized either.
        creater->render(37.8115, -122.389, 15.5, 512, 512, &png, &ok);
        // render reports failure through ok; throwing here sends it through the same error exit as
        // the other failures.
        if (!ok) throw std::runtime_error("no picture of the chart");
        // QSaveFile writes to a temporary file and replaces the target on commit, so a failed
        // write does not leave half a picture in out.png.
        QSaveFile file(QStringLiteral("out.png"));
        // The tests run in order, so the commit is reached only when the file opened and the whole
        // picture was written; a short write counts as a failure.
        if (!file.open(QIODevice::WriteOnly) || file.write(png.data(), qint64(png.size())) != qint64(png.size()) ||
            !navgl::util::commitWhole(file)) {
            throw std::runtime_error("cannot write out.png: " + file.errorString().toStdString());
        }
    } catch (const std::exception& e) {
        std::cout << "Error: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
