#pragma once

// Instrument readings (wind, depth, water temperature) decoded from one
// sentence each, and the per-connection decoder that makes them.

#include "app/nmea/decode_errors.hpp"
#include "app/nmea/nmea0183.hpp"
#include "engine/base/export.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace nmea {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Wind reference codes.
// WindTrue and WindMagnetic are directions over ground (MWD); an MWV angle
// is measured from the bow, apparent (WindRelative) or true
// (WindTrueFromBow), and never stands for a direction over ground.
enum WindReference { WindNone = -1, WindTrue = 0, WindRelative = 1, WindMagnetic = 2, WindTrueFromBow = 3 };

// Bits of InstrumentsData::sentenceKinds.
enum InstrumentKind { KindDepth = 1, KindWind = 2, KindWaterTemperature = 4 };

inline bool isValidInstrumentValue(double v) { return !std::isnan(v); }

struct QOV_EXPORT InstrumentsData {
    double windSpeed = kNaN;        // m/s
    int windReference = WindNone;
    double windDirection = kNaN;    // degrees
    double depth = kNaN;            // metres
    double waterTemperature = kNaN; // degrees Celsius
    int sentenceKinds = 0;
    // Kinds (InstrumentKind bits) whose values were held and went stale: no
    // data of that kind came for a while, so its values are cleared. Only
    // the tracking service's current values carry it.
    int staleKinds = 0;
    // Kinds (InstrumentKind bits) whose sentence came with its value left
    // empty: the instrument has no value now (a sounder that lost the
    // bottom sends "$SDDPT,,0.5"). Merged, they clear the held value at
    // once, as going stale does.
    int absentKinds = 0;

    // The kinds (InstrumentKind bits) that have a value here.
    int presentKinds() const;
    // Takes every value present in `newer`; wind reference and direction go
    // together; the kinds become the newer record's kinds; a kind it brings
    // is no longer stale; a kind it says is absent is cleared and stale.
    void mergeFrom(const InstrumentsData& newer);
    // Clears the values of the kinds (InstrumentKind bits) and marks them
    // stale.
    void markStale(int kinds);
};

using InstrumentsDataSharedPtr = std::shared_ptr<InstrumentsData>;

class QOV_EXPORT RawInstrumentsDataIntf {
public:
    virtual ~RawInstrumentsDataIntf();
    // Decodes one sentence, replacing the previous values. True when it
    // carried a wind speed, a depth or a water temperature.
    virtual bool addSentence(std::string sentence) = 0;
    // A record of the current values, or null when none is present.
    virtual InstrumentsDataSharedPtr toInstrumentsData() = 0;
};

class QOV_EXPORT RawInstrumentsData : public RawInstrumentsDataIntf {
public:
    explicit RawInstrumentsData(DiagnosticSink sink = writeDiagnosticToStdout);

    bool addSentence(std::string sentence) override;
    InstrumentsDataSharedPtr toInstrumentsData() override;

    // The same as addSentence for a sentence already parsed.
    bool addParsed(const nmea0183::Sentence& sentence);

    void reset();

private:
    double windSpeed_ = kNaN;
    int windReference_ = WindNone;
    double windDirection_ = kNaN;
    double dbtDepth_ = kNaN;
    double dptDepth_ = kNaN;
    double dptOffset_ = kNaN;
    double waterTemperature_ = kNaN;
    int sentenceKinds_ = 0;
    int absentKinds_ = 0;
    DiagnosticSink sink_;
};

// Position, altitude and speed of a GGA, RMC or GLL sentence; NaN for
// what the sentence does not carry. A sentence the receiver marks as having
// no valid fix (RMC or GLL status V, GGA quality 0, mode indicator N) gives
// no values at all and sets `voidFix`: the receiver talks, but its position
// must not be used. `time` is the receiver's UTC time of the fix (any of the
// three), `date` its UTC date (RMC only).
struct GpsFixFields {
    double latitude = kNaN;
    double longitude = kNaN;
    double altitude = kNaN;   // metres (GGA)
    double speed = kNaN;      // m/s (RMC)
    std::optional<nmea0183::Time> time;
    std::optional<nmea0183::Date> date;
    bool voidFix = false;
    bool hasPosition() const { return !std::isnan(latitude) && !std::isnan(longitude); }
};

QOV_EXPORT GpsFixFields gpsFixOf(const nmea0183::Sentence& sentence);

// Parses `text` (checksum required) and takes its fix fields; a sentence
// that does not decode gives no fields and one diagnostic line on `sink`.
QOV_EXPORT GpsFixFields parseGpsFix(const std::string& text, const DiagnosticSink& sink = writeDiagnosticToStdout);

} // namespace nmea
