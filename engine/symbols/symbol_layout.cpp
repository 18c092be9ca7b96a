/*
 * Turns the features of one source layer into symbol labels in three stages that must run in
 * order. The constructor filters the features, works out their text and icon names, and records
 * the glyphs and images they need. Once those have been loaded, prepare() shapes text and icons
 * and has addFeature() append instances at their anchors. place() then takes a decision per
 * instance from the collision tile and fills a bucket with the quads to draw. The stages share
 * `features` and `symbolInstances`; an instance finds its feature by position, so `features` must
 * keep its order after construction. prepare() clears each geometry it has used, so a second run
 * would add nothing.
 */
#include "engine/symbols/symbol_layout.hpp"

#include "engine/base/number_format.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/symbols/char_classes.hpp"
#include "engine/symbols/label_template.hpp"
#include "engine/symbols/line_labels.hpp"
#include "engine/symbols/symbol_placement.hpp"
#include "engine/symbols/symbol_values.hpp"
#include "engine/tiledata/feature_filter.hpp"
#include "engine/util/log.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace navgl {

namespace {

using style::AlignmentType;
using style::SymbolPlacementType;
using symbolvalues::atZoom;
using symbolvalues::forFeature;

// The feature's values as the paint binders read them.
class FeatureValues final : public PaintFeature {
public:
    // Holds a reference, so the feature must outlive this object; place() builds one as a
    // temporary for a single call.
    explicit FeatureValues(const GeometryTileFeature& f) : feature(f) {}
    std::optional<Value> getValue(const std::string& key) const override { return feature.getValue(key); }
    const GeometryTileFeature& feature;
};

// Types are tried one by one, and a value of none of them (null, for one) ends at the last line.
// The constructor passes true and gets "null" in its labels and icon names; prepare() passes false
// and gets an empty string, which it can tell from a real angle.
std::string valueText(const Value& v, bool constructionVariant) {
    if (auto s = v.getIf<std::string>()) return *s;
    if (auto d = v.getIf<double>()) return util::formatFixed(*d, 6);
    if (auto i = v.getIf<int64_t>()) return std::to_string(*i);
    if (auto u = v.getIf<uint64_t>()) return std::to_string(*u);
    if (auto b = v.getIf<bool>()) return *b ? "true" : "false";
    return constructionVariant ? "null" : "";
}

// A size of "text-size" or "icon-size" for the feature: a zoom function
// already holds its value at the layout's zoom; the rest are evaluated at z.
float sizeFor(const style::DataDrivenPropertyValue<float>& v, const GeometryTileFeature& f, float layoutZoom,
              float z, float fallback) {
    // For a zoom function `z` is ignored, so the text size and maximum text size that addFeature()
    // asks for at zoom + 1 and at 18 come out equal.
    if (v.isCameraFunction()) return forFeature(v, f, layoutZoom, fallback);
    return forFeature(v, f, z, fallback);
}

// The result is never Auto: a line placement gives Map, other placements give Viewport. The
// constructor relies on this when an Auto pitch takes over the rotation alignment.
AlignmentType resolveRotation(AlignmentType a, SymbolPlacementType placement) {
    if (a != AlignmentType::Auto) return a;
    return placement == SymbolPlacementType::Line ? AlignmentType::Map : AlignmentType::Viewport;
}

} // namespace

// Copies the text and puts feature values in place of {key}. With name = "Elm", "{name} St" gives
// "Elm St", and "{{name}" gives "{Elm", because only the innermost opening brace starts a key. A
// closing brace with no opening one is copied as it stands.
std::string replaceTokens(const std::string& text, const GeometryTileFeature& feature, bool constructionVariant) {
    std::string result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('{', pos);
        if (open == std::string::npos) {
            result.append(text, pos, std::string::npos);
            break;
        }
        result.append(text, pos, open - pos);
        // Looking for either brace finds a second opening brace before the closing one, so a key
        // never contains a brace.
        const std::size_t next = text.find_first_of("{}", open + 1);
        if (next == std::string::npos) {
            // No brace follows, so the rest is plain text: "a {b" stays "a {b".
            result.append(text, open, std::string::npos);
            break;
        }
        if (text[next] == '{') {
            // The earlier brace opens nothing: copy up to this one.
            result.append(text, open, next - open);
            pos = next;
            continue;
        }
        const std::string key = text.substr(open + 1, next - open - 1);
        // A key the feature does not have adds nothing, not even "null"; that word needs a value
        // that is present but of no listed type.
        if (auto v = feature.getValue(key)) result += valueText(*v, constructionVariant);
        pos = next + 1;
    }
    return result;
}

