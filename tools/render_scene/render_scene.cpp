// render_scene STYLE.json OUT.png [--size WxH] [--center LAT,LON] [--zoom Z]
//              [--chart-store DB] [--assets DIR] [--timeout SECONDS]
//
// Draws one still image of a style through the whole map (style, render
// sources, tiles laid out on the worker pool, renderer) on the headless
// backend and writes it as PNG. The camera starts at the style's own centre
// and zoom; the options override them.
//
// --chart-store gives the tiles of the style's vector source that has a
// "sourcekey": a copy of the store is read where that source looks for its
// tile store (the store itself is never written). "asset://" addresses
// (glyphs, sprites, descriptions) are read from --assets, else from the
// nearest folder above the style that holds a "styles" folder. Warnings and
// errors of the map go to stderr, one line each.
//
// Exits 0 on success, 1 when the style cannot be read as a style or the
// picture cannot be drawn or written, 2 for a usage or file error.

#include "engine/container/style_impl.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/map/headless_map_frontend.hpp"
#include "engine/map/map.hpp"
#include "engine/storage/default_file_source.hpp"
#include "engine/util/image.hpp"
#include "engine/util/log.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace navgl;

namespace {

constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

void usage() {
    std::fprintf(stderr, "usage: render_scene STYLE.json OUT.png [--size WxH] [--center LAT,LON] [--zoom Z] "
                         "[--chart-store DB] [--assets DIR] [--timeout SECONDS]\n");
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
    std::string chartStore;
    std::string assets;
    double timeout = 30;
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
        } else if (arg == "--timeout") {
            const auto v = value();
            const auto t = v ? number<double>(*v) : std::nullopt;
            if (!t || *t <= 0 || *t > 3600) {
                std::fprintf(stderr, "render_scene: --timeout wants seconds, more than 0 and at most 3600\n");
                return std::nullopt;
            }
            o.timeout = *t;
        } else if (arg == "--chart-store" || arg == "--assets") {
            const auto v = value();
            if (!v || v->empty()) {
                std::fprintf(stderr, "render_scene: %s wants a path\n", arg.c_str());
                return std::nullopt;
            }
            (arg == "--assets" ? o.assets : o.chartStore) = *v;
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

// The map's warnings and errors, one line each: they say why a picture lacks
// what it should show.
class StderrLog : public Log::Observer {
public:
    bool onRecord(EventSeverity severity, Event event, int64_t code, const std::string& msg) override {
        if (severity == EventSeverity::Warning || severity == EventSeverity::Error) {
            std::fprintf(stderr, "render_scene: %s\n", Log::formatLine(event, code, msg).c_str());
        }
        return true;
    }
};

// The source key of the style's one vector source that names a tile store;
// none when there is no such source or more than one. A key that is no plain
// file name cannot name a store.
std::optional<std::string> storeSourceKey(const QByteArray& styleText) {
    const QJsonObject sources = QJsonDocument::fromJson(styleText).object().value("sources").toObject();
    std::optional<std::string> key;
    for (auto it = sources.begin(); it != sources.end(); ++it) {
        const QJsonObject source = it.value().toObject();
        if (source.value("type").toString() != "vector" || !source.contains("sourcekey")) continue;
        if (key) return std::nullopt;
        key = source.value("sourcekey").toString().toStdString();
    }
    if (!key || key->empty() || *key == "." || *key == ".." || key->find('/') != std::string::npos ||
        key->find('\\') != std::string::npos)
        return std::nullopt;
    return key;
}

std::string message(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = readOptions(argc, argv);
    if (!options) {
        usage();
        return exitUsage;
    }

    int qtArgc = 1;
    char name[] = "render_scene";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    Log::setObserver(std::make_unique<StderrLog>());

    QFile styleFile(QString::fromLocal8Bit(options->style.c_str()));
    if (!styleFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "render_scene: cannot read %s\n", options->style.c_str());
        return exitUsage;
    }
    const QByteArray styleText = styleFile.readAll();

    QDir assets = QFileInfo(styleFile).absoluteDir();
    if (!options->assets.empty()) {
        assets = QDir(QString::fromLocal8Bit(options->assets.c_str()));
        if (!assets.exists()) {
            std::fprintf(stderr, "render_scene: no assets folder %s\n", options->assets.c_str());
            return exitUsage;
        }
    } else {
        while (!assets.exists("styles") && assets.cdUp()) {
        }
    }

    // The file source keeps its cache database and the store's copy in a
    // folder of their own: a store handed to it as its cache would be emptied.
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "render_scene: cannot make a temporary folder\n");
        return exitFailure;
    }
    if (!options->chartStore.empty()) {
        const QString store = QString::fromLocal8Bit(options->chartStore.c_str());
        if (!QFileInfo(store).isFile()) {
            std::fprintf(stderr, "render_scene: no chart store at %s\n", options->chartStore.c_str());
            return exitUsage;
        }
        const std::optional<std::string> key = storeSourceKey(styleText);
        if (!key) {
            std::fprintf(stderr, "render_scene: --chart-store wants a style with one vector source that has a "
                                 "plain \"sourcekey\"\n");
            return exitUsage;
        }
        if (!QFile::copy(store, work.filePath(QString::fromStdString(*key) + ".db"))) {
            std::fprintf(stderr, "render_scene: cannot copy the chart store\n");
            return exitFailure;
        }
    }
    setTopDirForFiles(work.path().toStdString());

    try {
        DefaultFileSource fileSource(work.filePath("cache.sqlite").toStdString(),
                                     QDir::cleanPath(assets.absolutePath()).toStdString(), 52428800,
                                     DefaultFileSource::Providers({}, {}, {}));
        HeadlessMapFrontend frontend(options->size, 1.0f, &fileSource,
                                     std::chrono::milliseconds(int64_t(options->timeout * 1000)));
        auto pool = sharedThreadPool();
        struct Failures : MapObserver {
            void onDidFailLoadingMap(std::exception_ptr e) override {
                if (!error) error = e;
            }
            std::exception_ptr error;
        } observer;
        Map map(frontend, observer, options->size, 1.0f, fileSource, *pool, MapMode::Still);
        map.getStyle().loadJSON(styleText.toStdString());
        if (observer.error) {
            std::fprintf(stderr, "render_scene: %s: %s\n", options->style.c_str(), message(observer.error).c_str());
            return exitFailure;
        }
        CameraOptions camera;
        if (options->center) camera.center = *options->center;
        if (options->zoom) camera.zoom = *options->zoom;
        map.jumpTo(camera);
        const PremultipliedImage image = frontend.renderStill(map);

        const std::string png = encodePNG(image);
        QSaveFile file(QString::fromLocal8Bit(options->out.c_str()));
        if (!file.open(QIODevice::WriteOnly) || file.write(png.data(), qint64(png.size())) != qint64(png.size()) ||
            !file.commit()) {
            std::fprintf(stderr, "render_scene: cannot write %s\n", options->out.c_str());
            return exitFailure;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render_scene: the picture could not be drawn: %s\n", e.what());
        return exitFailure;
    }
    return 0;
}
