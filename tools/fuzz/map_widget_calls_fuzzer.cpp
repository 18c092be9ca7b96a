// libFuzzer target over the embeddable map widget's call interface, which
// another program drives: the JSON of sources, layers, layer properties and
// source data, the ids it names and the numbers of the camera and image
// source calls, carried out on a real map (drawn by no one, so no GL is
// needed) in a map widget under the offscreen platform. The map's style is
// set back to a small sound one before each input.
//
// Input: a list of calls, each an operation byte followed by its argument
// up to the next NUL byte. The operation's remainder by 10 picks the call,
// its quotient the id ("s0" to "s3" for sources, "l0" to "l3" for layers,
// an id of the style itself for 3 and up):
//   0 addSource(json)   1 addLayer(json)   2 updateLayerProperties(id, json)
//   3 updateSourceData(id, json)   4 removeLayer(id)   5 removeSource(id)
//   6 updateSourceData(id, numbers)   7 setCenterCoordinate
//   8 setZoom and setBearing   9 latlonToPixel and pixelToLatLon
// where numbers are the argument's bytes read as little-endian doubles.
//
// After each input the thread's posted events are handled, as the program's
// event loop would have handled them by its next call.
//
// Besides the sanitizers it checks what the interface promises: nothing
// throws at the host, and the map stays usable: its camera is finite and
// its style writes out as a JSON document.

#include "app/shell/map_widget_calls.hpp"
#include "app/shell/map_window.hpp"
#include "qtapi/qnav_map.hpp"
#include "qtapi/qnav_map_settings.hpp"
#include "tools/fuzz/quiet_stderr.hpp"

#include <QApplication>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using qovfuzz::fault;

const char* const kStyle =
    R"({"version":8,"sources":{"s0":{"type":"geojson","data":{"type":"FeatureCollection","features":[]}}},)"
    R"("layers":[{"id":"l0","type":"circle","source":"s0"},{"id":"bg","type":"background"}]})";

struct Host {
    Host() {
        static int argc = 1;
        static char name[] = "map_widget_calls_fuzzer";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        if (!cache.isValid()) fault("no scratch folder");
        QNavMapSettings settings;
        settings.setCacheDatabasePath(cache.filePath(QStringLiteral("cache.sqlite")));
        window = new qov::MapWindow(settings, nullptr);
        window->resize(256, 256);
        window->map = new QNavMap(nullptr, settings, QSize(256, 256), 1.0);
        calls.setWindow(window);
    }
    QApplication* app = nullptr;
    QTemporaryDir cache;
    qov::MapWindow* window = nullptr;
    qov::MapWidgetCalls calls;
};

Host& host() {
    static Host* h = new Host();
    return *h;
}

std::vector<double> numbersOf(const QByteArray& bytes) {
    std::vector<double> out;
    for (int at = 0; at + 8 <= bytes.size(); at += 8) {
        double v;
        std::memcpy(&v, bytes.constData() + at, 8);
        out.push_back(v);
    }
    return out;
}

double numberAt(const std::vector<double>& numbers, std::size_t i) { return i < numbers.size() ? numbers[i] : 0.0; }

void call(qov::MapWidgetCalls& calls, uint8_t op, const QByteArray& argument) {
    const int which = op / 10;
    const QString source = which < 4 ? QStringLiteral("s%1").arg(which) : QStringLiteral("l0");
    const QString layer = which < 4 ? QStringLiteral("l%1").arg(which) : QStringLiteral("bg");
    const std::vector<double> numbers = numbersOf(argument);
    switch (op % 10) {
    case 0:
        calls.addSource(argument);
        break;
    case 1:
        calls.addLayer(argument);
        break;
    case 2:
        calls.updateLayerProperties(layer, argument);
        break;
    case 3:
        calls.updateSourceData(source, argument);
        break;
    case 4:
        calls.removeLayer(layer);
        break;
    case 5:
        calls.removeSource(source);
        break;
    case 6:
        calls.updateSourceData(source, numbers);
        break;
    case 7:
        calls.setCenterCoordinate(numberAt(numbers, 0), numberAt(numbers, 1));
        break;
    case 8:
        calls.setZoom(numberAt(numbers, 0));
        calls.setBearing(numberAt(numbers, 1));
        break;
    case 9: {
        double x = 0, y = 0, lon = 0, lat = 0;
        calls.latlonToPixel(numberAt(numbers, 0), numberAt(numbers, 1), x, y);
        calls.pixelToLatLon(numberAt(numbers, 2), numberAt(numbers, 3), lon, lat);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Host& h = host();
    // Refused calls are told on standard error.
    const qovfuzz::QuietStderr quiet;
    QNavMap* map = h.window->map;
    map->setStyleJson(QString::fromLatin1(kStyle));
    map->setCoordinate(QNav::Coordinate(47.6, -122.3));
    map->setZoom(8);
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    for (int at = 0; at < input.size();) {
        const uint8_t op = uint8_t(input[at]);
        int end = input.indexOf('\0', at + 1);
        if (end < 0) end = input.size();
        call(h.calls, op, input.mid(at + 1, end - at - 1));
        at = end + 1;
    }
    double lon = NAN, lat = NAN;
    h.calls.getCenterCoordinate(lon, lat);
    if (!std::isfinite(lon) || !std::isfinite(lat) || !std::isfinite(h.calls.getZoom()) ||
        !std::isfinite(h.calls.getBearing())) {
        fault("the camera is not finite after the calls");
    }
    if (QJsonDocument::fromJson(map->styleJson().toUtf8()).isNull()) fault("the style does not write as JSON");
    // What the calls posted to this thread (queued calls, deferred
    // deletions) is handled here, as the program's event loop handles it:
    // left queued it would pile up from one input to the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return 0;
}
