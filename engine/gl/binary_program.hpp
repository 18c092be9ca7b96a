#pragma once

// A linked program as kept in the program-binary cache: the driver's binary
// with its format, the identifier of the sources it was built from, and the
// attribute and uniform locations. Stored as one protocol-buffer message.

#include "engine/base/export.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace navgl {
namespace gl {

class QOV_EXPORT BinaryProgram {
public:
    using Binding = std::pair<std::string, int32_t>;

    // Decodes a cache file; throws std::runtime_error for missing fields,
    // malformed data or an attribute location outside 0 to 7.
    explicit BinaryProgram(const std::string& data);
    BinaryProgram(uint32_t binaryFormat, std::string binaryCode, std::string binaryIdentifier,
                  std::vector<Binding> attributes, std::vector<Binding> uniforms);

    std::string serialize() const;

    uint32_t format() const { return binaryFormat; }
    const std::string& code() const { return binaryCode; }
    const std::string& identifier() const { return binaryIdentifier; }
    const std::vector<Binding>& uniformList() const { return uniforms; }

    std::optional<int32_t> attributeLocation(const std::string& name) const;
    int32_t uniformLocation(const std::string& name) const;

private:
    uint32_t binaryFormat = 0;
    std::string binaryCode;
    std::string binaryIdentifier;
    std::vector<Binding> attributes;
    std::vector<Binding> uniforms;
};

} // namespace gl
} // namespace navgl