// Reads the number at the start of the text and ignores what follows: " +12.5deg" gives 12.5. Text
// without a leading number, a number out of float range, and infinity or NaN all give 0, so
// callers can't tell these from a real zero.
float readLeadingNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\f' || text[i] == '\v')) {
        ++i;
    }
    // std::from_chars accepts a minus sign but neither leading white space nor a plus sign, so
    // both are stepped over by hand.
    if (i < text.size() && text[i] == '+') ++i;
    float value = 0;
    const auto r = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (r.ec != std::errc() || !std::isfinite(value)) return 0;
    return value;
}

SymbolLayout::SymbolLayout(const SymbolLayoutParameters& parameters, std::vector<SymbolLayerMember> group_,
                           std::unique_ptr<GeometryTileLayer> sourceLayer_, ImageDependencies& imageDependencies,
                           GlyphDependencies& glyphDependencies)
    : group(std::move(group_)), sourceLayer(std::move(sourceLayer_)) {
    // The first layer supplies the name, filter and layout for the whole group, and group.front()
    // on an empty vector is undefined, so this check must stay ahead of its first use.
    if (group.empty()) throw std::out_of_range("symbol layout without layers");
    const auto& id = parameters.tileID;
    // Two to the power of the zoom levels the tile is stretched by. For overscaledZ 16 over
    // canonical z 14 this is 4, which makes tileSize 2048 and tilePixelRatio 8192 / 2048 = 4 tile
    // units per pixel; without stretching they are 512 and 16.
    overscaling = float(1u << std::min(31, int(id.overscaledZ) - int(id.canonical.z)));
    zoom = float(id.overscaledZ);
    stillMode = parameters.stillMode;
    pixelRatio = parameters.pixelRatio;
    tileSize = uint32_t(512 * overscaling);
    tilePixelRatio = 8192.0f / float(tileSize);
    bucketName = group.front().impl->id;
    sourceLayerName = sourceLayer ? sourceLayer->getName() : std::string();

    const style::SymbolLayoutProperties& l = layoutProperties();
    textSize = l.TextSize;
    iconSize = l.IconSize;
    // The scaled copies in textSize and iconSize are for the bucket's size binders in place().
    // Undefined sizes become the default times the factor, constants are multiplied, and functions
    // stay unscaled here. addFeature() reads the unscaled layout values and passes the factors on
    // separately, so the factor must not be written back into the layout.
    if (isAccessibilityModeOn()) {
        const float textFactor = accessibilityTextSizeScale(), iconFactor = accessibilityIconSizeScale();
        if (iconSize.isUndefined()) iconSize = iconFactor;
        else if (iconSize.isConstant()) iconSize = iconSize.asConstant() * iconFactor;
        if (textSize.isUndefined()) textSize = 16.0f * textFactor;
        else if (textSize.isConstant()) textSize = textSize.asConstant() * textFactor;
    }

    // Order matters: resolving an Auto rotation reads the placement, and an Auto pitch below
    // copies the resolved rotation. With line placement and everything Auto, rotation and pitch
    // all become Map.
    bucketLayout.placement = atZoom(l.SymbolPlacement, zoom, SymbolPlacementType::Point);
    bucketLayout.iconRotationAlignment =
        resolveRotation(atZoom(l.IconRotationAlignment, zoom, AlignmentType::Auto), bucketLayout.placement);
    bucketLayout.textRotationAlignment =
        resolveRotation(atZoom(l.TextRotationAlignment, zoom, AlignmentType::Auto), bucketLayout.placement);
    const AlignmentType textPitch = atZoom(l.TextPitchAlignment, zoom, AlignmentType::Auto);
    const AlignmentType iconPitch = atZoom(l.IconPitchAlignment, zoom, AlignmentType::Auto);
    bucketLayout.textPitchAlignment = textPitch == AlignmentType::Auto ? bucketLayout.textRotationAlignment : textPitch;
    bucketLayout.iconPitchAlignment = iconPitch == AlignmentType::Auto ? bucketLayout.iconRotationAlignment : iconPitch;
    bucketLayout.iconKeepUpright = atZoom(l.IconKeepUpright, zoom, false);
    bucketLayout.textKeepUpright = atZoom(l.TextKeepUpright, zoom, true);
    if (l.IconSize.isConstant()) bucketLayout.iconSizeConstant = l.IconSize.asConstant();

    // Filled before the early return below, so that place() has the paint properties of the group
    // even when there are no features.
    for (const SymbolLayerMember& m : group) layerPaintProperties[m.impl->id] = {m.icon, m.text};

    const FontStack font = atZoom(l.TextFont, zoom, FontStack{});
    const std::string textFormat = atZoom(l.TextFormat, zoom, std::string());
    // Text needs a font plus some source for it: a data-driven field, a text format, or a constant
    // that is not empty. An undefined field with no format gives no text.
    const bool hasText =
        !font.empty() && (l.TextField.isDataDriven() || !textFormat.empty() ||
                          (l.TextField.isConstant() && !l.TextField.asConstant().empty()));
    const bool hasIcon = l.IconImage.isDataDriven() || (l.IconImage.isConstant() && !l.IconImage.asConstant().empty());
    // The layout stays usable here: with `features` empty, prepare() and place() have nothing to
    // loop over.
    if ((!hasText && !hasIcon) || !sourceLayer) return;

    // One formatter for the whole construction, parsed once.
    std::optional<TextFormatter> formatter;
    if (!textFormat.empty()) formatter.emplace(textFormat);
    const bool line = bucketLayout.placement == SymbolPlacementType::Line;
    // Must agree with the conditions under which prepare() shapes vertical text. If prepare()
    // became the looser of the two, it would shape punctuation whose glyphs were not requested
    // here.
    const bool verticalPunctuation = !atZoom(l.DisableIntlVertChar, zoom, false) &&
                                     bucketLayout.textRotationAlignment == AlignmentType::Map && line;
    const style::Filter& filter = group.front().impl->filter;
    const std::size_t count = sourceLayer->featureCount();
    // The font's needs, found once, and the glyphs already in them: labels
    // repeat their characters, and each is put in the set once.
    GlyphIDs* fontGlyphs = nullptr;
    std::vector<bool> needed;
    // Usable only after `fontGlyphs` and `needed` are set up at the first feature with text.
    // `needed` has one flag for each of the 65536 values of a char16_t, so the index is always in
    // range.
    auto need = [&](char16_t c) {
        if (needed[c]) return;
        needed[c] = true;
        fontGlyphs->insert(c);
    };
    for (std::size_t i = 0; i < count; ++i) {
        // The guard is per feature: one that throws is logged and left out, and the loop goes on.
        // Glyphs and images it had already requested stay requested.
        try {
            auto raw = sourceLayer->getFeature(i);
            if (!raw || !evaluate(filter, *raw)) continue;
            SymbolFeature feature(std::move(raw));
            // The position in the source layer, kept for logs and for the subfeature. It differs
            // from the position in `features` as soon as the filter drops something: if feature 0
            // is dropped, feature 1 is stored at position 0.
            feature.index = i;
            if (hasText) {
                std::string text;
                // A text format takes precedence over the text field, which is then not read.
                if (formatter) {
                    text = formatter->formatFeature(feature);
                } else {
                    text = forFeature(l.TextField, feature, zoom, std::string());
                    // Tokens are replaced only in a constant field. The result of a function is
                    // final, so braces in it are shown as they are.
                    if (l.TextField.isConstant()) text = replaceTokens(text, feature, true);
                }
                // The case is changed before the glyphs are collected; otherwise the glyphs
                // requested would be those of the original letters.
                switch (forFeature(l.TextTransform, feature, zoom, style::TextTransformType::None)) {
                case style::TextTransformType::Uppercase: text = util::utf8ToUpper(text); break;
                case style::TextTransformType::Lowercase: text = util::utf8ToLower(text); break;
                default: break;
                }
                std::u16string units = util::utf8ToComposedUtf16(text);
                if (!fontGlyphs) {
                    // The font's entry is created only when a feature with text turns up, so a
                    // layout whose features are all filtered out requests no font.
                    fontGlyphs = &glyphDependencies[font];
                    needed.assign(0x10000, false);
                    // The entry may already hold glyphs, so the flags start from what is there.
                    for (GlyphID id : *fontGlyphs) needed[id] = true;
                }
                for (char16_t c : units) need(c);
                // The vertical forms are requested on top of the usual ones, because prepare()
                // shapes such a label both ways. A character without a vertical form gives 0 and
                // is passed over.
                if (verticalPunctuation && util::charclass::hasUprightInVertical(units)) {
                    for (char16_t c : units) {
                        if (char16_t v = util::charclass::verticalPunctuationFor(c)) need(v);
                    }
                }
                feature.text = std::move(units);
            }
            if (hasIcon) {
                std::string icon = forFeature(l.IconImage, feature, zoom, std::string());
                // A constant "stop-{kind}" with kind = "bus" requests the image "stop-bus".
                // prepare() looks the image up under this final name.
                if (l.IconImage.isConstant()) icon = replaceTokens(icon, feature, true);
                imageDependencies.insert(icon);
                feature.icon = std::move(icon);
            }
            // With hasText set, the text is present even when empty, so the feature is kept;
            // prepare() adds no instance for it if shaping gives no text and there is no icon.
            if (feature.text || feature.icon) features.push_back(std::move(feature));
        } catch (const std::exception& e) {
            Log::record(EventSeverity::Warning, Event::ParseTile,
                        "symbol feature " + std::to_string(i) + " of " + bucketName + " skipped: " + e.what());
        }
    }
    // Done here because instances made later refer to features by their position in this vector.
    if (line) mergeLineFeatures(features);
}

