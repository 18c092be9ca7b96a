#pragma once

// Force-included into the checked test builds of the conversion libraries:
// a RapidJSON precondition that fails (reading a member of a non-object, an
// element past the end) throws instead of reading garbage.

#include <stdexcept>

#define RAPIDJSON_ASSERT(x)                                                        \
    do {                                                                           \
        if (!(x)) throw std::logic_error("RapidJSON precondition failed: " #x);    \
    } while (false)
