/*
 * Keeps the user's options as immutable snapshots behind one shared pointer and derives units,
 * cache keys and connection records from them. A getter loads the current snapshot; a setter goes
 * through update, which copies the snapshot, changes the copy and publishes it. Plain options get
 * their getters and setters from options_table.def through macros, while flags, alarm thresholds
 * and weather values reach the same fields by bit or kind. Replacing an NMEA connection also
 * requests stops for readers and then announces the change. The map view is kept apart from the
 * snapshots, in its own object and file.
 */
#include "app/core/app_options.hpp"
#include "app/core/option_rules.hpp"

#include "app/core/app_log.hpp"
#include "app/core/weather_units.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/storage_root.hpp"

#include <QTextStream>

#include <atomic>
#include <cctype>
#include <cmath>
#include <limits>

namespace qov {

namespace {

QString modeName(int mode) { return QString::fromStdString(NmeaServiceInputModeAsString(mode)); }

} // namespace

bool isAcceptableComfortableValue(double value) {
    // The product is compared as a double, before any conversion to an integer could overflow.
    // 101325 gives 10132500 and passes; 50000000 gives 5000000000, above 4294967295, and is
    // refused.
    return std::isfinite(value) && value >= 0.0 &&
           value * 100.0 <= static_cast<double>(std::numeric_limits<uint32_t>::max());
}

bool isChartKeyText(const QString& text) {
    if (text.isEmpty()) return true;
    // split keeps empty parts, so a trailing comma makes nine parts and the key is refused.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 8) return false;
    for (const QString& part : parts) {
        if (part.size() != 4 || !part.startsWith(QLatin1String("0x"))) return false;
        for (int i = 2; i < 4; ++i) {
            // toLatin1 gives 0 for a character outside Latin-1, which is no hexadecimal digit. The
            // cast matters because isxdigit is undefined for negative char values.
            if (!isxdigit(static_cast<unsigned char>(part.at(i).toLatin1()))) return false;
        }
    }
    return true;
}

AppOptions& AppOptions::instance() {
    static AppOptions* options = new AppOptions();
    return *options;
}

// The order counts: current holds the defaults before loadOptions runs, and mapState must exist
// before readMapState, which fills it through the pointer.
AppOptions::AppOptions() : current(std::make_shared<const AppOptionValues>()) {
    loadOptions();
    mapState = makeDefaultPersistentMapState(0);
    readMapState();
}

void AppOptions::readMapState() {
    if (qov::storageRoot().isEmpty()) return;
    bool ok = false;
    navgl::util::WholeFileRead read = navgl::util::WholeFileRead::Read;
    // The map state file is held to the options file's size limit, 1 MiB.
    const QString text = readTextFile(mapStatePath(), &ok, kOptionsFileMaxBytes, &read);
    if (read == navgl::util::WholeFileRead::TooLarge) {
        warningLine() << "Saved map state ignored: "
                      << navgl::util::wholeFileReadProblem(read, kOptionsFileMaxBytes).toStdString();
    }
    // A file that was not read, or is empty, leaves the default view in place without a warning of
    // its own.
    if (!ok || text.isEmpty()) return;
    try {
        mapState->fromXmlText(text);
    } catch (const QovException& e) {
        warningLine() << "Saved map state ignored: " << e.message().toStdString();
    }
}

QString AppOptions::saveMapState() const {
    if (!mapState) return QString();
    try {
        if (qov::storageRoot().isEmpty()) return QString();
        writeTextToFile(mapStatePath(), mapState->toXmlText());
        return QString();
    } catch (const QovException& e) {
        return e.message();
    }
}

// The caller shares ownership of the snapshot, so it stays valid and unchanged after later
// updates. Code that needs several options to agree should take one snapshot, as tileCacheKey
// does, because each getter loads the current one afresh.
std::shared_ptr<const AppOptionValues> AppOptions::values() const { return std::atomic_load(&current); }

// Readers see either the old snapshot or the finished new one, never a half-made change. Only the
// load and the store are atomic, not the whole sequence: of two overlapping updates the later
// store would drop the other's change, hence the rule that setters run on one thread.
void AppOptions::update(const std::function<void(AppOptionValues&)>& change) {
    auto next = std::make_shared<AppOptionValues>(*values());
    change(*next);
    std::atomic_store(&current, std::shared_ptr<const AppOptionValues>(std::move(next)));
}

// The qov:: prefix is needed: without it the name would find this member and the call would
// recurse.
QString AppOptions::storageRoot() const { return qov::storageRoot(); }

// One getter and one setter for each table row. The setter drops a value refused by the row's
// accept rule without telling the caller, and publishes nothing then.
#define QOV_OPTION(name, Setter, Type, attr, def, format, written, accept) \
    Type AppOptions::name() const { return values()->name; }               \
    void AppOptions::set##Setter(Type value) {                             \
        if (!option_rules::accept::accepts(value)) return;                 \
        update([&](AppOptionValues& v) { v.name = value; });               \
    }
