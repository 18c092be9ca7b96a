/*
 * Turns a linked program into one protocol-buffer message and back. The decoding constructor walks
 * the fields in whatever order they come, hands each binding submessage to parseBinding, and
 * accepts the result only once both format and code were seen and the attribute locations are in
 * range. serialize writes field numbers that the decoder reads, so the two must be changed
 * together. After construction the object is read-only, and the lookups are linear searches over
 * the decoded lists.
 */
#include "engine/gl/binary_program.hpp"

#include "engine/gl/types.hpp"

#include <protozero/pbf_reader.hpp>
#include <protozero/pbf_writer.hpp>

#include <stdexcept>

namespace navgl {
namespace gl {

namespace {

using Wire = protozero::pbf_wire_type;

// protozero checks wire types only in debug builds.
void expect(const protozero::pbf_reader& reader, Wire wire) {
    // Must run after next() and before the matching getter, which would otherwise misread the
    // bytes of a field stored with another wire type.
    if (reader.wire_type() != wire) {
        throw std::runtime_error("BinaryProgram field " + std::to_string(reader.tag()) +
                                 " has the wrong wire type");
    }
}

// Takes the reader by value because it is a view over the submessage and consuming it leaves the
// outer reader alone. If a field is repeated, its last value wins.
BinaryProgram::Binding parseBinding(protozero::pbf_reader reader) {
    std::optional<std::string> name;
    std::optional<int32_t> location;
    while (reader.next()) {
        switch (reader.tag()) {
        case 1:
            expect(reader, Wire::length_delimited);
            name = reader.get_string();
            break;
        case 2:
            expect(reader, Wire::varint);
            // Negative locations survive the trip through unsigned varints: -1 is written as
            // 4294967295 and the cast back to 32 bits gives -1 again.
            location = int32_t(uint32_t(reader.get_uint64()));
            break;
        default: reader.skip(); break;
        }
    }
    // Optionals tell an absent field from a valid empty name or location 0.
    if (!name || !location) {
        throw std::runtime_error("BinaryProgram binding is missing required fields");
    }
    return {*name, *location};
}

} // namespace

BinaryProgram::BinaryProgram(const std::string& data) {
    bool hasFormat = false;
    bool hasCode = false;
    try {
        protozero::pbf_reader reader(data);
        while (reader.next()) {
            switch (reader.tag()) {
            case 1:
                expect(reader, Wire::varint);
                binaryFormat = uint32_t(reader.get_uint64());
                hasFormat = true;
                break;
            case 2:
                expect(reader, Wire::length_delimited);
                binaryCode = reader.get_bytes();
                hasCode = true;
                break;
            case 3:
                expect(reader, Wire::length_delimited);
                attributes.push_back(parseBinding(reader.get_message()));
                break;
            case 4:
                expect(reader, Wire::length_delimited);
                uniforms.push_back(parseBinding(reader.get_message()));
                break;
            default:
                expect(reader, Wire::length_delimited);
                binaryIdentifier = reader.get_string();
                break;
            }
        }
    } catch (const protozero::exception& e) {
        // Truncated or malformed input surfaces as protozero's own exception type; rethrowing it
        // leaves callers one type to catch.
        throw std::runtime_error(e.what());
    }
    if (!hasFormat || !hasCode) {
        throw std::runtime_error("BinaryProgram is missing required fields");
    }
    // Only a damaged or foreign file holds such a location; refusing it here
    // compiles the program afresh instead of failing at every draw.
    for (const Binding& a : attributes) {
        // Uniform locations are not range-checked, since -1 is a legitimate value there.
        if (a.second < 0 || a.second >= int32_t(maxVertexAttributes)) {
            throw std::runtime_error("BinaryProgram attribute location out of range");
        }
    }
}

BinaryProgram::BinaryProgram(uint32_t binaryFormat_, std::string binaryCode_, std::string binaryIdentifier_,
                             std::vector<Binding> attributes_, std::vector<Binding> uniforms_)
    : binaryFormat(binaryFormat_),
      binaryCode(std::move(binaryCode_)),
      binaryIdentifier(std::move(binaryIdentifier_)),
      attributes(std::move(attributes_)),
      uniforms(std::move(uniforms_)) {}

std::string BinaryProgram::serialize() const {
    std::string data;
    // Only an estimate to avoid regrowing the string: 32 bytes for the fixed fields and 32 for
    // each binding. Longer names merely cause another allocation.
    data.reserve(32 + binaryCode.size() + (attributes.size() + uniforms.size()) * 32);
    protozero::pbf_writer writer(data);
    writer.add_uint32(1, binaryFormat);
    writer.add_bytes(2, binaryCode);
    auto writeBindings = [&](protozero::pbf_tag_type tag, const std::vector<Binding>& list) {
        for (const Binding& b : list) {
            // The nested writer fills in the submessage length when it is destroyed, so it has to
            // go out of scope before the parent writer is used again.
            protozero::pbf_writer sub(writer, tag);
            sub.add_string(1, b.first);
            sub.add_uint32(2, uint32_t(b.second));
        }
    };
    writeBindings(3, attributes);
    writeBindings(4, uniforms);
    // An empty identifier is left out, and decoding then keeps the member's empty default.
    if (!binaryIdentifier.empty()) writer.add_string(5, binaryIdentifier);
    return data;
}

// An unknown name gives nullopt, not -1, so the caller must decide what a missing attribute means.
std::optional<int32_t> BinaryProgram::attributeLocation(const std::string& name) const {
    for (const Binding& a : attributes) {
        if (a.first == name) return a.second;
    }
    return std::nullopt;
}

// Returns -1 for an unknown name, the location for which GL silently ignores uniform uploads.
int32_t BinaryProgram::uniformLocation(const std::string& name) const {
    for (const Binding& u : uniforms) {
        if (u.first == name) return u.second;
    }
    return -1;
}

} // namespace gl
} // namespace navgl
