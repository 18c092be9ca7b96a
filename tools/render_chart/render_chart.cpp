// render_chart --style FILE --chart-store DB --center LAT,LON --zoom Z
//              --size WxH [--timeout SECONDS] [--tile-key BYTES]
//              [--description-key BYTES] [--depth-unit m|ft|fm]
//              [--height-unit m|ft] [--safety-depth METRES]
//              [--depth-offset METRES] OUT.png
//
// The unit, safety depth and depth offset options set the chart-display
// settings as the application's settings do (defaults: metres, the engine's
// safety depth, no offset).
// Draws one still image of a style through the whole map (style container,
// render sources, tiles, renderer) on the headless backend and writes it as
// PNG. "asset://" addresses are read from the nearest folder above the
// style that holds a "styles" folder; a copy of the chart store is the chart
// source's tile store (the store itself is never written). On success one
// JSON line describes the picture on stdout.
//
// The style's built-in sources are set up as the application sets them up:
// the chart source's tiles and the chart, raster and station descriptions
// are scrambled; the keys ("0x.." bytes joined by commas) default to the
// settings' built-in ones. The picture shows what the local stores hold: a
// built-in source that the style loads in hybrid mode is loaded file-only,
// as the application loads a downloaded chart, so a tile missing from the
// store shows its nearest stored ancestor and nothing is fetched from the
// network.
//
// Exits 0 on success, 1 when the picture cannot be made or written (the
// reason as {"error": ...} on stdout and a line on stderr), 2 for a usage
// error.

#include "app/core/app_options.hpp"
#include "engine/base/text_escape.hpp"
#include "engine/container/style_impl.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/globals/units.hpp"
#include "engine/map/headless_map_frontend.hpp"
#include "engine/map/map.hpp"
#include "engine/storage/default_file_source.hpp"
#include "engine/util/image.hpp"
#include "engine/util/log.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <typeinfo>
#include <cstdio>
#include <iostream>
#include <locale>
#include <optional>
#include <sstream>
#include <string>