#define QOV_OPTION_NOSET(name, Type, attr, def, format, written, accept) \
    Type AppOptions::name() const { return values()->name; }
#include "app/core/options_table.def"
#undef QOV_OPTION_NOSET
#undef QOV_OPTION

// Only this getter maps a stray stored value to 0. windSpeedUnitCode and weatherUnit read the
// stored option: for a stored 7 they give 3 and -1.
int32_t AppOptions::distanceUnit() const {
    const int32_t u = storedDistanceUnit();
    return u >= 0 && u <= 2 ? u : 0;
}

int32_t AppOptions::depthUnit() const {
    const int32_t u = storedDepthUnit();
    return u >= 0 && u <= 2 ? u : 0;
}

QString AppOptions::email() const { return values()->email; }
void AppOptions::setEmail(const QString& value) {
    update([&](AppOptionValues& v) { v.email = value; });
}
QString AppOptions::who() const { return values()->who; }
void AppOptions::setWho(const QString& value) {
    update([&](AppOptionValues& v) { v.who = value; });
}
QString AppOptions::baseMap() const { return values()->baseMap; }
void AppOptions::setBaseMap(const QString& value) {
    if (value.isEmpty()) return;
    update([&](AppOptionValues& v) { v.baseMap = value; });
}

// The flag and the three depths change in one update, so no reader sees the flag cleared with
// custom depths still set. Switching it on keeps the depths as they are.
void AppOptions::setCustomDepthShading(bool on) {
    update([&](AppOptionValues& v) {
        if (on) {
            v.boolFlags |= kCustomDepthShadingFlag;
        } else {
            v.boolFlags &= ~static_cast<uint32_t>(kCustomDepthShadingFlag);
            v.shallowShadingDepth = 3.0;
            v.safetyShadingDepth = 8.0;
            v.deepShadingDepth = 20.0;
        }
    });
}

// True only when all bits of the mask are set: flags 0x10 with mask 0x14 give false. An empty mask
// gives true.
bool AppOptions::hasFlags(uint32_t mask) const { return (values()->boolFlags & mask) == mask; }

// Touches the bits alone. Clearing kCustomDepthShadingFlag here leaves the shading depths as they
// are, unlike setCustomDepthShading(false).
void AppOptions::setFlags(bool on, uint32_t mask) {
    update([&](AppOptionValues& v) { v.boolFlags = on ? (v.boolFlags | mask) : (v.boolFlags & ~mask); });
}

void AppOptions::clearFlags() { setBoolFlags(0); }

// Sentence n is bit n, so the default mask 15 enables indexes 0 to 3 (RMB, RMC, APB, XTE) and
// leaves BWC, bit 16, off. The range check also keeps the shift count valid.
bool AppOptions::autoPilotSentenceEnabled(int index) const {
    if (index < 0 || index > 4) return false;
    return (autoPilotSentenceFlags() & (1u << index)) != 0;
}

