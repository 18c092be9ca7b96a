#pragma once

// The renderer's glyph store. Tiles ask it for the glyphs their labels need;
// it fetches every missing range of 256 glyphs per font stack through the file
// source, keeps the decoded glyphs for its whole life and answers each tile
// once every range it waits for has arrived.
//
// A range that fails for good (not found, undecodable, or still failing after
// `maxRangeFailures` answers of the file source's retries) no longer holds
// anybody up: the tiles waiting on it are answered with what exists, its
// glyphs as empty entries. The request stays alive, so a later good answer
// still stores its glyphs.
//
// GUI thread only; nothing is locked.

#include "engine/base/export.hpp"
#include "engine/symbols/glyph.hpp"

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace navgl {

class AsyncRequest;
class FileSource;
class Response;

class GlyphManagerObserver {
public:
    virtual ~GlyphManagerObserver() = default;
    virtual void onGlyphsLoaded(const FontStack&, const GlyphRange&) {}
    virtual void onGlyphsError(const FontStack&, const GlyphRange&, std::exception_ptr) {}
};

class QOV_EXPORT GlyphManager {
public:
    static constexpr int maxRangeFailures = 3;

    explicit GlyphManager(FileSource&);
    ~GlyphManager();

    GlyphManager(const GlyphManager&) = delete;
    GlyphManager& operator=(const GlyphManager&) = delete;

    // The URL template with "{fontstack}" and "{range}". Without one, text
    // is answered at once with no glyphs (nothing is requested). Ranges that
    // failed are asked for again once the URL changes.
    void setURL(const std::string& url);
    // Null installs an observer that does nothing.
    void setObserver(GlyphManagerObserver*);

    void getGlyphs(GlyphRequestor&, GlyphDependencies);
    // Drops the requestor's pending answers; the ranges stay requested.
    void removeRequestor(GlyphRequestor&);

private:
    using Holder = std::shared_ptr<GlyphDependencies>;

    struct GlyphRequest {
        bool parsed = false;
        bool failed = false; // failed for good; answered as empty until a good answer comes
        int failures = 0;
        std::unique_ptr<AsyncRequest> request;
        std::unordered_map<GlyphRequestor*, Holder> requestors;
    };

    struct Entry {
        std::map<GlyphRange, GlyphRequest> ranges;
        std::map<GlyphID, std::shared_ptr<const Glyph>> glyphs;
    };

    GlyphRequest& requestRange(Entry&, const FontStack&, const GlyphRange&);
    void processResponse(const Response&, const FontStack&, const GlyphRange&);
    void rangeFailed(GlyphRequest&, const FontStack&, const GlyphRange&, std::exception_ptr, bool permanent);
    void answerWaiting(GlyphRequest&);
    void notify(GlyphRequestor&, const GlyphDependencies&);

    FileSource& fileSource;
    std::string glyphURL;
    std::map<FontStack, Entry> entries;
    GlyphManagerObserver nullObserver;
    GlyphManagerObserver* observer = &nullObserver;
};

} // namespace navgl
