/*
 * Builds the table of configurable settings and command line switches with their defaults, and
 * checks values against the rule each row names. Small builders fill one row per item, the
 * Settings constructor passes every row through the same check that can be applied to other
 * values, and the finished table is created once and shared. A row's representation says which
 * value field is in use, so representation, value field and check have to agree.
 */
#include "tides/core/settings.hpp"

#include <cstring>
#include <string>

namespace tidecore {

namespace {

using C = Configurable;

// Sets the parts every row shares. The caller still has to fill the value field that belongs to
// `rep`, or mark the row as null.
C row(const char* sn, const char* ln, const char* desc, C::Kind kind, C::Representation rep,
      C::ValueCheck check) {
    C c;
    c.shortName = sn;
    c.longName = ln;
    c.description = desc;
    c.kind = kind;
    c.representation = rep;
    c.valueCheck = check;
    return c;
}
C colour(const char* sn, const char* ln, const char* desc, const char* v) {
    C c = row(sn, ln, desc, C::setting, C::dstrRep, C::colorText);
    c.textValue = v;
    return c;
}
// The kind can be overridden so that plain on/off switches, such as "v", also start with a
// definite 'n' instead of being null.
C yesNo(const char* sn, const char* ln, const char* desc, char v, C::Kind kind = C::setting) {
    C c = row(sn, ln, desc, kind, C::charRep, C::booleanValue);
    c.charValue = v;
    return c;
}
// `minv` is only recorded in the row; the positiveInteger check itself compares with zero.
C whole(const char* sn, const char* ln, const char* desc, uint32_t v, uint32_t minv) {
    C c = row(sn, ln, desc, C::setting, C::unsignedRep, C::positiveInteger);
    c.unsignedValue = v;
    c.minValue = minv;
    return c;
}
C number(const char* sn, const char* ln, const char* desc, double v, C::ValueCheck check) {
    C c = row(sn, ln, desc, C::setting, C::doubleRep, check);
    c.doubleValue = v;
    return c;
}
C text(const char* sn, const char* ln, const char* desc, const char* v, C::ValueCheck check) {
    C c = row(sn, ln, desc, C::setting, C::dstrRep, check);
    c.textValue = v;
    return c;
}
// Makes a row that has no default. Because it is null, checkConfigurable accepts it without
// looking at a value, yet the row keeps its representation and check for the time a value is set.
C empty(const char* sn, const char* ln, C::Kind kind, C::Representation rep, C::ValueCheck check) {
    C c = row(sn, ln, nullptr, kind, rep, check);
    c.isNull = true;
    return c;
}

// Each default has to pass the check named in its own row, since the Settings constructor tests
// them all and throws on the first bad one. The short name is the key under which a row is stored,
// so it must be unique.
std::vector<C> builtInRows() {
    std::vector<C> r;
    r.push_back(colour("bg", "background", "Background color for text windows and graphs.", "white"));
    r.push_back(colour("fg", "foreground", "Color of text and other notations.", "mxtext"));
    r.push_back(colour("bc", "buttoncolor", "Background color of buttons.", "mxday"));
    r.push_back(colour("cc", "currentdotcolor", "Color of dots indicating current stations.", "rgb:00/A0/00"));
    r.push_back(colour("dc", "daycolor", "Daytime background color in tide graphs.", "mxday"));
    r.push_back(colour("Dc", "datumcolor", "Color of datum line in tide graphs.", "white"));
    r.push_back(colour("ec", "ebbcolor", "Foreground in tide graphs during outgoing tide.", "mxebb"));
    r.push_back(colour("fc", "floodcolor", "Foreground in tide graphs during incoming tide.", "mxflood"));
    r.push_back(colour("mc", "markcolor", "Color of mark line in graphs.", "red"));
    r.push_back(colour("Mc", "mslcolor", "Color of middle-level line in tide graphs.", "yellow"));
    r.push_back(colour("nc", "nightcolor", "Nighttime background color in tide graphs.", "mxnight"));
    r.push_back(colour("tc", "tidedotcolor", "Color of dots indicating tide stations.", "red"));
    r.push_back(number("to", "tideopacity", "Opacity of the fill in graph style s.", 0.65, C::fraction));
    r.push_back(yesNo("gt", "graphtenths", "Label tenths of units in tide graphs?", 'n'));
    r.push_back(yesNo("el", "extralines", "Draw datum and middle-level lines in tide graphs?", 'n'));
    r.push_back(yesNo("fe", "flatearth", "Prefer flat map to round globe location chooser?", 'n'));
    r.push_back(yesNo("cb", "cbuttons", "Create tide clocks with buttons?", 'n'));
    r.push_back(yesNo("in", "infer", "Infer constituents?", 'n'));
    r.push_back(yesNo("ou", "omitunits", "Print numbers with no ft/m/kt?", 'n'));
    r.push_back(yesNo("pb", "pagebreak", "Pagebreak and header before every month of a calendar?", 'y'));
    r.push_back(yesNo("lb", "linebreak", "Linebreak before prediction value in calendars?", 'n'));
    r.push_back(text("em", "eventmask", "Event mask:", "x", C::eventMaskText));
    r.push_back(yesNo("tl", "toplines", "Draw depth lines on top of tide graph?", 'n'));
    r.push_back(yesNo("z", "zulu", "Coerce all time zones to UTC?", 'n'));
    r.push_back(whole("cw", "cwidth", "Default width for tide clocks (pixels).", 84, 64));
    r.push_back(whole("ch", "cheight", "Default height for tide clocks (pixels).", 312, 64));
    r.push_back(whole("gw", "gwidth", "Default width for graphs (pixels).", 960, 64));
    r.push_back(whole("gh", "gheight", "Default height for graphs (pixels).", 312, 64));
    r.push_back(whole("tw", "ttywidth", "Width of text graphs and banners (characters).", 79, 10));
    r.push_back(whole("th", "ttyheight", "Height of text graphs (characters).", 24, 10));
    r.push_back(whole("pi", "predictinterval", "Number of days of predictions to show.", 4, 1));
    r.push_back(number("ga", "gaspect", "Initial aspect for tide graphs.", 1.0, C::positiveDouble));
    r.push_back(number("lw", "lwidth", "Width of line in graph styles l and s (pixels).", 2.5, C::positiveDouble));
    r.push_back(text("mf", "monofont", nullptr, "-misc-fixed-medium-r-normal--13-100-100-100-c-70-iso8859-1",
                     C::nonEmptyTextOrList));
    r.push_back(text("gf", "graphfont", nullptr, "embedded", C::nonEmptyTextOrList));
    r.push_back(number("ph", "pageheight", "Nominal length of paper in LaTeX output (mm).", 420.0, C::positiveDouble));
    r.push_back(number("pm", "pagemargin", "Nominal width of margins in LaTeX output (mm).", 10.0, C::nonnegativeDouble));
    r.push_back(number("pw", "pagewidth", "Nominal width of paper in LaTeX output (mm).", 297.0, C::positiveDouble));
    // The default must be one of the longitudes listed in checkConfigurable, which takes no values
    // in between.
    r.push_back(number("gl", "globelongitude", "Center globe on this longitude.", 360.0, C::globeLongitude));
    r.push_back(text("cf", "caldayfmt", "Strftime style format string for printing days in calendars.", "%a %d", C::nonEmptyText));
    r.push_back(text("df", "datefmt", "Strftime style format string for printing dates.", "%Y-%m-%d", C::nonEmptyText));
    r.push_back(text("hf", "hourfmt", "Strftime style format string for printing hour labels on time axis.", "%I", C::nonEmptyText));
    r.push_back(text("tf", "timefmt", "Strftime style format string for printing times.", "%I:%M %p %Z", C::nonEmptyText));
    {
        // Built from the bare row because yesNo would attach the 'y' or 'n' check. The default has
        // to be one of the letters accepted for graphStyleChar.
        C c = row("gs", "graphstyle", "Style of graphs and clocks:", C::setting, C::charRep, C::graphStyleChar);
        c.charValue = 'd';
        r.push_back(c);
    }
    r.push_back(text("u", "units", nullptr, "x", C::unitsText));
    r.push_back(yesNo("v", nullptr, nullptr, 'n', C::switchOnly));
    r.push_back(yesNo("suck", nullptr, nullptr, 'n', C::switchOnly));
    r.push_back(empty("b", nullptr, C::switchOnly, C::dstrRep, C::noCheck));
    r.push_back(empty("e", nullptr, C::switchOnly, C::dstrRep, C::noCheck));
    r.push_back(empty("s", nullptr, C::switchOnly, C::dstrRep, C::noCheck));
    r.push_back(empty("f", nullptr, C::switchOnly, C::charRep, C::formatChar));
    r.push_back(empty("m", nullptr, C::switchOnly, C::charRep, C::modeChar));
    // This is the one row that holds a list of texts; its check handles both a list and a single
    // text.
    r.push_back(empty("l", nullptr, C::switchOnly, C::dstrVectorRep, C::nonEmptyTextOrList));
    r.push_back(empty("ml", nullptr, C::switchOnly, C::predictionValueRep, C::noCheck));
    r.push_back(empty("o", nullptr, C::switchOnly, C::dstrRep, C::nonEmptyTextOrList));
    {
        // Unlike the other yes/no settings this one starts as null, so "never set" can be told
        // from 'n'. The builder for null rows takes no description, which is why it is added
        // afterwards.
        C c = empty("ns", "nosunmoon", C::setting, C::charRep, C::booleanValue);
        c.description = "Suppress sun and moon events in output?";
        r.push_back(c);
    }
    {
        C c = empty("nf", "nofill", C::setting, C::charRep, C::booleanValue);
        c.description = "Draw tide graphs as line graphs?";
        r.push_back(c);
    }
    r.push_back(empty("X", nullptr, C::switchOnly, C::dstrRep, C::nonEmptyTextOrList));
    {
        C c = empty("XX", "font", C::setting, C::dstrRep, C::nonEmptyTextOrList);
        c.description = "Font for graphs.";
        r.push_back(c);
    }
    return r;
}

// Words a text for an error message so that null, empty and ordinary values can be told apart; an
// ordinary one is put in single quotes.
std::string quoted(const Dstr& t) {
    if (t.isNull())
        return "NULL";
    if (t.length() == 0)
        return "an empty string";
    return "'" + t.str() + "'";
}

} // namespace

// The mask is either exactly "x" or one or more of the letters p, S, s, M and m, in any order and
// with repeats. "pS" passes, while "xp" fails because x is only valid alone.
bool isValidEventMask(const Dstr& text) {
    if (text == "x")
        return true;
    if (text.isNull() || text.length() == 0)
        return false;
    for (uint32_t i = 0; i < text.length(); ++i)
        if (!std::strchr("pSsMm", text[i]))
            return false;
    return true;
}

// Returns true when the value breaks its rule, but only for a null context. With a context, a bad
// value throws TideError instead, so a caller that gets a result back knows the value passed. A
// null value counts as good.
bool Settings::checkConfigurable(const Dstr& context, const Configurable& v) {
    if (v.isNull)
        return false;
    using C = Configurable;
    bool fail = false;
    Global::ErrorCode code = Global::BAD_TEXT;
    std::string what;
    // A row whose representation does not fit its check is a programming error, so this throws
    // TideAssertion whether or not a context was given. It also keeps the checks from reading a
    // value field that is not in use.
    auto needRep = [&](C::Representation r) { TIDE_REQUIRE(v.representation == r); };
    auto charIn = [&](const char* set, Global::ErrorCode c) {
        needRep(C::charRep);
        // The zero byte needs its own test, because strchr would find it at the terminator of
        // `set` and accept it.
        if (!v.charValue || !std::strchr(set, v.charValue)) {
            fail = true;
            code = c;
            what = std::string("'") + v.charValue + "' (expecting one of " + set + ").";
        }
    };
    switch (v.valueCheck) {
    case C::booleanValue:
        needRep(C::charRep);
        if (v.charValue != 'y' && v.charValue != 'n') {
            fail = true;
            code = Global::BAD_BOOL;
            what = std::string("'") + v.charValue + "' (expecting 'y' or 'n').";
        }
        break;
    case C::positiveInteger:
        needRep(C::unsignedRep);
        // The value is judged as a signed 32-bit number: 4294967295 turns into -1 and is refused,
        // as are 0 and everything above 2147483647.
        if (!(int32_t(v.unsignedValue) > 0)) {
            fail = true;
            code = Global::NUMBER_RANGE_ERROR;
            what = "'" + std::to_string(int32_t(v.unsignedValue)) + "' (expecting a positive integer).";
        }
        break;
    case C::positiveDouble:
    case C::nonnegativeDouble:
    case C::fraction:
    case C::globeLongitude: {
        needRep(C::doubleRep);
        const double d = v.doubleValue;
        const std::string num = "'" + formatFixed6(d) + "' ";
        // The four checks on doubles share this code, which is used only if one of them fails.
        code = Global::NUMBER_RANGE_ERROR;
        // The negated comparisons here and below also refuse NaN, for which every ordinary
        // comparison is false; `d <= 0.0` would let it through.
        if (v.valueCheck == C::positiveDouble && !(d > 0.0)) {
            fail = true;
            what = num + "(expecting a positive double).";
        } else if (v.valueCheck == C::nonnegativeDouble && !(d >= 0.0)) {
            fail = true;
            what = num + "(expecting a nonnegative double).";
        } else if (v.valueCheck == C::fraction && !(d >= 0.0 && d <= 1.0)) {
            fail = true;
            what = num + "(expecting a double between 0 and 1).";
        } else if (v.valueCheck == C::globeLongitude) {
            // Exact comparison works because whole numbers of this size have exact doubles. 30
            // passes, while 45 and 180 are refused.
            static const double ok[] = {-180, -150, -120, -90, -60, -30, 0, 30, 60, 90, 120, 150, 360};
            bool found = false;
            for (double o : ok)
                found = found || d == o;
            if (!found) {
                fail = true;
                what = num + "(expecting one of the following:\n-180 -150 -120 -90 -60 -30 0 30 60 90 120 150 360).";
            }
        }
        break;
    }
    case C::modeChar:
        charIn("abcCgklmprs", Global::BAD_MODE);
        break;
    case C::formatChar:
        charIn("chilptv", Global::BAD_FORMAT);
        break;
    case C::graphStyleChar:
        charIn("dls", Global::BAD_GRAPHSTYLE);
        break;
    case C::colorText: {
        needRep(C::dstrRep);
        // Indexing gives 0 for a null or empty text, so both fail below without a test of their
        // own. Only the first character is examined: "rgb:00/A0/00" passes on its 'r', and whether
        // the rest names a colour is not decided here.
        const char c0 = v.textValue[0];
        const bool letter = (c0 >= 'a' && c0 <= 'z') || (c0 >= 'A' && c0 <= 'Z');
        if (!(c0 == '#' || letter)) {
            fail = true;
            code = Global::BADCOLORSPEC;
            what = quoted(v.textValue) + ".";
        }
        break;
    }
    case C::unitsText:
        needRep(C::dstrRep);
        // A null text equals none of these and is refused too.
        if (!(v.textValue == "ft" || v.textValue == "m" || v.textValue == "x")) {
            fail = true;
            code = Global::UNRECOGNIZED_UNITS;
            what = quoted(v.textValue) + ".";
        }
        break;
    case C::nonEmptyText:
        needRep(C::dstrRep);
        // The length is 0 for null as well as for an empty text, so both are refused; the message
        // says which it was.
        if (v.textValue.length() == 0) {
            fail = true;
            code = Global::BAD_TEXT;
            what = quoted(v.textValue) + ".";
        }
        break;
    case C::eventMaskText:
        needRep(C::dstrRep);
        if (!isValidEventMask(v.textValue)) {
            fail = true;
            code = Global::BAD_EVENTMASK;
            what = quoted(v.textValue) + ".";
        }
        break;
    case C::noCheck:
        break;
    case C::nonEmptyTextOrList:
        if (v.representation == C::dstrVectorRep) {
            // One empty entry spoils the whole list, and the first one found is reported. A list
            // with no entries passes.
            for (const auto& t : v.textListValue)
                if (t.length() == 0) {
                    fail = true;
                    what = quoted(t) + ".";
                    // Leaves the loop over the list, not the switch, so the error code below is
                    // still set.
                    break;
                }
        } else {
            needRep(C::dstrRep);
            if (v.textValue.length() == 0) {
                fail = true;
                what = quoted(v.textValue) + ".";
            }
        }
        code = Global::BAD_TEXT;
        break;
    // Reached only by a check without a case above; a new ValueCheck needs its own case, or its
    // rows throw here.
    default:
        TIDE_REQUIRE(false);
    }
    // For a 'q' in "gt" the built-in table would report "The offending input in the config
    // definition for gt/graphtenths was 'q' (expecting 'y' or 'n').".
    if (fail && !context.isNull()) {
        std::string d = "The offending input in " + context.str() + " was " + what;
        Global::reportError(code, Dstr(d), Global::fatal);
    }
    return fail;
}

// Checks each built-in row before storing it, so a bad default stops construction with an
// exception. The context names the row by both of its names; appending a null long name adds
// nothing, which gives "v/" for the switch "v".
Settings::Settings() {
    for (const C& c : builtInRows()) {
        Dstr context("the config definition for ");
        context += c.shortName;
        context += "/";
        context += c.longName;
        // The context is never null here, so a bad value throws inside the call and the assertion
        // sees only good rows.
        const bool requireExpr = !checkConfigurable(context, c);
        TIDE_REQUIRE(requireExpr);
        (*this)[c.shortName] = c;
    }
}

namespace Global {
// The table is built on the first call, and initialisation of a local static is thread-safe. If
// the constructor throws, the next call tries again. Callers share one object by reference, so a
// change made through it is seen by all, and concurrent changes need their own locking.
Settings& settings() {
    static Settings table;
    return table;
}
} // namespace Global

} // namespace tidecore