void AppOptions::setAutoPilotSentenceEnabled(int index, bool on) {
    if (index < 0 || index > 4) return;
    setAutoPilotSentenceFlags(on, 1u << index);
}

QString AppOptions::autoPilotSentenceName(int index) {
    // The order is that of the bits in autoPilotSentenceFlags; moving a name would relabel the
    // stored choices.
    static const char* const names[5] = {"RMB", "RMC", "APB", "XTE", "BWC"};
    return index >= 0 && index < 5 ? QString::fromLatin1(names[index]) : QString();
}

bool AppOptions::hasAutoPilotSentenceFlags(uint32_t mask) const { return (autoPilotSentenceFlags() & mask) == mask; }

void AppOptions::setAutoPilotSentenceFlags(bool on, uint32_t mask) {
    update([&](AppOptionValues& v) {
        v.autoPilotSentenceFlags = on ? (v.autoPilotSentenceFlags | mask) : (v.autoPilotSentenceFlags & ~mask);
    });
}

namespace {

using ValueField = double AppOptionValues::*;

// The option of an alarm bit (1, 2, 4, 8); null for any other value.
ValueField alarmThresholdField(int bit) {
    // Returning a pointer to member lets the getter, the setter and the default lookup share one
    // mapping. A new bit must also join the list in resetAlarmThresholds.
    switch (bit) {
    case 1: return &AppOptionValues::minDepthAlarm;
    case 2: return &AppOptionValues::maxDepthAlarm;
    case 4: return &AppOptionValues::minWindAlarm;
    case 8: return &AppOptionValues::maxWindAlarm;
    default: return nullptr;
    }
}

// The option of a comfortable weather kind (1 to 5); null for any other kind.
ValueField comfortableField(int kind) {
    switch (kind) {
    case 1: return &AppOptionValues::comfortableWaveHeight;
    case 2: return &AppOptionValues::comfortablePrecipitation;
    case 3: return &AppOptionValues::comfortablePressure;
    case 4: return &AppOptionValues::comfortableTemperature;
    case 5: return &AppOptionValues::comfortableGust;
    default: return nullptr;
    }
}

} // namespace

double AppOptions::nmeaAlarmThreshold(int bit) const {
    const ValueField field = alarmThresholdField(bit);
    return field ? (*values()).*field : 0.0;
}

void AppOptions::setNmeaAlarmThreshold(int bit, double value) {
    const ValueField field = alarmThresholdField(bit);
    if (field) update([&](AppOptionValues& v) { v.*field = value; });
}

double AppOptions::defaultAlarmThreshold(int bit) {
    const ValueField field = alarmThresholdField(bit);
    // Reads the field of a freshly built AppOptionValues, so the defaults are stated in the
    // options table alone.
    return field ? AppOptionValues().*field : 0.0;
}

void AppOptions::resetAlarmThresholds() {
    // Each bit is a separate update, so a reader on another thread may briefly see only some
    // thresholds reset.
    for (int bit : {1, 2, 4, 8}) setNmeaAlarmThreshold(bit, defaultAlarmThreshold(bit));
}

double AppOptions::comfortableValue(int kind) const {
    const ValueField field = comfortableField(kind);
    // An unknown kind reads as 99999.0, not 0, and therefore as 9999900 in hundredths.
    return field ? (*values()).*field : 99999.0;
}

int64_t AppOptions::comfortableValueCentis(int kind) const {
    // The cast drops the fraction instead of rounding: 1.239 becomes 123.
    return static_cast<int64_t>(comfortableValue(kind) * 100.0);
}

// Writes the field directly, without the accept rule of a table setter, so the range is the
// caller's to check. An unknown kind changes nothing.
void AppOptions::setComfortableValue(int kind, double value) {
    const ValueField field = comfortableField(kind);
    if (field) update([&](AppOptionValues& v) { v.*field = value; });
}

