#pragma once

// The JSON writer that layers write their layout into: a RapidJSON writer
// over a string buffer. Declared here without pulling in RapidJSON; include
// <rapidjson/writer.h> and <rapidjson/stringbuffer.h> where it is used.

#include <rapidjson/fwd.h>

namespace navgl {
namespace style {

using JSONWriter = rapidjson::Writer<rapidjson::StringBuffer,
                                     rapidjson::UTF8<char>,
                                     rapidjson::UTF8<char>,
                                     rapidjson::CrtAllocator,
                                     0>;

} // namespace style
} // namespace navgl
