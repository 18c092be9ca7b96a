#pragma once

// The process-wide settings object: every user option with its typed getters
// and setters, the options file, the data paths, the three NMEA connections,
// the saved map view, and the unit-aware text of figures.
//
// Setters change the options in memory only; a component that changes an
// option calls `save` right after. Options live in base units (metres,
// metres per second, US gallons, Kelvin, pascals, decimal degrees).
//
// Threads: setters run on the GUI thread; every change publishes a new
// immutable snapshot of the values, so reader threads (NMEA readers, route
// assistance, chart downloads) may call any getter at any time.

#include "app/core/map_state.hpp"
#include "app/core/nmea_connection.hpp"
#include "engine/base/export.hpp"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qov {

// Bits of boolFlags.
enum AppOptionFlag : uint32_t {
    kCustomDepthShadingFlag = 0x2,
    kDisableRasterSourcesFlag = 0x4,
    kUseRawSpeedFromSensorFlag = 0x8,
    kMagnifyTextAndIconsFlag = 0x10,
    kShowMagneticBearingFlag = 0x20,
    kDisableLightArcsFlag = 0x40,
    kTideCurrentsEnabledFlag = 0x80,
    kUseOnlyDepthFlag = 0x100,
    kFishingAiDisabledFlag = 0x200,
    kWeatherShadingDisabledFlag = 0x400,
};

// Every option value; one immutable copy is current at any time.
struct QOV_EXPORT AppOptionValues {
#define QOV_OPTION(name, Setter, Type, attr, def, format, written, accept) Type name = def;
#include "app/core/options_table.def"
#undef QOV_OPTION
    QString email;
    QString who = QStringLiteral("localhost");
    QString baseMap = QStringLiteral("basemap");
    std::vector<NmeaServiceArgsSharedPtr> nmeaConnections = std::vector<NmeaServiceArgsSharedPtr>(3);
};

class QOV_EXPORT AppOptions {
public:
    // The process-wide object, created on first use (after the storage root
    // was prepared) and never destroyed.
    static AppOptions& instance();

    // Defaults, then the options file and the saved map view under the
    // current storage root. Tests make their own objects.
    AppOptions();
    AppOptions(const AppOptions&) = delete;
    AppOptions& operator=(const AppOptions&) = delete;

    std::shared_ptr<const AppOptionValues> values() const;

    // ----- Persistence
    // Writes the options file; failures are dropped (the next save tries again).
    void save() const;
    // Same, reporting a failure with its message; false when nothing was written.
    bool trySave(QString* error = nullptr) const;
    // A file that cannot be read (not XML, nested deeper or larger than the
    // file ever is) is renamed "opts.damaged-<UTC time>" and the defaults stay;
    // takeLoadProblem then says so, once.
    void loadOptions();
    QString takeLoadProblem();
    static constexpr int kOptionsFileMaxDepth = 32;
    // The file is a few kilobytes: one larger than this is damaged, and is
    // never read whole.
    static constexpr int64_t kOptionsFileMaxBytes = int64_t(1) << 20;
    // The file's text for the current values, and reading such a text; why a
    // text was refused (nothing applied), empty when it was read.
    QString optionsText() const;
    QString applyOptionsText(const QString& text);
    PersistentMapStateSharedPtr persistentMapState() const { return mapState; }
    // Writes the view atomically to mapStatePath; empty on success (or with
    // no storage root), else why it was not written.
    QString saveMapState() const;
    QString storageRoot() const;

    // ----- Plain options
#define QOV_OPTION(name, Setter, Type, attr, def, format, written, accept) \
    Type name() const;                                                     \
    void set##Setter(Type value);
#define QOV_OPTION_NOSET(name, Type, attr, def, format, written, accept) Type name() const;
#include "app/core/options_table.def"
#undef QOV_OPTION_NOSET
#undef QOV_OPTION
    // 0 km, 1 statute miles, 2 nautical miles; a stored value outside 0..2 reads 0.
    int32_t distanceUnit() const;
    // 0 feet, 1 metres, 2 fathoms; a stored value outside 0..2 reads 0.
    int32_t depthUnit() const;
    QString email() const;
    void setEmail(const QString& value);
    QString who() const;
    void setWho(const QString& value);
    QString baseMap() const;
    // An empty text is ignored.
    void setBaseMap(const QString& value);