int64_t AppOptions::comfortableWaveHeightCentis() const { return comfortableValueCentis(1); }
int64_t AppOptions::comfortableTemperatureCentis() const { return comfortableValueCentis(4); }

// Wind has no unit option of its own: it follows the distance unit, with kilometres giving 2,
// miles 1 and nautical miles 3.
int AppOptions::windSpeedUnitCode() const {
    switch (storedDistanceUnit()) {
    case 0: return 2;
    case 1: return 1;
    default: return 3;
    }
}

int AppOptions::weatherUnit(int kind) const {
    switch (kind) {
    case kTemperatureUnitType: return temperatureUnit();
    case kWindUnitType: {
        const int32_t u = storedDistanceUnit();
        return u == 0 ? 2 : u == 1 ? 1 : u == 2 ? 3 : -1;
    }
    case kPressureUnitType: return pressureUnit();
    case kPrecipitationUnitType: return precipitationUnit();
    default: return -1;
    }
}

void AppOptions::setWeatherUnit(int kind, int unit) {
    switch (kind) {
    case kTemperatureUnitType: update([&](AppOptionValues& v) { v.temperatureUnit = unit; }); break;
    case kPressureUnitType: update([&](AppOptionValues& v) { v.pressureUnit = unit; }); break;
    case kPrecipitationUnitType: update([&](AppOptionValues& v) { v.precipitationUnit = unit; }); break;
    case kWindUnitType:
        // The inverse of the mapping in weatherUnit. Choosing a wind unit therefore changes the
        // distance unit too, and any other wind code is ignored.
        if (unit == 1) setDistanceUnit(1);
        else if (unit == 2) setDistanceUnit(0);
        else if (unit == 3) setDistanceUnit(2);
        break;
    default: break;
    }
}

QString AppOptions::styleUrl() const {
    return isDuskColourScheme() ? QStringLiteral("asset://styles/nautical-v6-dusk.json")
                                : QStringLiteral("asset://styles/nautical-v6.json");
}

// Joins the options that differ from their plain values into a text key. Each part adds its
// underscore even without a value, so a value is known by its position: depth unit 2 and colour
// scheme 1, all else plain, give "_2______1______". New parts belong at the end, or the existing
// positions shift.
QString AppOptions::tileCacheKey() const {
    const auto v = values();
    bool any = false;
    QString key;
    auto part = [&](bool withValue, const QString& value) {
        key += QLatin1Char('_');
        if (withValue) {
            key += value;
            any = true;
        }
    };
    const QString one = QStringLiteral("1");
    const int32_t du = v->storedDepthUnit;
    // Feet, and any stored value outside the range, add nothing, in line with depthUnit, which
    // reads both as 0.
    part(du == 1 || du == 2, QString::number(du));
    part(v->tileServiceTileSize != 256, QString::number(v->tileServiceTileSize));
    part((v->boolFlags & kDisableRasterSourcesFlag) != 0, one);
    part((v->boolFlags & kDisableLightArcsFlag) != 0, one);
    part((v->boolFlags & kMagnifyTextAndIconsFlag) != 0, one);
    part((v->boolFlags & kTideCurrentsEnabledFlag) != 0, one);
    part(v->colourScheme != 0, QString::number(v->colourScheme));
    part(v->depthOffset != 0.0f, QString::number(static_cast<double>(v->depthOffset), 'g', 6));
    // The depths count only while custom shading is on. The literals 3, 8 and 20 must match those
    // in setCustomDepthShading and resetShadingDepths.
    const bool custom = (v->boolFlags & kCustomDepthShadingFlag) != 0;
    part(custom && v->shallowShadingDepth != 3.0, QString::number(v->shallowShadingDepth, 'g', 6));
    part(custom && v->safetyShadingDepth != 8.0, QString::number(v->safetyShadingDepth, 'g', 6));
    part(custom && v->deepShadingDepth != 20.0, QString::number(v->deepShadingDepth, 'g', 6));
    part(v->tileServiceBaseMap != 0, QString::number(v->tileServiceBaseMap));
    part((v->boolFlags & kFishingAiDisabledFlag) != 0, one);
    // Custom shading with all depths at 3, 8 and 20 sets no value, yet must not share the empty
    // key of plain shading; it returns the bare underscores.
    return any || custom ? key : QString();
}