SymbolLayout::~SymbolLayout() = default;

std::unique_ptr<SymbolLayout> makeSymbolLayout(const SymbolLayoutParameters& parameters,
                                               std::vector<SymbolLayerMember> group,
                                               std::unique_ptr<GeometryTileLayer> sourceLayer,
                                               ImageDependencies& imageDependencies,
                                               GlyphDependencies& glyphDependencies) {
    return std::make_unique<SymbolLayout>(parameters, std::move(group), std::move(sourceLayer), imageDependencies,
                                          glyphDependencies);
}

const style::SymbolLayoutProperties& SymbolLayout::layoutProperties() const { return group.front().impl->layout; }

bool SymbolLayout::clearsCollisionCache() const {
    return atZoom(layoutProperties().ClearCollisionCache, zoom, false);
}

// Needs the glyphs and images requested by the constructor. One that is absent is not an error at
// this point: a font without an entry gives an empty glyph set, and an icon without an image is
// left out while the text can still be shown.
void SymbolLayout::prepare(const GlyphMap& glyphMap, const GlyphPositions& glyphPositions, const ImageMap& images,
                           const ImagePositions& imagePositions) {
    const style::SymbolLayoutProperties& l = layoutProperties();
    const bool textAlongLine = bucketLayout.textRotationAlignment == AlignmentType::Map &&
                               bucketLayout.placement == SymbolPlacementType::Line;
    const std::string iconAngle = atZoom(l.IconAngle, zoom, std::string());
    // For a layer whose name starts with this prefix the angle is in hundredths of a degree:
    // "4500" becomes 45. rfind() from position 0 compares only the start of the name.
    const float angleFactor = !iconAngle.empty() && bucketName.rfind("wind_style_layer", 0) == 0 ? 100.0f : 1.0f;
    const std::string offsetXPerc = atZoom(l.IconOffsetXPerc, zoom, std::string());
    const std::string offsetYPerc = atZoom(l.IconOffsetYPerc, zoom, std::string());
    // Both texts must be set; with only one, neither is read and the icon is shaped without
    // percentages.
    const bool percentages = !offsetXPerc.empty() && !offsetYPerc.empty();
    const bool vertical = !atZoom(l.DisableIntlVertChar, zoom, false);
    const FontStack font = atZoom(l.TextFont, zoom, FontStack{});
    // Static, so that the references below can bind to an empty map that outlives the call.
    static const Glyphs noGlyphs;
    static const GlyphPositionMap noPositions;
    auto glyphsIt = glyphMap.find(font);
    const Glyphs& glyphs = glyphsIt == glyphMap.end() ? noGlyphs : glyphsIt->second;
    auto positionsIt = glyphPositions.find(font);
    const GlyphPositionMap& positions = positionsIt == glyphPositions.end() ? noPositions : positionsIt->second;
    // Lengths in ems are turned into shaping units at 24 to the em: the default line height of 1.2
    // becomes 28.8, and a maximum width of 10 becomes 240.
    const float lineHeight = atZoom(l.TextLineHeight, zoom, 1.2f) * 24;
    const bool line = bucketLayout.placement == SymbolPlacementType::Line;
    // Labels of one layout often repeat a text (a bearing, a distance, a
    // name): each text and set of options is shaped once.
    ShapingCache shapings;
    shapings.bind(font, glyphs);

    for (std::size_t index = 0; index < features.size(); ++index) {
        SymbolFeature& feature = features[index];
        if (feature.geometry.empty()) continue;
        try {
            ShapedText horizontal, verticalShaping;
            if (feature.text) {
                auto shape = [&](const std::u16string& text, WritingMode mode) {
                    // Line labels pass 0, so their maximum width setting has no effect.
                    const float maxWidth = line ? 0.0f : forFeature(l.TextMaxWidth, feature, zoom, 10.0f) * 24;
                    float spacing = forFeature(l.TextLetterSpacing, feature, zoom, 0.0f) * 24;
                    // One text gets one spacing: if it does not permit letter spacing, the spacing
                    // is dropped for the whole label.
                    if (spacing != 0.0f && !util::charclass::permitsLetterSpacing(text)) spacing = 0.0f;
                    const auto offset = forFeature(l.TextOffset, feature, zoom, style::Float2{{0, 0}});
                    return shapings.shape(text, maxWidth, lineHeight,
                                          forFeature(l.TextAnchor, feature, zoom, style::SymbolAnchorType::Center),
                                          forFeature(l.TextJustify, feature, zoom, style::TextJustifyType::Center),
                                          spacing, {{offset[0] * 24, offset[1] * 24}}, 24, mode, bidi);
                };
                // Always made, even for labels that get a vertical shaping too, since place()
                // chooses between the two only after the collision test.
                horizontal = shape(*feature.text, WritingMode::Horizontal);
                if (vertical && textAlongLine && util::charclass::hasUprightInVertical(*feature.text)) {
                    verticalShaping =
                        shape(util::charclass::toVerticalPunctuation(*feature.text), WritingMode::Vertical);
                }
            }
            std::optional<ShapedIcon> shapedIcon;
            if (feature.icon) {
                auto image = images.find(*feature.icon);
                if (image != images.end()) {
                    float rotation;
                    if (!iconAngle.empty()) {
                        const std::string value = replaceTokens(iconAngle, feature, false);
                        // An angle text that comes out empty, as for a missing or null property,
                        // falls back to the icon's rotation. Text that is not empty but has no
                        // number does not fall back and gives 0 degrees.
                        rotation = value.empty() ? forFeature(l.IconRotate, feature, zoom, 0.0f)
                                                 : readLeadingNumber(value) / angleFactor;
                    } else {
                        rotation = forFeature(l.IconRotate, feature, zoom, 0.0f);
                    }
                    float px = 0, py = 0;
                    if (percentages) {
                        px = readLeadingNumber(replaceTokens(offsetXPerc, feature, false));
                        py = readLeadingNumber(replaceTokens(offsetYPerc, feature, false));
                    }
                    const auto anchor = forFeature(l.IconAnchor, feature, zoom, style::SymbolAnchorType::Center);
                    const auto offset = forFeature(l.IconOffset, feature, zoom, style::Float2{{0, 0}});
                    // at() throws if the image has no position, and the catch below then skips the
                    // whole feature, its text included. The rotation is passed in radians, so 90
                    // degrees becomes about 1.571.
                    shapedIcon = shapeIconBox(imagePositions.at(*feature.icon), offset, anchor,
                                              float(double(rotation) * M_PI / 180.0), percentages, px, py);
                    const style::Image::Impl& impl = *image->second;
                    // This flag and iconsNeedLinear are only ever switched on: a single icon
                    // decides for the whole bucket, which place() builds with them.
                    if (impl.sdf) sdfIcons = true;
                    if (impl.pixelRatio != pixelRatio) {
                        iconsNeedLinear = true;
                    } else if (!l.IconRotate.isUndefined() &&
                               !(l.IconRotate.isConstant() && l.IconRotate.asConstant() == 0)) {
                        iconsNeedLinear = true;
                    }
                }
            }
            if (horizontal.hasText() || shapedIcon) {
                addFeature(index, feature, horizontal, verticalShaping, shapedIcon, positions);
            }
        } catch (const std::exception& e) {
            Log::record(EventSeverity::Warning, Event::ParseTile,
                        "symbol feature " + std::to_string(feature.index) + " of " + bucketName +
                            " skipped: " + e.what());
        }
        // Outside the try block, so the geometry is released for a failed feature as well. place()
        // does not need it, because each instance has its own line.
        feature.geometry.clear();
    }
    // The filter has to last through the loop, to keep equal texts of different features apart.
    // After that its stored anchors serve no purpose.
    repeatFilter = LabelRepeatFilter();
}

