#include "app/nmea/ais_sources.hpp"

#include <algorithm>

namespace ais {

SourceAssemblers::Place* SourceAssemblers::find(const std::string& sender, const std::string& source,
                                                const std::string& group) {
    for (const auto& p : places_)
        if (p->sender == sender && p->source == source && p->group == group) return p.get();
    return nullptr;
}

SourceAssemblers::Place& SourceAssemblers::placeOf(const std::string& sender, const std::string& source,
                                                   const std::string& group) {
    if (Place* p = find(sender, source, group)) return *p;
    if (places_.size() >= kMaxAssemblers) {
        auto stalest = std::min_element(places_.begin(), places_.end(),
                                        [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; });
        places_.erase(stalest);
    }
    auto added = std::make_unique<Place>();
    added->sender = sender;
    added->source = source;
    added->group = group;
    added->stream.restart();
    places_.push_back(std::move(added));
    return *places_.back();
}

bool SourceAssemblers::hasTaggedPlace(const std::string& sender) const {
    for (const auto& p : places_)
        if (p->sender == sender && !(p->source.empty() && p->group.empty())) return true;
    return false;
}

SourceAssemblers::Place* SourceAssemblers::onlyOneWaitingFor(const std::string& sender, const std::string* source,
                                                             std::string_view sentence) {
    Place* found = nullptr;
    for (const auto& p : places_) {
        if (p->sender != sender || (p->source.empty() && p->group.empty())) continue;
        if (source && !p->source.empty() && p->source != *source) continue;
        if (!p->stream.continues(sentence)) continue;
        if (found) return nullptr;
        found = p.get();
    }
    return found;
}

AddResult SourceAssemblers::addLine(const std::string& sender, const nmea0183::TagBlockFields& tags,
                                    std::string_view sentence) {
    lastError_.clear();
    // Other sentences are not given a place.
    if (!isVdmSentence(sentence)) return AddResult::NotAis;
    Place* place = nullptr;
    VdmAssembler* stream = nullptr;
    if (tags.grouped()) {
        // The group's place; a part that names no source (the source is
        // often on the first part only) joins the group of that id.
        for (const auto& p : places_)
            if (p->sender == sender && p->group == tags.groupId &&
                (tags.source.empty() || p->source.empty() || p->source == tags.source) &&
                (!place || p->lastUse > place->lastUse))
                place = p.get();
        if (!place) place = &placeOf(sender, tags.source, tags.groupId);
    } else if (!tags.source.empty()) {
        // The source's place, unless it does not wait for this part and one
        // group of the source (begun with the source named) does.
        place = find(sender, tags.source, std::string());
        if (!place || !place->stream.continues(sentence)) {
            if (Place* waiting = onlyOneWaitingFor(sender, &tags.source, sentence)) place = waiting;
            else if (!place) place = &placeOf(sender, tags.source, std::string());
        }
    } else {
        // A bare sentence: its sender's own assembler, unless that one does
        // not wait for it and one tagged place does.
        Place* ownPlace = sender.empty() ? nullptr : find(sender, std::string(), std::string());
        VdmAssembler* own = sender.empty() ? &byteStream_ : (ownPlace ? &ownPlace->stream : nullptr);
        // (A feed with no tag blocks has no tagged place to look through.)
        if (hasTaggedPlace(sender) && (!own || !own->continues(sentence)))
            place = onlyOneWaitingFor(sender, nullptr, sentence);
        if (!place) {
            if (sender.empty()) stream = &byteStream_;
            else place = ownPlace ? ownPlace : &placeOf(sender, std::string(), std::string());
        }
    }
    if (place) {
        use(*place);
        stream = &place->stream;
    }
    const AddResult result = stream->addLine(sentence);
    lastError_ = stream->lastError();
    while (AisMsgPtr m = stream->popMessage()) complete_.push_back(std::move(m));
    // A group's place goes once it has nothing left to wait for: its message
    // is complete, refused or was begun before it was heard.
    if (place && !place->group.empty() && !place->stream.holdsPart())
        places_.erase(std::find_if(places_.begin(), places_.end(), [&](const auto& p) { return p.get() == place; }));
    return result;
}

void SourceAssemblers::restart() {
    byteStream_.restart();
    places_.clear();
    lastError_.clear();
}

AisMsgPtr SourceAssemblers::popMessage() {
    if (complete_.empty()) return nullptr;
    AisMsgPtr m = std::move(complete_.front());
    complete_.pop_front();
    return m;
}

} // namespace ais
