#pragma once

// The style source that stands for a map's annotations. It is loaded from
// birth and requests nothing; its tiles get their data from the annotation
// manager.

#include "engine/base/export.hpp"
#include "engine/sources/source.hpp"

namespace navgl {

class QOV_EXPORT AnnotationSource : public style::Source {
public:
    class Impl : public style::Source::Impl {
    public:
        Impl();
        ~Impl() override;
        std::optional<std::string> getAttribution() const override;
    };

    AnnotationSource();
    ~AnnotationSource() override;

    void loadDescription(FileSource&) override;
};

} // namespace navgl
