/*
 * Turns glyph requests into range requests and answers each requestor when its last open range
 * settles. getGlyphs puts one shared copy of the dependencies into every range still pending, and
 * the reference count of that copy is the number of ranges left to wait for. processResponse
 * stores glyphs or records a failure, and both paths end in answerWaiting, which hands complete
 * requests to notify.
 */
#include "engine/symbols/glyph_manager.hpp"

#include "engine/storage/file_source.hpp"
#include "engine/symbols/glyph_pbf.hpp"

#include <set>
#include <stdexcept>

namespace navgl {

GlyphManager::GlyphManager(FileSource& fileSource_) : fileSource(fileSource_) {}

// Defined here because the header only forward-declares AsyncRequest, whose unique_ptr needs the
// complete type.
GlyphManager::~GlyphManager() = default;

void GlyphManager::setObserver(GlyphManagerObserver* observer_) {
    // The pointer is never null, so the calls on it need no check.
    observer = observer_ ? observer_ : &nullObserver;
}

// Parsed and still pending ranges keep their existing request; the new address serves ranges
// requested from now on.
void GlyphManager::setURL(const std::string& url) {
    if (url == glyphURL) return;
    glyphURL = url;
    // What failed under the old address may load under the new one; no one
    // waits on a failed range.
    for (auto& entry : entries) {
        for (auto it = entry.second.ranges.begin(); it != entry.second.ranges.end();) {
            if (it->second.failed && !it->second.parsed)
                it = entry.second.ranges.erase(it);
            else
                ++it;
        }
    }
}

void GlyphManager::getGlyphs(GlyphRequestor& requestor, GlyphDependencies dependencies) {
    auto holder = std::make_shared<GlyphDependencies>(std::move(dependencies));
    if (glyphURL.empty()) {
        // No address to load glyphs from: the text has none, its icons
        // must not wait for them.
        notify(requestor, *holder);
        return;
    }

    for (const auto& dependency : *holder) {
        const FontStack& fontStack = dependency.first;
        Entry& entry = entries[fontStack];

        std::set<GlyphRange> ranges;
        // Ids of the same block collapse into one range: 65 and 66 both give 0 to 255, while 321
        // gives 256 to 511.
        for (GlyphID id : dependency.second) ranges.insert(getGlyphRange(id));

        for (const GlyphRange& range : ranges) {
            auto it = entry.ranges.find(range);
            // A settled range adds no wait. If it failed, notify reports its missing glyphs as
            // empty.
            if (it != entry.ranges.end() && (it->second.parsed || it->second.failed)) continue;
            GlyphRequest& request = requestRange(entry, fontStack, range);
            // There is one holder per requestor and range, so asking again while the range is
            // pending replaces the earlier holder here.
            request.requestors[&requestor] = holder;
        }
    }

    // A count of 1 means no range took a copy, so everything is settled and the answer goes out at
    // once.
    if (holder.use_count() == 1) notify(requestor, *holder);
}

GlyphManager::GlyphRequest& GlyphManager::requestRange(Entry& entry, const FontStack& fontStack,
                                                       const GlyphRange& range) {
    GlyphRequest& request = entry.ranges[range];
    // Later callers join the running request instead of starting another.
    if (!request.request) {
        request.request = fileSource.request(
            Resource::glyphs(glyphURL, fontStack, range),
            [this, fontStack, range](Response response) { processResponse(response, fontStack, range); });
    }
    return request;
}

void GlyphManager::processResponse(const Response& response, const FontStack& fontStack,
                                   const GlyphRange& range) {
    Entry& entry = entries[fontStack];
    GlyphRequest& request = entry.ranges[range];

    if (response.error) {
        const bool permanent = response.error->reason == Response::Error::Reason::NotFound ||
                               response.error->reason == Response::Error::Reason::NotFoundInFileOnlyMode;
        rangeFailed(request, fontStack, range,
                    std::make_exception_ptr(std::runtime_error(response.error->message)), permanent);
        return;
    }
    // Nothing new arrived: stored glyphs, flags and waiting requestors stay as they are.
    if (response.notModified) return;

    std::vector<Glyph> glyphs;
    // An answer without content still marks the range parsed, so its glyphs are answered as empty.
    if (!response.noContent) {
        try {
            glyphs = parseGlyphPBF(range, response.data ? *response.data : std::string());
        } catch (...) {
            // The same bytes would decode the same way: no point in waiting.
            rangeFailed(request, fontStack, range, std::current_exception(), true);
            return;
        }
    }

    for (Glyph& glyph : glyphs) {
        const GlyphID id = glyph.id;
        // Replaces the pointer, not the glyph, so whoever still holds the old one keeps valid
        // data.
        entry.glyphs[id] = std::make_shared<const Glyph>(std::move(glyph));
    }

    // Must be set before answering, or a requestor that asks again from its callback would wait on
    // this range once more.
    request.parsed = true;
    request.failures = 0;
    answerWaiting(request);
    observer->onGlyphsLoaded(fontStack, range);
}

void GlyphManager::rangeFailed(GlyphRequest& request, const FontStack& fontStack, const GlyphRange& range,
                               std::exception_ptr error, bool permanent) {
    ++request.failures;
    // Temporary errors count up, and the third gives the range up. Once a range has been parsed,
    // later errors no longer mark it failed and its glyphs stay in use.
    if (!request.parsed && (permanent || request.failures >= maxRangeFailures)) {
        request.failed = true;
        answerWaiting(request);
    }
    observer->onGlyphsError(fontStack, range, error);
}

// A requestor waiting on two ranges has a count of 2. The first range sees 2, stays silent and
// releases its share; the second sees 1 and sends the answer.
void GlyphManager::answerWaiting(GlyphRequest& request) {
    // Take the list first: an answer may lead the requestor to ask again.
    auto requestors = std::move(request.requestors);
    request.requestors.clear();
    for (auto& waiting : requestors) {
        // Held by this range alone: nothing else is outstanding.
        if (waiting.second.use_count() == 1) notify(*waiting.first, *waiting.second);
        waiting.second.reset();
    }
}

// Every requested id gets an entry, with nullopt for a glyph that is not stored, so the requestor
// can tell "missing" from "not asked for".
void GlyphManager::notify(GlyphRequestor& requestor, const GlyphDependencies& dependencies) {
    GlyphMap response;
    for (const auto& dependency : dependencies) {
        const Entry& entry = entries[dependency.first];
        Glyphs& glyphs = response[dependency.first];
        for (GlyphID id : dependency.second) {
            const auto it = entry.glyphs.find(id);
            if (it != entry.glyphs.end()) {
                glyphs.emplace(id, it->second);
            } else {
                glyphs.emplace(id, std::nullopt);
            }
        }
    }
    requestor.onGlyphsAvailable(std::move(response));
}

// Ranges hold plain pointers to requestors, so a requestor that is still waiting must be removed
// before it is destroyed.
void GlyphManager::removeRequestor(GlyphRequestor& requestor) {
    for (auto& entry : entries) {
        for (auto& range : entry.second.ranges) range.second.requestors.erase(&requestor);
    }
}

} // namespace navgl
