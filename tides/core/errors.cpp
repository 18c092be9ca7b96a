/*
 * Turns an error code, optional details and a severity into one report, then either prints it or
 * throws it. The code's number indexes a table of fixed texts, the report is composed around that
 * text, and the severity decides whether control returns to the caller. Failed TIDE_REQUIRE checks
 * take a separate path and throw their own exception type without using the table.
 */
#include "tides/core/errors.hpp"

#include <cstdio>

namespace tidecore {

namespace Global {

namespace {
// The order must follow ErrorCode, because the code's number is the index: ABSURD_OFFSETS has the
// value 24 and so picks the 25th text.
const char* const texts[] = {
    "YEAR_OUT_OF_RANGE\nSome operation has attempted to access time before 1 A.D. or after\n4000 A.D.  There's no point even trying to predict tides over that\nspan of time.",
    "MKTIME_FAILED\nA calendar date could not be turned into a time.",
    "TIMESTAMP_OVERFLOW\nA timestamp operation resulted in a value that was outside of the\nsupported epoch.  The Unix epoch only reliably includes the years from\n1970 through 2037.",
    "YEAR_NOT_IN_TABLE\nSome operation has been initiated that needs data for a year that is\nnot supported by the harmonics file being used.",
    "NO_HFILE_PATH\nNo harmonics file path was given.",
    "NO_HFILE_IN_PATH\nNo harmonics file was found in the given path.",
    "IMPOSSIBLE_CONVERSION\nAn attempt was made to convert between units of fundamentally different types,\ne.g., to convert from units of velocity to units of length.",
    "NO_CONVERSION\nAn attempt was made to convert a measure with units to the same units.  This\nmay indicate a fault in the program logic.",
    "UNRECOGNIZED_UNITS\nThe units of a prediction value (e.g., feet, meters, knots) were not one of\nthe recognized alternatives.",
    "BOGUS_COORDINATES\nA latitude and longitude pair was found to be out of range.",
    "CANT_OPEN_FILE\nA file could not be opened.",
    "CORRUPT_HARMONICS_FILE\nThe harmonics data are damaged.",
    "BADCOLORSPEC\nA colour text could not be read.",
    "XPM_ERROR\nAn image could not be made.",
    "NOHOMEDIR\nThe home folder could not be found.",
    "BADHHMM\nA time of day could not be parsed.",
    "XMLPARSE\nAn XML document could not be parsed.",
    "STATION_NOT_FOUND\nThe requested station was not found.",
    "CANTOPENDISPLAY\nThe display could not be opened.",
    "NOT_A_NUMBER\nA number was expected but something else was found.",
    "PNG_WRITE_FAILURE\nAn image could not be written.",
    "CANT_GET_SOCKET\nA network socket could not be opened.",
    "SYSTEMD_NO_SOCKET\nNo socket was handed over by the service manager.",
    "CANT_GET_HOST\nA host name could not be resolved.",
    "ABSURD_OFFSETS\nA subordinate station's offsets were so nonsensical as to cause\noperational failures in the tide engine.",
    "NUMBER_RANGE_ERROR\nA number was parsed OK, but it is not in the range of acceptable values.",
    "BAD_MODE\nA mode specified with the -m command line switch is not supported.",
    "BAD_FORMAT\nThe format requested with the -f command line switch is not supported for\nthe selected mode.  The currently supported combinations of mode and format\nare as folows:\n\n\t MODE\n      abcCgklmprs\n  F c   X    XXX\n  O h X XX  X\n  R i   X\n  M l   XX\n  A p     XX\n  T t XXXXXXXXXXX\n    v     XX",
    "BAD_GRAPHSTYLE\nA specified graph style is not supported.",
    "BAD_TIMESTAMP\nA time could not be parsed.",
    "BAD_BOOL\nA boolean parameter was set to some value other than 'y' or 'n'.",
    "BAD_TEXT\nA text parameter had something not right about it.",
    "BAD_EVENTMASK\nAn eventmask may contain any combination of the letters p (phase of moon),\nS (sunrise), s (sunset), M (moonrise), and m (moonset), or it may be x\n(suppress none).  An eventmask was specified that did not conform to that.",
    "BAD_OR_AMBIGUOUS_COMMAND_LINE\nThe command line could not be understood.",
    "CANT_LOAD_FONT\nA font could not be loaded.",
    "NO_SYSLOG\nThe system log is not available.",
    "BROKEN_ZONEINFO\nThe time zone data are damaged.",
    "ADDRESS_FAIL\nA network address could not be used.",
    "PORT_FAIL\nA network port could not be used.",
};
constexpr int numCodes = int(sizeof texts / sizeof texts[0]);
// Only the number of texts is checked, not their order. A new code needs its text at the matching
// place in the table and a new count here.
static_assert(numCodes == 39, "one text per error code");
} // namespace

// A number outside the table, which a cast could produce, throws TideAssertion instead of reading
// past the end.
const char* errorText(ErrorCode code) {
    TIDE_REQUIRE(int(code) >= 0 && int(code) < numCodes);
    return texts[int(code)];
}

// With BAD_BOOL, fatal and the details "q", the result is "Tide Fatal Error:  " and the two lines
// of the code's text, an empty line, "Error details:" and "q". Null details leave that section
// out, whereas an empty non-null text still gets the heading.
std::string composeReport(ErrorCode code, const Dstr& details, ErrorType type) {
    std::string msg = type == nonfatal ? "Tide Error:  " : "Tide Fatal Error:  ";
    msg += errorText(code);
    msg += '\n';
    if (!details.isNull()) {
        msg += "\nError details:\n";
        msg += details.str();
        msg += '\n';
    }
    return msg;
}

void reportError(ErrorCode code, const Dstr& details, ErrorType type) {
    std::string msg = composeReport(code, details, type);
    if (type == nonfatal) {
        // The report goes through "%s" because details may contain percent signs. It already ends
        // in a line break, so the extra one leaves an empty line between reports.
        std::fprintf(stderr, "%s\n", msg.c_str());
        return;
    }
    // The exception keeps the details apart from the whole report; null details become an empty
    // string there.
    throw TideError(code, details.str(), msg);
}

void reportError(ErrorCode code, ErrorType type) { reportError(code, Dstr(), type); }

} // namespace Global

// TideAssertion derives from std::logic_error, so a handler for TideError does not catch it.
void assertionFailed(const char* expr, const char* file, int line) {
    throw TideAssertion(std::string("tide engine assertion failed: ") + expr + " (" + file + ":" +
                        std::to_string(line) + ")");
}

} // namespace tidecore
