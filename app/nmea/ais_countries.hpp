#pragma once

// Country of a Maritime Identification Digits number (201 to 775); empty
// texts for a MID that is not allocated.

namespace aisutils {

const char* midCountryName(int mid);
const char* midCountryCode(int mid);

} // namespace aisutils
