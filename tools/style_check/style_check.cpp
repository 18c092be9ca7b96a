// style_check FILE: reads a style document, loads it into a style container
// against a file source that answers only the document itself, and prints
// what the style holds and every warning and error logged on the way. Exits
// 1 when the style fails to load, 2 for a usage or file error.
//
// It also warns about what the engine accepts but should not meet: ids and
// names that are not UTF-8, and "asset://" URLs that lead out of the assets
// folder (the asset file source refuses those). Every text from the document
// is printed with control characters and broken UTF-8 escaped.

#include "engine/base/text_escape.hpp"
#include "engine/container/style_impl.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/parser/parser.hpp"
#include "engine/sources/geojson_source.hpp"
#include "engine/sources/image_source.hpp"
#include "engine/sources/source.hpp"
#include "engine/sources/tile_source.hpp"
#include "engine/storage/asset_file_source.hpp"
#include "engine/storage/file_source.hpp"
#include "engine/style/layout_key.hpp"
#include "engine/util/log.hpp"
#include "engine/util/scheduler.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace navgl;
using namespace navgl::style;

namespace {

// Only a label passed to loadURL: the file source recognises the document request by its resource
// kind and does not look at this text.
const char* const documentURL = "style_check://document";

// Answers the document request; every other request stays pending.
class DocumentFileSource : public FileSource {
public:
    // Keeps the callback and does not call it here; main answers it once loadURL has returned. A
    // second style request would replace the first callback, and callbacks for other kinds are
    // dropped unanswered.
    std::unique_ptr<AsyncRequest> request(const Resource& resource, Callback callback) override {
        if (resource.kind == Resource::Style) documentCallback = std::move(callback);
        return std::make_unique<AsyncRequest>();
    }
    Callback documentCallback;
};

class NullScheduler : public Scheduler {
public:
    // Messages are dropped, so work posted to a mailbox through this scheduler does not run. What
    // the tool prints must come from calls made directly on the main thread.
    void schedule(std::weak_ptr<Mailbox>) override {}
};

// Takes the place of a real sprite loader: it makes no request, and records which URL and how long
// a key the style handed over, for main to print.
class RecordingSpriteLoader : public StyleSpriteLoader {
public:
    void setObserver(StyleSpriteObserver* o) override { observer = o; }
    void load(const std::string& url_, Scheduler&, FileSource&, SharedKeyBytes key) override {
        url = url_;
        // Only the length is kept, so the output can show that a key arrived without showing its
        // bytes. A null key counts as 0.
        keyBytes = key ? key->size() : 0;
        // Reports an empty sprite from inside load itself, since no later event could deliver one
        // here. Without an observer nothing is reported.
        if (observer) observer->onSpriteLoaded({});
    }
    StyleSpriteObserver* observer = nullptr;
    std::string url;
    std::size_t keyBytes = 0;
};

struct Record {
    EventSeverity severity;
    Event event;
    std::string message;
};

// Holds a reference to a vector owned by main, which must outlive this observer; main therefore
// removes the observer before that vector goes out of scope.
class LogSink : public Log::Observer {
public:
    explicit LogSink(std::vector<Record>& r) : records(r) {}
    bool onRecord(EventSeverity severity, Event event, int64_t, const std::string& msg) override {
        records.push_back({severity, event, msg});
        return true;
    }
    std::vector<Record>& records;
};

// Errors and the loaded flag are kept apart because main needs both: success means loaded is set
// and errors is empty.
class StatusObserver : public Observer {
public:
    void onStyleError(std::exception_ptr e) override { errors.push_back(errorMessage(e)); }
    void onStyleLoaded() override { loaded = true; }
    std::vector<std::string> errors;
    bool loaded = false;
};

const char* typeName(LayerType type) {
    switch (type) {
    case LayerType::Fill: return "fill";
    case LayerType::Line: return "line";
    case LayerType::Circle: return "circle";
    case LayerType::Symbol: return "symbol";
    case LayerType::Raster: return "raster";
    case LayerType::Background: return "background";
    case LayerType::Custom: return "custom";
    case LayerType::FillExtrusion: return "fill-extrusion";
    }
    // Reached only by a value outside the enumerators above. With no default in the switch,
    // compilers that check enum switches can point out a new enumerator that has no case.
    return "unknown";
}

const char* sourceTypeName(SourceType type) {
    switch (type) {
    case SourceType::Vector: return "vector";
    case SourceType::Raster: return "raster";
    case SourceType::GeoJSON: return "geojson";
    case SourceType::Image: return "image";
    default: return "other";
    }
}

const char* modeName(SourceMode mode) {
    switch (mode) {
    case SourceMode::NetworkOnly: return "network_only";
    case SourceMode::FileOnly: return "file_only";
    case SourceMode::Hybrid: return "hybrid_mode";
    }
    return "unknown";
}

const char* severityName(EventSeverity severity) {
    switch (severity) {
    case EventSeverity::Debug: return "debug";
    case EventSeverity::Info: return "info";
    case EventSeverity::Warning: return "warning";
    case EventSeverity::Error: return "error";
    default: return "unknown";
    }
}

std::string zoomText(float zoom) {
    if (std::isinf(zoom)) return zoom < 0 ? "-inf" : "inf";
    std::ostringstream s;
    // A stream starts with the global locale; the classic one keeps the decimal point, so 5.5
    // prints as "5.5" and not "5,5".
    s.imbue(std::locale::classic());
    s << zoom;
    return s.str();
}

std::string filterText(const Filter& filter) {
    // A null filter gets a word of its own, so it can't be confused with a filter that has been
    // written as JSON.
    if (filter.isNull()) return "none";
    rapidjson::StringBuffer buffer;
    JSONWriter writer(buffer);
    writeFilterJson(writer, filter);
    return buffer.GetString();
}

// Joins the bytes as two-digit hex: 0x0a, 0xff gives "0a,ff". Null and empty both give "-", so the
// printed field is never blank.
std::string hexBytes(const SharedKeyBytes& bytes) {
    if (!bytes || bytes->empty()) return "-";
    std::string out;
    char piece[4];
    for (std::size_t i = 0; i < bytes->size(); ++i) {
        std::snprintf(piece, sizeof piece, "%02x", unsigned((*bytes)[i]));
        if (i) out += ',';
        out += piece;
    }
    return out;
}

std::string shown(const std::string& text) { return util::escapeForDisplay(text); }

// The warnings of this tool itself, after the engine's own.
class Checks {
public:
    // The caller escapes any document text in what; value is escaped here, so the stored warning
    // can be printed as it is.
    void text(const std::string& what, const std::string& value) {
        if (!util::isValidUtf8(value)) warnings.push_back(what + " is not valid UTF-8: " + shown(value));
    }
    void url(const std::string& what, const std::string& value) {
        if (storage::assetURLLeavesFolder(value)) warnings.push_back(what + " leaves the asset folder: " + shown(value));
    }
    // Gathers URLs by concrete type, then checks each one. A tileset source yields either its
    // single URL or, when the tileset is inline, every tile URL in it; GeoJSON and image sources
    // may have none. Other types only have their id checked.
    void source(const Source& source) {
        const std::string what = "source " + shown(source.getID());
        text(what + " id", source.getID());
        std::vector<std::string> urls;
        if (const auto* tiled = dynamic_cast<const TilesetSource*>(&source)) {
            if (const auto* url = std::get_if<std::string>(&tiled->getURLOrTileset())) {
                urls.push_back(*url);
            } else {
                urls = std::get<Tileset>(tiled->getURLOrTileset()).tiles;
            }
        } else if (const auto* geojson = dynamic_cast<const GeoJSONSource*>(&source)) {
            if (geojson->getURL()) urls.push_back(*geojson->getURL());
        } else if (const auto* image = dynamic_cast<const ImageSource*>(&source)) {
            if (image->getURL()) urls.push_back(*image->getURL());
        }
        for (const auto& u : urls) url(what + " URL", u);
    }
    void layer(const Layer& layer) {
        const std::string what = "layer " + shown(layer.getID());
        text(what + " id", layer.getID());
        text(what + " source", layer.getSourceID());
        text(what + " source-layer", layer.getSourceLayer());
    }
    std::vector<std::string> warnings;
};

} // namespace

