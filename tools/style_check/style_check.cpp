// style_check FILE: reads a style document, loads it into a style container
// against a file source that answers only the document itself, and prints
// what the style holds and every warning and error logged on the way. Exits
// 1 when the style fails to load, 2 for a usage or file error.

#include "engine/container/style_impl.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/parser/parser.hpp"
#include "engine/sources/source.hpp"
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

const char* const documentURL = "style_check://document";

// Answers the document request; every other request stays pending.
class DocumentFileSource : public FileSource {
public:
    std::unique_ptr<AsyncRequest> request(const Resource& resource, Callback callback) override {
        if (resource.kind == Resource::Style) documentCallback = std::move(callback);
        return std::make_unique<AsyncRequest>();
    }
    Callback documentCallback;
};

class NullScheduler : public Scheduler {
public:
    void schedule(std::weak_ptr<Mailbox>) override {}
};

class RecordingSpriteLoader : public StyleSpriteLoader {
public:
    void setObserver(StyleSpriteObserver* o) override { observer = o; }
    void load(const std::string& url_, Scheduler&, FileSource&, SharedKeyBytes key) override {
        url = url_;
        keyBytes = key ? key->size() : 0;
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

class LogSink : public Log::Observer {
public:
    explicit LogSink(std::vector<Record>& r) : records(r) {}
    bool onRecord(EventSeverity severity, Event event, int64_t, const std::string& msg) override {
        records.push_back({severity, event, msg});
        return true;
    }
    std::vector<Record>& records;
};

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
    s.imbue(std::locale::classic());
    s << zoom;
    return s.str();
}

std::string filterText(const Filter& filter) {
    if (filter.isNull()) return "none";
    rapidjson::StringBuffer buffer;
    JSONWriter writer(buffer);
    writeFilterJson(writer, filter);
    return buffer.GetString();
}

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
    content << in.rdbuf();

    std::vector<Record> records;
    Log::setObserver(std::make_unique<LogSink>(records));

    NullScheduler scheduler;
    DocumentFileSource fileSource;
    auto spriteLoader = std::make_unique<RecordingSpriteLoader>();
    RecordingSpriteLoader& sprite = *spriteLoader;
    StatusObserver status;
    int result = 0;
    {
        Style::Impl style(scheduler, fileSource, 1.0f, std::move(spriteLoader));
        style.setObserver(&status);
        style.loadURL(documentURL, encrypted);
        if (fileSource.documentCallback) {
            Response response;
            response.data = std::make_shared<const std::string>(content.str());
            FileSource::Callback callback = fileSource.documentCallback;
            callback(response);
        }

        std::cout << "name: " << style.getName() << "\n";
        std::cout << "sources:\n";
        for (Source* source : style.getSources()) {
            const auto& impl = *source->impl();
            std::cout << "  " << source->getID() << " " << sourceTypeName(source->getType())
                      << " key=" << impl.sourceKey << " mode=" << modeName(impl.mode) << " ek=" << hexBytes(impl.ek)
                      << " caching=" << (impl.caching ? "on" : "off") << "\n";
        }
        std::cout << "layers:\n";
        std::vector<const Layer*> layers;
        for (Layer* layer : style.getLayers()) {
            layers.push_back(layer);
            std::cout << "  " << layer->getID() << " " << typeName(layer->getType())
                      << " source=" << layer->getSourceID() << " source-layer=" << layer->getSourceLayer()
                      << " filter=" << filterText(layer->getFilter()) << " zoom=" << zoomText(layer->getMinZoom())
                      << ".." << zoomText(layer->getMaxZoom()) << "\n";
        }
        std::cout << "font stacks:\n";
        for (const FontStack& stack : fontStacks(layers)) {
            std::cout << " ";
            for (std::size_t i = 0; i < stack.size(); ++i) std::cout << (i ? ", " : " ") << stack[i];
            std::cout << "\n";
        }
        std::cout << "sprite: " << sprite.url << " (key bytes: " << sprite.keyBytes << ")\n";
        std::cout << "glyphs: " << style.getGlyphURL() << "\n";
        if (!status.loaded || !status.errors.empty()) result = 1;
    }
    std::cout << "log:\n";
    for (const Record& r : records) {
        if (r.severity < EventSeverity::Warning) continue;
        std::cout << "  " << severityName(r.severity) << ": " << r.message << "\n";
    }
    Log::removeObserver();
    return result;
}
