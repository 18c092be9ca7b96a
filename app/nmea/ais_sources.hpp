#pragma once

// The AIS assemblers of one connection, one for each place its multi-part
// messages come from, so that two receivers numbering their messages each
// on its own (and often with the same sequential id on the same radio
// channel) never join one's parts with the other's.
//
// A place is
//   - the sender of a datagram ("address:port"; empty for a byte stream);
//   - within it, the source a sentence's NMEA 4.x tag block names (s:): a
//     multiplexer that merges several receivers onto one TCP stream or one
//     UDP sender tells them apart only so;
//   - within that, the sentence group a tag block names (g:N-T-ID): its
//     parts join only with each other, and its assembler goes once nothing
//     of the group is left to wait for.
// A sentence without a tag block goes to its sender's own assembler, as it
// would with no tag block anywhere, unless that one does not wait for it and
// exactly one of the sender's tagged places does: some feeds put the tag
// block (or its s: or g:) on the first sentence of a message only, and send
// the later parts bare. A later part tagged with s: alone is offered the
// same way to the groups of its source. Where two places wait for the same
// bare part it cannot be told whose it is: it goes to the sender's own
// assembler, which refuses it (or passes it over), rather than give a ship
// another's text.
//
// At most kMaxAssemblers places are held besides the byte stream's own
// assembler: the longest silent goes, and with it its unfinished message. A
// place heard for the first time starts as a joined stream does (see
// VdmAssembler::restart): a later part of a message begun before it was
// heard is passed over. Completed messages of every place wait in one queue,
// in the order they were completed.

#include "app/nmea/ais.hpp"
#include "app/nmea/nmea0183.hpp"
#include "engine/base/export.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ais {

class QOV_EXPORT SourceAssemblers {
public:
    static constexpr size_t kMaxAssemblers = 32;

    // Offers one sentence (its tag blocks taken off; `tags` what they said)
    // from `sender` to the assembler of its place.
    AddResult addLine(const std::string& sender, const nmea0183::TagBlockFields& tags, std::string_view sentence);
    // Why the last line was refused or passed over (empty otherwise).
    const std::string& lastError() const { return lastError_; }

    // A new connection: the byte stream's assembler starts again (see
    // VdmAssembler::restart) and every other place is dropped. Completed
    // messages stay.
    void restart();

    // Oldest completed message, or null when there is none.
    AisMsgPtr popMessage();
    size_t messageCount() const { return complete_.size(); }
    // Places held besides the byte stream's own.
    size_t assemblerCount() const { return places_.size(); }

private:
    struct Place {
        std::string sender, source, group;
        uint64_t lastUse = 0;
        VdmAssembler stream;
    };
    Place* find(const std::string& sender, const std::string& source, const std::string& group);
    Place& placeOf(const std::string& sender, const std::string& source, const std::string& group);
    // The one tagged place of `sender` that waits for `sentence` next, of
    // `source` (or of none named) when it is given; null for none or more
    // than one.
    Place* onlyOneWaitingFor(const std::string& sender, const std::string* source, std::string_view sentence);
    bool hasTaggedPlace(const std::string& sender) const;
    void use(Place& place) { place.lastUse = ++uses_; }

    VdmAssembler byteStream_;
    std::vector<std::unique_ptr<Place>> places_;
    uint64_t uses_ = 0;
    std::deque<AisMsgPtr> complete_;
    std::string lastError_;
};

} // namespace ais
