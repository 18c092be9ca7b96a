#include "engine/parser/parser.hpp"

#include "engine/base/json.hpp"
#include "engine/conversion/coordinate.hpp"
#include "engine/conversion/json_adapter.hpp"
#include "engine/conversion/light.hpp"
#include "engine/conversion/values.hpp"
#include "engine/parser/layer_conversion.hpp"
#include "engine/parser/source_conversion.hpp"
#include "engine/sources/source.hpp"
#include "engine/style/layer.hpp"
#include "engine/style/layers/symbol_layer.hpp"
#include "engine/util/log.hpp"

#include <rapidjson/document.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace navgl {
namespace style {

using namespace conversion;

struct Parser::LayerSlot {
    std::string_view id;  // the document's text
    const JSValue* value = nullptr;
    std::unique_ptr<Layer> layer;
};

namespace {

// Slot numbers by layer id, in one table with open addressing: a style has
// thousands of layers, and a node per id would cost as much as the rest of
// the first pass.
class IdIndex {
public:
    static constexpr std::size_t none = std::size_t(-1);

    explicit IdIndex(std::size_t count) {
        std::size_t size = 16;
        while (size < 2 * count) size *= 2;
        cells.resize(size);
    }

    std::size_t find(std::string_view id) const {
        const Cell& cell = cells[position(id)];
        return cell.id.data() ? cell.slot : none;
    }

    // False when `id` is there already.
    bool insert(std::string_view id, std::size_t slot) {
        Cell& cell = cells[position(id)];
        if (cell.id.data()) return false;
        cell = Cell{id, slot};
        return true;
    }

private:
    struct Cell {
        std::string_view id;  // null data: empty
        std::size_t slot = 0;
    };

    // The cell holding `id`, or the empty cell where it belongs. The table is
    // never more than half full, so an empty cell is always found.
    std::size_t position(std::string_view id) const {
        const std::size_t mask = cells.size() - 1;
        std::size_t i = std::hash<std::string_view>()(id) & mask;
        while (cells[i].id.data() && cells[i].id != id) i = (i + 1) & mask;
        return i;
    }