void AppOptions::resetShadingDepths() {
    update([](AppOptionValues& v) {
        v.shallowShadingDepth = 3.0;
        v.safetyShadingDepth = 8.0;
        v.deepShadingDepth = 20.0;
    });
}

void AppOptions::resetFuelDefaults() {
    update([](AppOptionValues& v) {
        v.fuelUnit = 1;
        v.cruisingSpeed = 1.28611;
        v.fuelConsumption = 4.0;
    });
}

// The position in the list is the stored unit code, so the order must agree with distanceUnit;
// depthUnitChoices likewise follows depthUnit.
QStringList AppOptions::distanceUnitChoices() {
    return {QStringLiteral("km (Kilo Metres)"), QStringLiteral("mi (Miles)"), QStringLiteral("NM (Nautical Miles)")};
}

QStringList AppOptions::depthUnitChoices() { return {QStringLiteral("ft"), QStringLiteral("m"), QStringLiteral("fathom")}; }

QStringList AppOptions::networkModeChoices() {
    // Developer mode appends a third choice and rewords the first; positions 0 and 1 keep their
    // order in both lists.
    if (isDeveloperMode()) return {QStringLiteral("Offline"), QStringLiteral("Offline+Net"), QStringLiteral("Net Only")};
    return {QStringLiteral("Offline (Strict)"), QStringLiteral("Offline+Net")};
}

QStringList AppOptions::tileServiceCertificateChoices() {
    return {QStringLiteral("Do not use https"), QStringLiteral("Add SSL Certificate"),
            QStringLiteral("Use Bundled SSL Certificate")};
}

QStringList AppOptions::tileServiceBaseMapChoices() { return {QStringLiteral("None/Transparent"), QStringLiteral("Offline")}; }

// ----- Connections

NmeaConnectionSummary AppOptions::connectionSummary(int kind) const { return summarizeConnection(connectionArgs(kind)); }

bool AppOptions::hasAutoPilotConnection() const { return connectionArgs(kAutoPilotConnection) != nullptr; }

// Null for a kind outside the list as well as for an empty slot. The returned pointer keeps the
// record alive after the slot is replaced.
NmeaServiceArgsSharedPtr AppOptions::connectionArgs(int kind) const {
    const auto v = values();
    if (kind < 0 || kind >= static_cast<int>(v->nmeaConnections.size())) return nullptr;
    return v->nmeaConnections[static_cast<size_t>(kind)];
}

void AppOptions::setConnectionArgs(int kind, NmeaServiceArgsSharedPtr args) {
    if (kind < 0) return;
    update([&](AppOptionValues& v) {
        if (static_cast<size_t>(kind) >= v.nmeaConnections.size()) v.nmeaConnections.resize(static_cast<size_t>(kind) + 1);
        v.nmeaConnections[static_cast<size_t>(kind)] = std::move(args);
    });
}

