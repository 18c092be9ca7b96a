#pragma once

// What the style container reports to its owner (the map).

#include "engine/sources/source.hpp"

#include <exception>

namespace navgl {
namespace style {

class Observer : public SourceObserver {
public:
    virtual void onStyleLoading() {}
    virtual void onStyleLoaded() {}
    virtual void onUpdate() {}
    virtual void onStyleError(std::exception_ptr) {}
    virtual void onResourceError(std::exception_ptr) {}
};

} // namespace style
} // namespace navgl
