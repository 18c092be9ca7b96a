#pragma once

// The one-line diagnostics of failed sentence decoding, written on standard
// output unless a sink is given.

#include "engine/base/export.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nmea {

// Receives one diagnostic line, without the line end.
using DiagnosticSink = std::function<void(const std::string&)>;

// Writes the line and "\n" on standard output in one call.
QOV_EXPORT void writeDiagnosticToStdout(const std::string& line);

// The diagnostic of an exception caught while decoding `sentence`:
//   unknown sentence     "NMEA unknown: " + message
//   std::runtime_error   "NMEA/AIS runtime_error: " + message + " for sentence: [" + sentence + "]"
//   std::out_of_range    "NMEA/AIS out_of_range: " + message + " for sentence: [...]"
//   other std::exception "NMEA/AIS error: " + message + " for sentence: [...]"
//   anything else        no line
QOV_EXPORT std::optional<std::string> describeDecodeError(std::exception_ptr error, std::string_view sentence);

} // namespace nmea