namespace {

int usage(const std::string& why) {
    if (!why.empty()) std::cerr << "render_chart: " << why << "\n";
    std::cerr << "usage: render_chart --style FILE --chart-store DB --center LAT,LON --zoom Z --size WxH "
                 "[--timeout SECONDS] [--tile-key BYTES] [--description-key BYTES] [--depth-unit m|ft|fm] "
                 "[--height-unit m|ft] [--safety-depth METRES] [--depth-offset METRES] OUT.png\n";
    return 2;
}

// The map's warnings and errors go to stderr, one line each: they say why
// a picture lacks what it should show.
class StderrLog : public navgl::Log::Observer {
public:
    bool onRecord(navgl::EventSeverity severity, navgl::Event event, int64_t code, const std::string& msg) override {
        if (severity == navgl::EventSeverity::Warning || severity == navgl::EventSeverity::Error) {
            std::cerr << "render_chart: " << navgl::Log::formatLine(event, code, msg) << "\n";
        }
        return true;
    }
};

// The built-in chart source's keys: the settings' defaults.
std::string builtInTileKey() { return qov::AppOptionValues().chartTileKey.toStdString(); }
std::string builtInDescriptionKey() { return qov::AppOptionValues().chartDescriptionKey.toStdString(); }

// The source key of the style's chart source: its tiles are read from the
// store of that name.
std::string chartSourceKey(const std::string& styleText) {
    const QJsonObject charts = QJsonDocument::fromJson(QByteArray::fromStdString(styleText))
                                   .object().value("sources").toObject().value("charts").toObject();
    const std::string key = charts.value("sourcekey").toString("charts").toStdString();
    // A key that is no plain file name cannot name a store.
    const bool plain = !key.empty() && key != "." && key != ".." && key.find('/') == std::string::npos &&
                       key.find('\\') == std::string::npos;
    return plain ? key : "charts";
}

// The built-in sources whose descriptions are scrambled get the
// description key, the chart source its tile key too; address, source key
// and mode stay the style's.
void setUpBuiltInSources(const std::string& styleText, const std::string& tileKey,
                         const std::string& descriptionKey) {
    const QJsonObject sources =
        QJsonDocument::fromJson(QByteArray::fromStdString(styleText)).object().value("sources").toObject();
    for (const char* id : {"charts", "qovraster", "qovweather"}) {
        const QJsonObject source = sources.value(id).toObject();
        if (source.isEmpty()) continue;
        const QString mode = source.value("mode").toString();
        const int modeCode = mode == "file_only" || mode == "hybrid_mode" ? 1 : 0;
        navgl::addToTmpParsedSourceUpdates(id, source.value("sourcekey").toString(id).toStdString(),
                                           source.value("url").toString().toStdString(),
                                           source.value("disabled").toBool(), modeCode, std::string(),
                                           std::string(id) == "charts" ? tileKey : std::string(), descriptionKey);
    }
    navgl::commitTmpParsedSourceUpdates();
}

int fail(const std::string& message) {
    std::cout << "{\"error\":" << navgl::util::jsonStringLiteral(message) << "}\n";
    std::cerr << "render_chart: " << message << "\n";
    return 1;
}

// Numbers in the C locale whatever the environment says.
std::optional<double> number(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value;
    if (!(in >> value) || !in.eof()) return std::nullopt;
    return value;
}

bool pair(const std::string& text, char separator, double& a, double& b) {
    const auto at = text.find(separator);
    if (at == std::string::npos) return false;
    const auto first = number(text.substr(0, at));
    const auto second = number(text.substr(at + 1));
    if (!first || !second) return false;
    a = *first;
    b = *second;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string stylePath, storePath, out;
    std::string tileKey = builtInTileKey(), descriptionKey = builtInDescriptionKey();
    std::optional<double> lat, lon, zoom;
    double width = 0, height = 0, timeout = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--style" || arg == "--chart-store" || arg == "--center" || arg == "--zoom" || arg == "--size" ||
            arg == "--timeout" || arg == "--tile-key" || arg == "--description-key" || arg == "--depth-unit" ||
            arg == "--height-unit" || arg == "--safety-depth" || arg == "--depth-offset") {
            const auto v = value();
            if (!v) return usage(arg + " needs a value");
            if (arg == "--style") {
                stylePath = *v;
            } else if (arg == "--tile-key") {
                tileKey = *v;
            } else if (arg == "--description-key") {
                descriptionKey = *v;
            } else if (arg == "--depth-unit" || arg == "--height-unit") {
                // the settings' unit codes: 0 feet, 1 metres, 2 fathoms
                const int code = *v == "ft" ? 0 : *v == "m" ? 1 : *v == "fm" && arg == "--depth-unit" ? 2 : -1;
                if (code < 0) return usage(arg + " is " + (arg == "--depth-unit" ? "m, ft or fm" : "m or ft"));
                if (arg == "--depth-unit") navgl::setDepthUnit(code);
                else navgl::setHeightUnit(code);
            } else if (arg == "--safety-depth" || arg == "--depth-offset") {
                const auto metres = number(*v);
                if (!metres || !std::isfinite(*metres)) return usage(arg + " is a number of metres");
                if (arg == "--safety-depth") navgl::setShadingSafetyDepth(*metres);
                else navgl::setDepthOffset(*metres);
            } else if (arg == "--chart-store") {
                storePath = *v;
            } else if (arg == "--center") {
                double a, b;
                if (!pair(*v, ',', a, b)) return usage("--center is LAT,LON");
                lat = a;
                lon = b;
            } else if (arg == "--zoom") {
                zoom = number(*v);
                if (!zoom) return usage("--zoom is a number");
            } else if (arg == "--size") {
                if (!pair(*v, 'x', width, height) || width < 1 || height < 1 || width > 8192 || height > 8192)
                    return usage("--size is WxH, each 1 to 8192");
            } else {
                const auto t = number(*v);
                if (!t || *t <= 0) return usage("--timeout is a positive number of seconds");
                timeout = *t;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return usage("unknown option " + arg);
        } else if (out.empty()) {
            out = arg;
        } else {
            return usage("one output file only");
        }
    }
    if (stylePath.empty() || storePath.empty() || !lat || !zoom || width < 1 || out.empty()) return usage("");

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    navgl::Log::setObserver(std::make_unique<StderrLog>());
    try {
        QFile styleFile(QString::fromStdString(stylePath));
        if (!styleFile.open(QIODevice::ReadOnly)) return fail("cannot read the style " + stylePath);
        const std::string styleText = styleFile.readAll().toStdString();
        if (!QFileInfo::exists(QString::fromStdString(storePath))) return fail("no chart store at " + storePath);

        // The assets folder: the nearest folder above the style that holds
        // a "styles" folder.
        QDir assets = QFileInfo(QString::fromStdString(stylePath)).absoluteDir();
        while (!assets.exists("styles") && assets.cdUp()) {
        }
        // The chart store is read where the chart source looks for its
        // tiles: "<source key>.db" in the folder for files. The file source
        // keeps its own cache database beside it, never in the store (it
        // would empty it), and the store given is never changed: both live
        // in a temporary folder.
        QTemporaryDir work;
        if (!work.isValid()) return fail("cannot make a temporary folder");
        const QString copy = work.filePath(QString::fromStdString(chartSourceKey(styleText)) + ".db");
        if (!QFile::copy(QString::fromStdString(storePath), copy)) return fail("cannot copy the chart store");
        navgl::setTopDirForFiles(work.path().toStdString());
        navgl::DefaultFileSource fileSource(work.filePath("cache.sqlite").toStdString(),
                                            QDir::cleanPath(assets.absolutePath()).toStdString(), 52428800,
                                            navgl::DefaultFileSource::Providers({}, {}, {}));
        const navgl::Size size{uint32_t(width), uint32_t(height)};
        navgl::HeadlessMapFrontend frontend(
            size, 1.0f, &fileSource,
            std::chrono::milliseconds(int64_t(timeout * 1000)));
        auto pool = navgl::sharedThreadPool();
        navgl::Map map(frontend, navgl::MapObserver::nullObserver(), size, 1.0f, fileSource, *pool,
                       navgl::MapMode::Still);
        setUpBuiltInSources(styleText, tileKey, descriptionKey);
        map.getStyle().loadJSON(styleText);
        map.setLatLngZoom(navgl::LatLng(*lat, *lon), *zoom);
        const navgl::PremultipliedImage image = frontend.renderStill(map);
        const std::string png = navgl::encodePNG(image);

        QSaveFile file(QString::fromStdString(out));
        if (!file.open(QIODevice::WriteOnly) || file.write(png.data(), qint64(png.size())) != qint64(png.size()) ||
            !file.commit()) {
            return fail("cannot write " + out + ": " + file.errorString().toStdString());
        }
        std::cout << "{\"png\":" << navgl::util::jsonStringLiteral(out) << ",\"width\":" << image.size.width
                  << ",\"height\":" << image.size.height << "}\n";
        return 0;
    } catch (const std::exception& e) {
        const std::string what = e.what();
        return fail(what.empty() ? std::string("the still image failed without a message (") + typeid(e).name() + ")" : what);
    } catch (...) {
        return fail("the still image failed with an unknown error");
    }
}