// `index` is the position in `features`, not feature.index. It ends up as the instance's
// featureIndex, with which place() finds the feature again.
void SymbolLayout::addFeature(std::size_t index, const SymbolFeature& feature, const ShapedText& horizontal,
                              const ShapedText& vertical, const std::optional<ShapedIcon>& shapedIcon,
                              const GlyphPositionMap& positions) {
    const style::SymbolLayoutProperties& l = layoutProperties();
    SymbolFeatureLayout fl;
    fl.placement = bucketLayout.placement;
    fl.textSize = sizeFor(l.TextSize, feature, zoom, zoom + 1, 16.0f);
    fl.iconSize = sizeFor(l.IconSize, feature, zoom, zoom + 1, 1.0f);
    fl.maxTextSize = sizeFor(l.TextSize, feature, zoom, 18, 16.0f);
    fl.symbolSpacing = atZoom(l.SymbolSpacing, zoom, 250.0f);
    fl.symbolSpacingOpt = atZoom(l.SymbolSpacingOpt, zoom, false);
    fl.symbolAvoidEdges = atZoom(l.SymbolAvoidEdges, zoom, false);
    fl.textPadding = atZoom(l.TextPadding, zoom, 2.0f);
    fl.iconPadding = atZoom(l.IconPadding, zoom, 2.0f);
    fl.textMaxAngle = atZoom(l.TextMaxAngle, zoom, 45.0f);
    fl.textRotationAlignment = bucketLayout.textRotationAlignment;
    fl.iconRotationAlignment = bucketLayout.iconRotationAlignment;
    fl.textOffset = forFeature(l.TextOffset, feature, zoom, style::Float2{{0, 0}});
    fl.iconOffset = forFeature(l.IconOffset, feature, zoom, style::Float2{{0, 0}});
    // The accessibility factors go in here because the sizes in `fl` come from the layout
    // unscaled. Using the members textSize and iconSize instead would count the factor twice.
    const SymbolFeatureParams params = symbolFeatureParams(fl, shapedIcon, tilePixelRatio,
                                                           accessibilityTextSizeScale(), accessibilityIconSizeScale());
    SymbolQuadLayout quadLayout;
    quadLayout.textRotate = forFeature(l.TextRotate, feature, zoom, 0.0f);
    quadLayout.textOffset = fl.textOffset;
    quadLayout.textRotationAlignment = bucketLayout.textRotationAlignment;
    quadLayout.iconTextFit = atZoom(l.IconTextFit, zoom, style::IconTextFitType::None);
    quadLayout.iconTextFitPadding = atZoom(l.IconTextFitPadding, zoom, style::Float4{{0, 0, 0, 0}});

    IndexedSubfeature subfeature;
    subfeature.index = feature.index;
    subfeature.sourceLayerName = sourceLayerName;
    subfeature.bucketName = bucketName;
    // The result is not needed: a feature that fails has been logged and has added nothing.
    addFeatureInstances(symbolInstances, repeatFilter, feature.getType(), feature.geometry, feature.text, horizontal,
                        vertical, shapedIcon, quadLayout, params, positions, subfeature, index, overscaling,
                        stillMode);
}