// Stops are requested first, then the new record is stored, and the notification comes last, so a
// listener that reads the options finds the new connection. Serial ports take their own path
// because several roles may use one port with different open modes.
void AppOptions::setNmeaConnection(int kind, int type, const QString& name, int number) {
    const QString kindName = nmeaConnectionKindName(kind);
    NmeaServiceArgsSharedPtr fresh = makeNmeaServiceArgs(type, name, number, kind);
    const NmeaServiceArgsSharedPtr old = connectionArgs(kind);
    // A copy of the list, since the snapshot returned by values() may be released at the end of
    // this statement; the loops below see the roles as they were before any change.
    const auto list = values()->nmeaConnections;

    if (type != kNmeaSerialPort) {
        if (old) {
            // When fresh is null this test is skipped: the old reader is dealt with and the slot
            // is then emptied.
            if (fresh && *fresh == *old) {
                traceText(kindName.toStdString() + "SERVICE ARGS HAVENT CHANGED");
                return;
            }
            bool usedElsewhere = false;
            for (size_t i = 0; i < list.size(); ++i) {
                // Records are compared by content, not by pointer, and the role's own slot is left
                // out, as it would always match.
                if (static_cast<int>(i) != kind && list[i] && *list[i] == *old) usedElsewhere = true;
            }
            if (usedElsewhere) {
                traceText(kindName.toStdString() + " EXISTS IN OTHER FORM. OLD ONE WONT BE STOPPED");
            } else {
                traceText(kindName.toStdString() + " will be stopped if running.");
                requestNmeaServiceStop(summarizeConnection(old));
            }
        }
        setConnectionArgs(kind, fresh);
        notifyNmeaConnectionChanged();
        return;
    }

    // A serial port: every role on the same port shares one record whose
    // open mode is the union of the roles' modes.
    bool modeChanged = false;
    for (const auto& entry : list) {
        if (!entry || *entry != *fresh) continue;
        const int newMode = fresh->serial ? fresh->serial->openMode : kNmeaReadOnly;
        const int entryMode = entry->serial ? entry->serial->openMode : kNmeaReadOnly;
        // The entry already covers the wanted mode when OR adds no bit: 3 | 1 is still 3, while 1
        // | 2 gives 3 and needs a merge.
        if (entry->serial && entryMode == (entryMode | newMode)) {
            traceLine() << "Serial Port: " << " currInputMode does not need to change from "
                        << modeName(entryMode).toStdString() << " to " << modeName(entryMode).toStdString();
            continue;
        }
        const int merged = entryMode | newMode;
        traceLine() << fresh->serial->portName.toStdString() << " changed from " << modeName(entryMode).toStdString()
                    << " to " << modeName(merged).toStdString();
        // A new record is built because the existing one is shared with published snapshots that
        // other threads may be reading. Since fresh takes the merged mode, the next matching entry
        // is compared with the union so far.
        auto args = std::make_shared<NmeaServiceArgs>();
        args->type = kNmeaSerialPort;
        auto serial = std::make_shared<SerialPortConnectionInfo>(*fresh->serial);
        serial->openMode = merged;
        args->serial = std::move(serial);
        fresh = std::move(args);
        modeChanged = true;
    }
    // Done after the loop, so entries visited early also receive the final union, and all of them
    // change in one snapshot.
    if (modeChanged) {
        update([&](AppOptionValues& v) {
            for (auto& entry : v.nmeaConnections) {
                if (entry && *entry == *fresh) entry = fresh;
            }
        });
    }
    if (old) {
        // A widened mode rules out this early return, even for the same port, because the records
        // have changed.
        if (!modeChanged && *fresh == *old) {
            traceText(kindName.toStdString() + "SERVICE ARGS HAVENT CHANGED");
            return;
        }
        traceText(kindName.toStdString() + " CURRENT SERVICE SERIALPORT IS BEING STOPPED");
        requestNmeaServiceStop(summarizeConnection(old));
    }
    // Stands outside the test of old: a role that had no connection before can still widen the
    // mode of a port that another role is using.
    if (modeChanged) {
        traceText(kindName.toStdString() + " OPEN MODE CHANGED SERVICE SERIALPORT IS BEING STOPPED");
        requestNmeaServiceStop(summarizeConnection(fresh));
    }
    setConnectionArgs(kind, fresh);
    notifyNmeaConnectionChanged();
}

} // namespace qov