    // ----- Flags of boolFlags
    bool customDepthShading() const { return hasFlags(kCustomDepthShadingFlag); }
    // Clearing it also resets the shading depths to 3, 8, 20.
    void setCustomDepthShading(bool on);
    bool disableRasterSources() const { return hasFlags(kDisableRasterSourcesFlag); }
    void setDisableRasterSources(bool on) { setFlags(on, kDisableRasterSourcesFlag); }
    bool useRawSpeedFromSensor() const { return hasFlags(kUseRawSpeedFromSensorFlag); }
    void setUseRawSpeedFromSensor(bool on) { setFlags(on, kUseRawSpeedFromSensorFlag); }
    bool magnifyTextAndIcons() const { return hasFlags(kMagnifyTextAndIconsFlag); }
    void setMagnifyTextAndIcons(bool on) { setFlags(on, kMagnifyTextAndIconsFlag); }
    bool showMagneticBearing() const { return hasFlags(kShowMagneticBearingFlag); }
    void setShowMagneticBearing(bool on) { setFlags(on, kShowMagneticBearingFlag); }
    bool disableLightArcs() const { return hasFlags(kDisableLightArcsFlag); }
    void setDisableLightArcs(bool on) { setFlags(on, kDisableLightArcsFlag); }
    bool tideCurrentsEnabled() const { return hasFlags(kTideCurrentsEnabledFlag); }
    void setTideCurrentsEnabled(bool on) { setFlags(on, kTideCurrentsEnabledFlag); }
    bool useOnlyDepth() const { return hasFlags(kUseOnlyDepthFlag); }
    void setUseOnlyDepth(bool on) { setFlags(on, kUseOnlyDepthFlag); }
    bool fishingAiDisabled() const { return hasFlags(kFishingAiDisabledFlag); }
    void setFishingAiDisabled(bool on) { setFlags(on, kFishingAiDisabledFlag); }
    bool weatherShadingDisabled() const { return hasFlags(kWeatherShadingDisabledFlag); }
    void setWeatherShadingDisabled(bool on) { setFlags(on, kWeatherShadingDisabledFlag); }
    bool hasFlags(uint32_t mask) const;
    void setFlags(bool on, uint32_t mask);
    void clearFlags();

    // ----- Autopilot sentences (0 RMB, 1 RMC, 2 APB, 3 XTE, 4 BWC)
    bool autoPilotSentenceEnabled(int index) const;
    void setAutoPilotSentenceEnabled(int index, bool on);
    static QString autoPilotSentenceName(int index);
    static uint32_t defaultAutoPilotSentenceFlags() { return 15u; }
    void resetAutoPilotSentences() { setAutoPilotSentenceFlags(defaultAutoPilotSentenceFlags()); }
    bool hasAutoPilotSentenceFlags(uint32_t mask) const;
    void setAutoPilotSentenceFlags(bool on, uint32_t mask);

    // ----- Alarm thresholds by alarm bit (1, 2, 4, 8)
    double nmeaAlarmThreshold(int bit) const;
    void setNmeaAlarmThreshold(int bit, double value);
    static double defaultAlarmThreshold(int bit);
    void resetAlarmThresholds();

    // ----- Comfortable weather values by kind (1 wave, 2 precipitation,
    // 3 pressure, 4 temperature, 5 gust)
    double comfortableValue(int kind) const;
    int64_t comfortableValueCentis(int kind) const;
    void setComfortableValue(int kind, double value);
    int64_t comfortableWaveHeightCentis() const;
    int64_t comfortableTemperatureCentis() const;

    // ----- Weather display units by quantity (0 temperature, 1 wind,
    // 2 pressure, 3 precipitation)
    int weatherUnit(int kind) const;
    void setWeatherUnit(int kind, int unit);
    int windSpeedUnitCode() const;

    // ----- Derived values
    bool isDuskColourScheme() const { return colourScheme() != 0; }
    QString styleUrl() const;
    QString tileCacheKey() const;
    static int routeEdgeSearchSize() { return 50; }
    static float assistanceSpeedHint() { return 2.5722f; }
    void resetShadingDepths();
    void resetFuelDefaults();

    static QStringList distanceUnitChoices();
    static QStringList depthUnitChoices();
    static QStringList networkModeChoices();
    static QStringList tileServiceCertificateChoices();
    static QStringList tileServiceBaseMapChoices();

