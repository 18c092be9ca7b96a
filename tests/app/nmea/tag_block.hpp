#pragma once

// An NMEA 0183 4.x tag block around `fields` ("s:rcv1,c:1241544035"), with
// its checksum: "\s:rcv1,c:1241544035*hh\".

#include "app/nmea/nmea0183.hpp"

#include <cstdint>
#include <string>

namespace nmeatest {

inline std::string tagBlock(const std::string& fields) {
    const uint8_t sum = nmea0183::checksumOf(fields);
    const char hex[] = "0123456789ABCDEF";
    return "\\" + fields + "*" + hex[sum >> 4] + hex[sum & 0xF] + "\\";
}

} // namespace nmeatest