int main(int argc, char** argv) {
    bool encrypted = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--encrypted") {
            encrypted = true;
        } else if (path.empty()) {
            path = arg;
        } else {
            // A second file name clears the first, so "style_check a b" falls through to the usage
            // message and exit code 2. Any argument other than --encrypted counts as a file name.
            path.clear();
            break;
        }
    }
    if (path.empty()) {
        std::cerr << "usage: style_check [--encrypted] FILE\n";
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "style_check: cannot read " << path << "\n";
        return 2;
    }
    std::stringstream content;
    // Inserting an empty file sets the fail bit on content, but str() still returns an empty
    // string, so the style is given an empty document rather than a read error.
    content << in.rdbuf();

    std::vector<Record> records;
    // Installed before the style is built, so that messages logged during construction and loading
    // are recorded too.
    Log::setObserver(std::make_unique<LogSink>(records));

    // The scheduler, file source and status observer are declared outside the block below so that
    // they outlive the style that is given references to them.
    NullScheduler scheduler;
    DocumentFileSource fileSource;
    auto spriteLoader = std::make_unique<RecordingSpriteLoader>();
    // Taken before the loader is moved into the style. The style then owns the object, so this
    // reference is used only inside the block.
    RecordingSpriteLoader& sprite = *spriteLoader;
    StatusObserver status;
    int result = 0;
    std::vector<std::string> checkWarnings;
    {
        // The block ends the style's life before the log is printed, so anything logged during its
        // destruction is listed as well.
        Style::Impl style(scheduler, fileSource, 1.0f, std::move(spriteLoader));
        style.setObserver(&status);
        style.loadURL(documentURL, encrypted);
        // If loadURL never asked for the document, nothing is answered, loaded stays false and the
        // exit code becomes 1.
        if (fileSource.documentCallback) {
            Response response;
            response.data = std::make_shared<const std::string>(content.str());
            // The call runs on a copy: should a new style request arrive during it,
            // documentCallback is replaced without destroying the function still running.
            FileSource::Callback callback = fileSource.documentCallback;
            callback(response);
        }

        // Runs after a failed load too, printing whatever the style holds at that point.
        Checks checks;
        checks.text("style name", style.getName());
        std::cout << "name: " << shown(style.getName()) << "\n";
        std::cout << "sources:\n";
        for (Source* source : style.getSources()) {
            checks.source(*source);
            const auto& impl = *source->impl();
            std::cout << "  " << shown(source->getID()) << " " << sourceTypeName(source->getType())
                      << " key=" << shown(impl.sourceKey) << " mode=" << modeName(impl.mode) << " ek=" << hexBytes(impl.ek)
                      << " caching=" << (impl.caching ? "on" : "off") << "\n";
        }
        std::cout << "layers:\n";
        // fontStacks takes pointers to const layers, so they are collected during the printing
        // pass, in the same order.
        std::vector<const Layer*> layers;
        for (Layer* layer : style.getLayers()) {
            layers.push_back(layer);
            checks.layer(*layer);
            std::cout << "  " << shown(layer->getID()) << " " << typeName(layer->getType())
                      << " source=" << shown(layer->getSourceID()) << " source-layer=" << shown(layer->getSourceLayer())
                      << " filter=" << shown(filterText(layer->getFilter())) << " zoom=" << zoomText(layer->getMinZoom())
                      << ".." << zoomText(layer->getMaxZoom()) << "\n";
        }
        std::cout << "font stacks:\n";
        for (const FontStack& stack : fontStacks(layers)) {
            std::cout << " ";
            // The first name gets a second space and later ones a comma, so a stack of A and B
            // prints as "  A, B".
            for (std::size_t i = 0; i < stack.size(); ++i) std::cout << (i ? ", " : " ") << shown(stack[i]);
            std::cout << "\n";
        }
        checks.url("sprite URL", sprite.url);
        checks.url("glyph URL", style.getGlyphURL());
        std::cout << "sprite: " << shown(sprite.url) << " (key bytes: " << sprite.keyBytes << ")\n";
        std::cout << "glyphs: " << shown(style.getGlyphURL()) << "\n";
        // A load that completes but also reported an error still fails.
        if (!status.loaded || !status.errors.empty()) result = 1;
        checkWarnings = std::move(checks.warnings);
    }
    std::cout << "log:\n";
    for (const Record& r : records) {
        // Relies on the severity enumerators rising from Debug through Warning to Error.
        if (r.severity < EventSeverity::Warning) continue;
        std::cout << "  " << severityName(r.severity) << ": " << shown(r.message) << "\n";
    }
    // These warnings do not change the exit code.
    for (const std::string& w : checkWarnings) std::cout << "  warning: " << w << "\n";
    Log::removeObserver();
    return result;
}
