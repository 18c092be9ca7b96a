#pragma once

// Error reports of the tide engine. A non-fatal report is written to standard
// error and the caller goes on; a fatal report throws `TideError` carrying the
// same text, so that bad data in a tide database never ends the process.
// Broken internal rules throw `TideAssertion`.

#include "tides/core/dstr.hpp"

#include <stdexcept>
#include <string>

namespace tidecore {

namespace Global {

enum ErrorCode {
    YEAR_OUT_OF_RANGE,
    MKTIME_FAILED,
    TIMESTAMP_OVERFLOW,
    YEAR_NOT_IN_TABLE,
    NO_HFILE_PATH,
    NO_HFILE_IN_PATH,
    IMPOSSIBLE_CONVERSION,
    NO_CONVERSION,
    UNRECOGNIZED_UNITS,
    BOGUS_COORDINATES,
    CANT_OPEN_FILE,
    CORRUPT_HARMONICS_FILE,
    BADCOLORSPEC,
    XPM_ERROR,
    NOHOMEDIR,
    BADHHMM,
    XMLPARSE,
    STATION_NOT_FOUND,
    CANTOPENDISPLAY,
    NOT_A_NUMBER,
    PNG_WRITE_FAILURE,
    CANT_GET_SOCKET,
    SYSTEMD_NO_SOCKET,
    CANT_GET_HOST,
    ABSURD_OFFSETS,
    NUMBER_RANGE_ERROR,
    BAD_MODE,
    BAD_FORMAT,
    BAD_GRAPHSTYLE,
    BAD_TIMESTAMP,
    BAD_BOOL,
    BAD_TEXT,
    BAD_EVENTMASK,
    BAD_OR_AMBIGUOUS_COMMAND_LINE,
    CANT_LOAD_FONT,
    NO_SYSLOG,
    BROKEN_ZONEINFO,
    ADDRESS_FAIL,
    PORT_FAIL
};

enum ErrorType { fatal, nonfatal };

// The fixed text of a code (its first line is the code's name).
const char* errorText(ErrorCode code);

// The whole report as written: "Tide Error:  " or "Tide Fatal Error:  ",
// the code's text, the optional details section and the closing line break.
std::string composeReport(ErrorCode code, const Dstr& details, ErrorType type);

// Non-fatal: writes the report to standard error and returns.
// Fatal: throws TideError whose what() is the report.
void reportError(ErrorCode code, const Dstr& details, ErrorType type);
void reportError(ErrorCode code, ErrorType type);

} // namespace Global

class TideError : public std::runtime_error {
public:
    TideError(Global::ErrorCode code, std::string details, const std::string& report)
        : std::runtime_error(report), _code(code), _details(std::move(details)) {}
    Global::ErrorCode code() const { return _code; }
    const std::string& details() const { return _details; }

private:
    Global::ErrorCode _code;
    std::string _details;
};

// A broken internal rule (a programming error, or data no station can have).
class TideAssertion : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

[[noreturn]] void assertionFailed(const char* expr, const char* file, int line);

} // namespace tidecore

#define TIDE_REQUIRE(expr) \
    ((expr) ? (void)0 : ::tidecore::assertionFailed(#expr, __FILE__, __LINE__))
