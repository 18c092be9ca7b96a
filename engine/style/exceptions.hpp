#pragma once

// Exceptions of the style: loading and parsing a style document, and style
// images with impossible dimensions or pixel ratios.

#include "engine/util/exception.hpp"

namespace navgl {
namespace util {

class SpriteImageException : public Exception {
public:
    using Exception::Exception;
};

class StyleParseException : public Exception {
public:
    using Exception::Exception;
};

class StyleLoadException : public Exception {
public:
    using Exception::Exception;
};

} // namespace util
} // namespace navgl
