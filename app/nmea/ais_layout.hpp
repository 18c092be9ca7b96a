#pragma once

// The bit layouts of the AIS messages (ais_messages.def, where the kinds are
// described) as types: one `Layout` value per table row, its body struct,
// minimum length and `forEachField`, and the choice of layout for a message.
// Read by the decoder and by the tests that encode messages.

#include "app/nmea/ais.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ais {

namespace field {
struct UInt { size_t bits; };
struct Flag { size_t bits; };
struct Text { size_t bits; };
struct OptionalUInt { size_t bits; };
struct TrailingText { size_t bits; };
struct Tenths { size_t bits; };
struct RateOfTurn { size_t bits; };
struct Position { size_t bits; };
struct CoarsePosition { size_t bits; };
struct Data { size_t bits; };
struct Spare { size_t bits; };
} // namespace field

enum class Layout {
#define AIS_MESSAGE(Name, Body, MinimumBits, Fields) Name,
#include "app/nmea/ais_messages.def"
};

constexpr int kLayoutCount = 0
#define AIS_MESSAGE(Name, Body, MinimumBits, Fields) +1
#include "app/nmea/ais_messages.def"
    ;

// LayoutOf<L>::forEachField(body, visit) calls, in payload order,
// visit(kind, member) for a field, visit(kind, first, second) for a pair and
// visit(field::Spare) for spare bits; `kind` carries the width in bits.
template <Layout>
struct LayoutOf;

#define AIS_MESSAGE(Name, BodyType, MinimumBits, Fields)     \
    template <>                                              \
    struct LayoutOf<Layout::Name> {                          \
        using Body = BodyType;                               \
        static constexpr const char* name = #Name;           \
        static constexpr size_t minimumBits = MinimumBits;   \
        template <class B, class Visit>                      \
        static void forEachField(B& s, Visit&& visit) {      \
            Fields                                           \
        }                                                    \
    };
#define AIS_FIELD(Kind, member, bits) visit(field::Kind{bits}, s.member);
#define AIS_FIELD_PAIR(Kind, first, second, bits) visit(field::Kind{bits}, s.first, s.second);
#define AIS_SPARE(bits) visit(field::Spare{bits});
#include "app/nmea/ais_messages.def"

// The layout of a message: by its type, and for type 24 by its part number
// (bits 38-39) and, in part B, by whether the MMSI is an auxiliary craft's
// (98xxxxxxx). Empty for a type the decoder reads only the type and MMSI of.
inline std::optional<Layout> layoutOf(int messageType, int partNumber, int32_t mmsi) {
    switch (messageType) {
    case 1: case 2: case 3: return Layout::PositionReport;
    case 4: case 11: return Layout::BaseStationReport;
    case 5: return Layout::StaticVoyageData;
    case 9: return Layout::SarAircraftReport;
    case 17: return Layout::DgnssBroadcast;
    case 18: return Layout::ClassBPositionReport;
    case 19: return Layout::ClassBExtendedReport;
    case 21: return Layout::AidToNavigationReport;
    case 24:
        if (partNumber == 0) return Layout::StaticDataPartA;
        if (partNumber == 1)
            return mmsi / 10000000 == 98 ? Layout::StaticDataPartBAuxiliary : Layout::StaticDataPartB;
        return Layout::StaticDataOtherPart;
    case 27: return Layout::LongRangeReport;
    default: return std::nullopt;
    }
}

} // namespace ais