    // ----- NMEA connections (0 GPS, 1 AIS, 2 autopilot)
    NmeaConnectionSummary gpsConnection() const { return connectionSummary(kGpsConnection); }
    NmeaConnectionSummary aisConnection() const { return connectionSummary(kAisConnection); }
    NmeaConnectionSummary autoPilotConnection() const { return connectionSummary(kAutoPilotConnection); }
    NmeaConnectionSummary connectionSummary(int kind) const;
    bool hasAutoPilotConnection() const;
    NmeaServiceArgsSharedPtr connectionArgs(int kind) const;
    void setConnectionArgs(int kind, NmeaServiceArgsSharedPtr args);
    void setGpsConnection(int type, const QString& name, int number) { setNmeaConnection(kGpsConnection, type, name, number); }
    void setAisConnection(int type, const QString& name, int number) { setNmeaConnection(kAisConnection, type, name, number); }
    void setAutoPilotConnection(int type, const QString& name, int number) {
        setNmeaConnection(kAutoPilotConnection, type, name, number);
    }
    // Replaces a connection and stops the reader of the old one unless
    // another role still uses it; roles on one serial port share its modes.
    void setNmeaConnection(int kind, int type, const QString& name, int number);

    // ----- Paths under the storage root
    QString topDirForFiles() const;
    QString optionsFilePath() const;
    QString mapStatePath() const;
    QString rparamsPath() const;
    QString trackExportTempPath() const;
    QString weatherTilesetJsonPath(int predictionType) const;
    QString lakeTempJsonPath(int kind) const;
    QString geomagFolder() const;
    QString wmmCoefficientsPath() const;
    QString geoidFilePath() const;
    QString userCertificatePath() const;
    QString tileCachePath() const;
    static QString vectorChartStoreName() { return QStringLiteral("dodiradod"); }
    static QString rasterChartStoreName() { return QStringLiteral("qovraster"); }
    QString vectorChartStorePath() const;
    QString rasterChartStorePath() const;
    static QString weatherSourceName(int predictionType);
    QString weatherSourceStorePath(int predictionType) const;
    static QString lakeTempSourceName(int kind);
    QString lakeTempStorePath(int kind) const;
    QString tideDbPath() const;
    QString tileServiceCertificatePath() const;
    QString exportsFolder() const;

    // ----- Unit-aware text
    QString speedUnitLabel() const;
    QString distanceUnitLabel() const;
    QString shortDistanceUnitLabel() const;
    QString depthUnitLabel() const;
    QString unitAbbreviation(bool speed) const;
    QString bearingSuffix() const;
    QString weatherUnitLabel(int predictionType) const;
    QString formatSpeedValue(double metresPerSecond) const;
    QString formatAverageSpeed(double metres, int64_t milliseconds) const;
    QString formatSpeedAndAngle(double metresPerSecond, double angleDegrees, int kind) const;
    double speedToMetresPerSecond(double speed) const;
    QString formatDistanceValue(double metres) const;
    QString formatDistanceShort(double metres) const;
    QString formatDistanceWords(float metres) const;
    QString formatAnchorAlarmRadius() const;
    // A radius in metres as the anchor circle's label writes it.
    QString formatAnchorAlarmRadius(double metres) const;
    QString formatElevationValue(double metres) const;
    QString formatPace(double metres, int64_t milliseconds) const;
    QString formatDepthValue(double metres) const;
    QString formatDepth(double metres) const;
    QString formatDepthCentimetres(float centimetres) const;
    QString formatFuelValue(double gallons) const;
    QString formatFuel(double gallons) const;
    static QString formatCelsius(double celsius);
    QString formatWeatherValue(double value, int predictionType) const;
    QString formatLatitude(double degrees) const;
    // A longitude beyond +-180 is shown on its meridian in [-180, 180).
    QString formatLongitude(double degrees) const;

private:
    void update(const std::function<void(AppOptionValues&)>& change);
    void readMapState();

    std::shared_ptr<const AppOptionValues> current;
    PersistentMapStateSharedPtr mapState;
    QString loadProblem;
};

// A chart key as the source set-up hands it to the map: empty, or eight
// bytes each written "0x" and two hexadecimal digits, joined by commas.
QOV_EXPORT bool isChartKeyText(const QString& text);

// Whether a comfortable weather value (base unit) can be stored: finite, not
// negative, and its hundredths fit the engine's unsigned 32-bit values.
QOV_EXPORT bool isAcceptableComfortableValue(double value);

// The read-only folder shipped beside the program: the one chosen with
// setAssetsFolder (an embedding host's), else $QOV_APP_ASSETS_DIR when set
// and not empty, else the program's folder + "/../Resources".
QOV_EXPORT QString assetsFolder();
// Chooses the assets folder for the process; empty: back to the default.
QOV_EXPORT void setAssetsFolder(const QString& folder);
QOV_EXPORT QString assetPath(const QString& relative);
// Alarm sounds by alarm bit (1, 2, 4, 8); other bits give the assets folder.
QOV_EXPORT QString alarmSoundPath(int alarmBit);
QOV_EXPORT QString alertSoundPath();
QOV_EXPORT QString bundledCertificatePath();

} // namespace qov