// Builds a new bucket on each call and moves nothing out of the layout, so the prepared instances
// remain for a later placement.
std::unique_ptr<SymbolBucket> SymbolLayout::place(CollisionTile& collisionTile) {
    const style::SymbolLayoutProperties& l = layoutProperties();
    auto bucket = std::make_unique<SymbolBucket>(bucketLayout, layerPaintProperties, textSize, iconSize, zoom,
                                                 sdfIcons, iconsNeedLinear);
    SymbolPlacementFlags flags;
    flags.textAllowOverlap = atZoom(l.TextAllowOverlap, zoom, false);
    flags.iconAllowOverlap = atZoom(l.IconAllowOverlap, zoom, false);
    flags.textIgnorePlacement = atZoom(l.TextIgnorePlacement, zoom, false);
    flags.iconIgnorePlacement = atZoom(l.IconIgnorePlacement, zoom, false);
    flags.textOptional = atZoom(l.TextOptional, zoom, false);
    flags.iconOptional = atZoom(l.IconOptional, zoom, false);
    flags.symbolAvoidEdges = atZoom(l.SymbolAvoidEdges, zoom, false);
    const auto textPlacement = bucketLayout.textRotationAlignment == AlignmentType::Map &&
                                       bucketLayout.placement == SymbolPlacementType::Line
                                   ? SymbolPlacementType::Line
                                   : SymbolPlacementType::Point;
    const bool keepUpright = bucketLayout.textKeepUpright;

    // Decisions are matched to instances by position, so this must cover the whole vector before
    // the loop, and neither vector may change while it runs.
    const std::vector<SymbolPlacementDecision> decisions =
        placeSymbolInstances(symbolInstances, collisionTile, flags, zoom);
    for (std::size_t k = 0; k < symbolInstances.size(); ++k) {
        const SymbolInstance& s = symbolInstances[k];
        const SymbolPlacementDecision& d = decisions[k];
        const SymbolFeature& feature = features.at(s.featureIndex);
        const std::array<float, 2> anchor{{s.anchor.x, s.anchor.y}};
        // Clamped because a plain cast would wrap: a segment of -1 would become 65535, but is
        // stored as 0.
        const uint16_t segment = uint16_t(std::max(0, std::min(65535, s.anchor.segment)));
        // The label of the text or the icon, drawn in the size range of
        // `sizes` for this feature.
        const auto placedLabel = [&](const SymbolSizeBinder& sizes, const std::array<float, 2>& lineOffset,
                                     float placementZoom) {
            const std::pair<float, float> size = sizes.vertexSizeRange(feature);
            PlacedLabel label;
            label.anchorPoint = anchor;
            label.segment = segment;
            label.lowerSize = size.first;
            label.upperSize = size.second;
            label.lineOffset = lineOffset;
            label.placementZoom = placementZoom;
            label.line = s.line;
            return label;
        };
        if (s.hasText && d.textShown) {
            PlacedLabel label = placedLabel(*bucket->textSizeBinder, s.textOffset, d.textPlacementZoom);
            label.useVerticalMode = d.useVerticalMode;
            // Bit 1 stands for horizontal glyphs and bit 2 for vertical ones, so 3 means that the
            // label has both.
            const bool bothModes = (s.writingModes & 3) == 3;
            for (const SymbolQuad& quad : s.glyphQuads) {
                // A label shaped both ways draws the shaping of its mode
                // only, kept upright or not, so that it never shows twice.
                const bool verticalQuad = quad.writingMode == WritingMode::Vertical;
                // A label with one shaping that is not a line label kept upright skips this test
                // and adds all its quads. With both shapings and useVerticalMode set, the
                // horizontal quads are passed over.
                if ((textPlacement == SymbolPlacementType::Line && keepUpright) || bothModes) {
                    if (verticalQuad != label.useVerticalMode) continue;
                }
                bucket->text.addQuad(quad, anchor, label.lowerSize, label.upperSize, label.placementZoom, label);
            }
            // The label is moved away only after its last quad, since addQuad() reads it.
            bucket->text.placedLabels.push_back(std::move(label));
        }
        // The quad is checked as well as hasIcon, because an instance outside the tile can have an
        // icon but no quad.
        if (s.hasIcon && d.iconShown && s.iconQuad) {
            PlacedLabel label = placedLabel(*bucket->iconSizeBinder, s.iconOffset, d.iconPlacementZoom);
            bucket->icon.addQuad(*s.iconQuad, anchor, label.lowerSize, label.upperSize, label.placementZoom, label);
            bucket->icon.placedLabels.push_back(std::move(label));
        }
        // Runs for every instance, even one with neither text nor icon shown, and after its quads
        // have been added.
        bucket->appendFeatureValues(FeatureValues(feature));
    }
    if (collisionTile.config.debug && !symbolInstances.empty()) addToDebugBuffers(*bucket, collisionTile);
    return bucket;
}

