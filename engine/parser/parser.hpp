#pragma once

// The style document parser: one style document (style format
// version 8 with this system's source keys, "sek" and "constants") into the
// pieces of a style. Every fault but a text that is not JSON or a root that
// is not an object leaves out only the member, source or layer where it
// occurs, with a warning (event ParseStyle).
//
// One parser serves one document: construct, parse once, read or move out
// the public fields, destroy.

#include "engine/base/export.hpp"
#include "engine/base/latlng.hpp"
#include "engine/conversion/style_constants.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/globals/color_constants.hpp"
#include "engine/style/light.hpp"
#include "engine/style/transition_options.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace navgl {
namespace style {

class Layer;
class Source;

using FontStack = std::vector<std::string>;

class QOV_EXPORT Parser {
public:
    // "ref" chains longer than this are cut with a warning.
    static constexpr std::size_t maxReferenceDepth = 32;

    Parser();
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Null on success; otherwise a std::runtime_error for a text that is not
    // JSON ("<offset> - <message>") or a root that is not an object.
    std::exception_ptr parse(const std::string& json);

    // The distinct font stacks the symbol layers can ask for, ascending.
    std::vector<FontStack> fontStacks() const;

    bool hasDisabledSources() const { return !disabledSourceIds.empty(); }
    bool isSourceDisabled(const std::string& id) const { return disabledSourceIds.count(id) != 0; }

    // Applies the committed source overrides to the parsed sources.
    void applyParsedSourceUpdates(const ParsedSourceUpdates& updates);

    // Whether parse publishes the document's string constants as the
    // process-wide colour-constant map (the style loader's parse does; an
    // offline download's need not). Set before parse.
    bool publishColorConstants = true;

    std::string spriteURL;
    std::string glyphURL;
    std::vector<std::unique_ptr<Source>> sources;
    std::vector<std::unique_ptr<Layer>> layers;
    TransitionOptions transition;
    Light light;
    std::string name;
    LatLng latLng;
    double zoom = 0;
    double bearing = 0;
    double pitch = 0;
    std::set<std::string> disabledSourceIds;
    std::shared_ptr<const std::vector<uint8_t>> sekBytes;
    // The string constants of the last document with "constants".
    std::optional<StyleColorConstants> colorConstants;

private:
    struct Document;
    void parseSources(const JSValue& value);
    void parseLayers(const JSValue& value);
    struct LayerSlot;
    struct LayerSlots;
    void parseLayer(LayerSlot& slot);

    conversion::StyleConstants constants;
    LayerSlots* layerSlots = nullptr;
    std::vector<const LayerSlot*> referenceStack;
};

// The distinct font stacks the symbol layers among `layers` can ask for,
// ascending.
QOV_EXPORT std::vector<FontStack> fontStacks(const std::vector<const Layer*>& layers);

// A style byte list ("sek", "ek"): hexadecimal texts and integers, each giving
// its lowest 8 bits; unusable elements are skipped.
QOV_EXPORT std::vector<uint8_t> parseByteList(const JSValue& value);

} // namespace style
} // namespace navgl
