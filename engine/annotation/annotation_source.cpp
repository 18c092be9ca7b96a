/*
 * Builds the source under the manager's fixed SourceID, the id by which the manager tests for it
 * and its point layer refers to it. It has no attribution, and loadDescription leaves the file
 * source unused.
 */
#include "engine/annotation/annotation_source.hpp"

#include "engine/annotation/annotation_manager.hpp"

namespace navgl {

AnnotationSource::Impl::Impl() : style::Source::Impl(style::SourceType::Annotations, AnnotationManager::SourceID) {}
AnnotationSource::Impl::~Impl() = default;

std::optional<std::string> AnnotationSource::Impl::getAttribution() const { return std::nullopt; }

AnnotationSource::AnnotationSource() : style::Source(Immutable<style::Source::Impl>(makeMutable<Impl>())) {
    loaded = true;
}
AnnotationSource::~AnnotationSource() = default;

void AnnotationSource::loadDescription(FileSource&) { loaded = true; }

} // namespace navgl