// Adds each collision box as four corners given relative to its anchor: y is stretched first, then
// the corner is turned by the reverse rotation matrix. With no rotation and a stretch of 2, the
// corner (-10, -5) is stored as (-10, -10).
void SymbolLayout::addToDebugBuffers(SymbolBucket& bucket, const CollisionTile& collisionTile) const {
    const float s = collisionTile.yStretch;
    const auto& m = collisionTile.reverseRotationMatrix;
    // The limit of 25.5 makes the value times 10 at most 255, which fits a uint8_t. NaN is handled
    // first because converting it to an integer is undefined.
    auto clampZoom = [](float z) { return std::isnan(z) ? 0.0f : std::max(0.0f, std::min(25.5f, z)); };
    auto shortOf = [](double v) {
        if (std::isnan(v)) return int16_t(0);
        return int16_t(std::max(-32768.0, std::min(32767.0, v)));
    };
    for (const SymbolInstance& instance : symbolInstances) {
        for (const CollisionBoxSet* set : {&instance.textCollisionFeature, &instance.iconCollisionFeature}) {
            for (const CollisionBox& box : set->boxes) {
                const std::array<std::array<float, 2>, 4> corners{
                    {{{box.x1, box.y1 * s}}, {{box.x2, box.y1 * s}}, {{box.x2, box.y2 * s}}, {{box.x1, box.y2 * s}}}};
                // A scale becomes a zoom through its base-2 logarithm, kept in tenths: at zoom 14
                // a scale of 2 gives 15 and is stored as 150. A scale of 0 gives minus infinity,
                // which the clamp turns into 0.
                const uint8_t maxZoom = uint8_t(clampZoom(zoom + std::log2(box.maxScale)) * 10);
                const uint8_t placementZoom = uint8_t(clampZoom(zoom + std::log2(box.placementScale)) * 10);
                std::array<CollisionBoxVertex, 4> vertices{};
                for (std::size_t c = 0; c < 4; ++c) {
                    const float x = corners[c][0], y = corners[c][1];
                    const float tx = m[0] * x + m[1] * y, ty = m[2] * x + m[3] * y;
                    vertices[c] = {shortOf(box.anchor.x),
                                   shortOf(box.anchor.y),
                                   shortOf(instance.anchor.x),
                                   shortOf(instance.anchor.y),
                                   shortOf(std::round(tx)),
                                   shortOf(std::round(ty)),
                                   maxZoom,
                                   placementZoom};
                }
                bucket.collisionBoxes.addBox(vertices);
            }
        }
    }
}

} // namespace navgl