    std::vector<Cell> cells;
};

} // namespace

// The layers in document order (first of each id), found by id.
struct Parser::LayerSlots {
    explicit LayerSlots(std::size_t count) : byId(count) { slots.reserve(count); }
    std::vector<LayerSlot> slots;
    IdIndex byId;
};

namespace {

void warn(const std::string& text) {
    Log::record(EventSeverity::Warning, Event::ParseStyle, text);
}

const JSValue* member(const JSValue& object, const char* key) {
    auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned hexValue(char c) {
    if (c >= '0' && c <= '9') return unsigned(c - '0');
    if (c >= 'a' && c <= 'f') return unsigned(c - 'a' + 10);
    return unsigned(c - 'A' + 10);
}

// strtoul(text, 16) restricted to 32 bits: nothing for a text without a
// digit or with a value beyond 32 bits.
std::optional<uint8_t> hexByte(const char* text, std::size_t length) {
    std::size_t i = 0;
    while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i + 2 < length && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        isHexDigit(text[i + 2])) {
        i += 2;
    }
    uint64_t value = 0;
    bool digits = false;
    for (; i < length && isHexDigit(text[i]); ++i) {
        digits = true;
        value = value * 16 + hexValue(text[i]);
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    if (!digits) return std::nullopt;
    uint32_t result = uint32_t(value);
    if (negative) result = uint32_t(0u - result);
    return uint8_t(result & 0xFFu);
}

} // namespace

std::vector<uint8_t> parseByteList(const JSValue& value) {
    std::vector<uint8_t> bytes;
    if (!value.IsArray()) return bytes;
    for (const JSValue& element : value.GetArray()) {
        if (element.IsString()) {
            if (std::optional<uint8_t> byte = hexByte(element.GetString(), element.GetStringLength())) {
                bytes.push_back(*byte);
            }
        } else if (element.IsUint64()) {
            bytes.push_back(uint8_t(element.GetUint64() & 0xFFu));
        } else if (element.IsInt64()) {
            bytes.push_back(uint8_t(uint64_t(element.GetInt64()) & 0xFFu));
        }
    }
    return bytes;
}

Parser::Parser() : constants(getSafetyDepthMinusOffset(), getDryingDepthMinusOffset()) {}

Parser::~Parser() = default;

std::exception_ptr Parser::parse(const std::string& json) {
    // The document's strings point into `text`, which outlives it.
    std::string text;
    JSDocument document;
    if (std::optional<std::string> error = parseJSONInPlace(document, json, text)) {
        return std::make_exception_ptr(std::runtime_error(*error));
    }
    if (!document.IsObject()) {
        return std::make_exception_ptr(std::runtime_error("style must be an object"));
    }

    if (const JSValue* version = member(document, "version")) {
        if (!(version->IsInt() && version->GetInt() == 8)) {
            warn("current renderer implementation only supports style spec version 8; using an outdated style "
                 "will cause rendering errors");
        }
    }

    // The constants refer into the document: forget them on every way out.
    struct ConstantsGuard {
        StyleConstants& constants;
        ~ConstantsGuard() { constants.clearConstants(); }
    } constantsGuard{constants};
    ConstantResolverScope resolverScope(constants.makeResolver());

    if (const JSValue* value = member(document, "constants")) {
        if (std::optional<std::string> warning = constants.parseConstants(*value)) warn(*warning);
        StyleColorConstants map;
        constants.exportStringConstants(map);
        if (publishColorConstants) resetStyleColorConstants(map);
        colorConstants = std::move(map);
    }

    if (const JSValue* value = member(document, "name")) {
        if (value->IsString()) name.assign(value->GetString(), value->GetStringLength());
    }
    if (const JSValue* value = member(document, "center")) {
        Error error;
        if (std::optional<LatLng> center = convert<LatLng>(value, error)) {
            latLng = *center;
        } else {
            warn("center coordinate must be a longitude, latitude pair");
        }
    }
    if (const JSValue* value = member(document, "zoom")) {
        if (value->IsNumber()) zoom = value->GetDouble();
    }
    if (const JSValue* value = member(document, "bearing")) {
        if (value->IsNumber()) bearing = value->GetDouble();
    }
    if (const JSValue* value = member(document, "pitch")) {
        if (value->IsNumber()) pitch = value->GetDouble();
    }
    if (const JSValue* value = member(document, "transition")) {
        Error error;
        if (std::optional<TransitionOptions> options = convert<TransitionOptions>(value, error)) {
            transition = *options;
        } else {
            warn(error.message);
        }
    }
    if (const JSValue* value = member(document, "light")) {
        Error error;
        if (std::optional<Light> converted = convert<Light>(value, error)) {
            light = *converted;
        } else {
            warn(error.message);
        }
    }
    if (const JSValue* value = member(document, "sources")) parseSources(*value);
    if (const JSValue* value = member(document, "layers")) parseLayers(*value);
    if (const JSValue* value = member(document, "sprite")) {
        if (value->IsString()) spriteURL.assign(value->GetString(), value->GetStringLength());
    }
    if (const JSValue* value = member(document, "sek")) {
        std::vector<uint8_t> bytes = parseByteList(*value);
        if (!bytes.empty()) sekBytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    }
    if (const JSValue* value = member(document, "glyphs")) {
        if (value->IsString()) glyphURL.assign(value->GetString(), value->GetStringLength());
    }
    return nullptr;
}

void Parser::parseSources(const JSValue& value) {
    if (!value.IsObject()) {
        warn("sources must be an object");
        return;
    }
    for (const auto& entry : value.GetObject()) {
        const std::string id(entry.name.GetString(), entry.name.GetStringLength());
        // A repeated id would make the style refuse the second source; the
        // first one wins, as for layers.
        const bool seen = std::any_of(sources.begin(), sources.end(),
                                      [&](const std::unique_ptr<Source>& s) { return s->getID() == id; });
        if (seen) {
            Log::record(EventSeverity::Warning, Event::ParseStyle, "duplicate source id %s", id.c_str());
            continue;
        }
        Error error;
        std::optional<std::unique_ptr<Source>> source = convert<std::unique_ptr<Source>>(&entry.value, error, id);
        if (!source) {
            warn(error.message);
            continue;
        }
        const JSValue& object = entry.value;
        if (const JSValue* ek = member(object, "ek")) {
            std::vector<uint8_t> bytes = parseByteList(*ek);
            if (!bytes.empty()) (*source)->setEk(bytes);
        }
        const JSValue* key = member(object, "sourcekey");
        if (key && key->IsString()) {
            (*source)->setSourceKey(std::string(key->GetString(), key->GetStringLength()));
        } else {
            (*source)->setSourceKey(id);
        }
        const JSValue* mode = member(object, "mode");
        if (mode && mode->IsString()) {
            const std::string text(mode->GetString(), mode->GetStringLength());
            SourceMode m = SourceMode::NetworkOnly;
            if (text == "file_only") m = SourceMode::FileOnly;
            else if (text == "hybrid_mode") m = SourceMode::Hybrid;
            (*source)->setMode(m);
        }
        if (const JSValue* disabled = member(object, "disabled")) {
            if ((disabled->IsBool() && disabled->GetBool()) ||
                (disabled->IsString() && std::string(disabled->GetString(), disabled->GetStringLength()) == "true")) {
                disabledSourceIds.insert(id);
            }
        }
        sources.push_back(std::move(*source));
    }
}

void Parser::parseLayers(const JSValue& value) {
    if (!value.IsArray()) {
        warn("layers must be an array");
        return;
    }
    LayerSlots all(value.Size());
    for (const JSValue& element : value.GetArray()) {
        if (!element.IsObject()) {
            warn("layer must be an object");
            continue;
        }
        const JSValue* idValue = member(element, "id");
        if (!idValue) {
            warn("layer must have an id");
            continue;
        }
        if (!idValue->IsString()) {
            warn("layer id must be a string");
            continue;
        }
        // The index views the document's own text, which outlives it.
        const std::string_view id(idValue->GetString(), idValue->GetStringLength());
        if (!all.byId.insert(id, all.slots.size())) {
            const std::string text(id);
            Log::record(EventSeverity::Warning, Event::ParseStyle, "duplicate layer id %s", text.c_str());
            continue;
        }
        all.slots.push_back(LayerSlot{id, &element, nullptr});
    }

    layerSlots = &all;
    struct Reset {
        Parser& parser;
        ~Reset() {
            parser.layerSlots = nullptr;
            parser.referenceStack.clear();
        }
    } reset{*this};

    // The elements were last seen by the first pass; fetching the members of
    // an element a little ahead keeps large documents from stalling on them
    // (every element has members: at least its id).
    constexpr std::size_t ahead = 4;
    for (std::size_t i = 0; i < all.slots.size(); ++i) {
        if (i + ahead < all.slots.size()) {
            const JSValue& next = *all.slots[i + ahead].value;
            const char* members = reinterpret_cast<const char*>(&*next.MemberBegin());
            __builtin_prefetch(members);
            __builtin_prefetch(members + 64);
            __builtin_prefetch(members + 128);
            __builtin_prefetch(members + 192);
        }
        parseLayer(all.slots[i]);
    }
    layers.reserve(layers.size() + all.slots.size());
    for (LayerSlot& slot : all.slots) {
        if (slot.layer) layers.push_back(std::move(slot.layer));
    }
}

void Parser::parseLayer(LayerSlot& slot) {
    if (slot.layer) return;
    if (std::find(referenceStack.begin(), referenceStack.end(), &slot) != referenceStack.end()) {
        const std::string id(slot.id);
        Log::record(EventSeverity::Warning, Event::ParseStyle, "layer reference of '%s' is circular", id.c_str());
        return;
    }
    const JSValue& value = *slot.value;
    if (const JSValue* ref = member(value, "ref")) {
        const std::string id(slot.id);
        if (!ref->IsString()) {
            Log::record(EventSeverity::Warning, Event::ParseStyle, "layer ref of '%s' must be a string", id.c_str());
            return;
        }
        const std::string_view target(ref->GetString(), ref->GetStringLength());
        const std::size_t referencedSlot = layerSlots->byId.find(target);
        if (referencedSlot == IdIndex::none) {
            const std::string text(target);
            Log::record(EventSeverity::Warning, Event::ParseStyle, "layer '%s' references unknown layer %s",
                        id.c_str(), text.c_str());
            return;
        }
        if (referenceStack.size() >= maxReferenceDepth) {
            Log::record(EventSeverity::Warning, Event::ParseStyle, "layer reference chain of '%s' is too long",
                        id.c_str());
            return;
        }
        LayerSlot& referenced = layerSlots->slots[referencedSlot];
        referenceStack.push_back(&slot);
        parseLayer(referenced);
        referenceStack.pop_back();
        if (!referenced.layer) return;
        std::unique_ptr<Layer> copy = referenced.layer->cloneRef(id);
        if (!copy) return;
        // A faulty paint property of a referring layer is dropped silently.
        (void)setPaintProperties(*copy, &value);
        slot.layer = std::move(copy);
        return;
    }
    Error error;
    std::optional<std::unique_ptr<Layer>> layer = convert<std::unique_ptr<Layer>>(&value, error);
    if (!layer) {
        warn(error.message);
        return;
    }
    slot.layer = std::move(*layer);
}

std::vector<FontStack> Parser::fontStacks() const {
    std::vector<const Layer*> list;
    for (const auto& layer : layers) list.push_back(layer.get());
    return style::fontStacks(list);
}

std::vector<FontStack> fontStacks(const std::vector<const Layer*>& layers) {
    std::set<FontStack> stacks;
    const FontStack defaultStack{"Open Sans Regular", "Arial Unicode MS Regular"};
    for (const Layer* layer : layers) {
        const SymbolLayer* symbol = layer->as<SymbolLayer>();
        if (!symbol) continue;
        const PropertyValue<StringList> font = symbol->getTextFont();
        if (font.isUndefined()) {
            stacks.insert(defaultStack);
        } else if (font.isConstant()) {
            stacks.insert(font.asConstant());
        } else if (font.isCameraFunction()) {
            std::visit([&](const auto& stops) {
                for (const auto& stop : stops.stops) stacks.insert(stop.second);
            }, font.asCameraFunction().stops);
        }
    }
    return std::vector<FontStack>(stacks.begin(), stacks.end());
}

void Parser::applyParsedSourceUpdates(const ParsedSourceUpdates& updates) {
    for (const ParsedSourceUpdate& update : updates) {
        auto it = std::find_if(sources.begin(), sources.end(),
                               [&](const std::unique_ptr<Source>& s) { return s->getID() == update.sourceID; });
        if (it == sources.end()) continue;
        Source& source = **it;
        source.setSourceKey(update.sourceKey);
        source.overrideURL(update.url, update.fallbackURL, update.descriptionKey);
        SourceMode mode = SourceMode::NetworkOnly;
        if (update.mode == 1) mode = SourceMode::FileOnly;
        else if (update.mode == 2) mode = SourceMode::Hybrid;
        source.setMode(mode);
        source.setEk(update.ek ? *update.ek : KeyBytes());
        if (update.disabled) {
            disabledSourceIds.insert(update.sourceID);
        } else {
            disabledSourceIds.erase(update.sourceID);
        }
    }
}

} // namespace style
} // namespace navgl
