#pragma once

// Harmonic tide and current stations: levels, events (extremes, slack water,
// sun and moon events) and sampled series. A subordinate
// station corrects the events of its reference curve with offsets and
// interpolates levels between the corrected events.

#include "tides/core/constituents.hpp"
#include "tides/core/prediction_series.hpp"
#include "tides/core/skycal.hpp"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tidecore {

class StationHeader {
public:
    StationHeader(const Dstr& source, int32_t sourceIndex, const Dstr& name,
                  const Coordinates& coordinates, const Dstr& timeZone, bool isReferenceStation,
                  bool isCurrent)
        : source(source), sourceIndex(sourceIndex), name(name), coordinates(coordinates),
          timeZone(timeZone), isReferenceStation(isReferenceStation), isCurrent(isCurrent) {}

    const Dstr& source;
    int32_t sourceIndex;
    Dstr name;
    Coordinates coordinates;
    Dstr timeZone;
    bool isReferenceStation;
    bool isCurrent;
};

using MetaFieldVector = std::vector<std::pair<Dstr, Dstr>>;

class Station {
public:
    enum TideEventsFilter : int32_t { allEvents = 0, tideEventsOnly = 1, extremesOnly = 2 };
    enum Direction { forward, backward };

    Station(const Dstr& name, const StationHeader& header, const ConstituentSet& constituents,
            const Dstr& note, const CurrentBearing& ebbDirection,
            const CurrentBearing& floodDirection, const MetaFieldVector& metadata);
    virtual ~Station();

    virtual std::unique_ptr<Station> copy() const;
    virtual PredictionValue lowestLevelEstimate() const;
    virtual PredictionValue highestLevelEstimate() const;
    virtual PredictionValue levelAt(const Timestamp& t);
    // Adds the events whose time lies in [start, end).
    virtual void collectEvents(const Timestamp& start, const Timestamp& end,
                               EventOrganizer& organizer, TideEventsFilter filter);
    virtual bool isSubordinate() const { return false; }
    virtual bool hasFloodBegins() const { return true; }
    virtual bool hasEbbBegins() const { return true; }
    virtual void completeEvent(TideEvent& te);

    void setUnits(UnitsT units);
    void collectSamples(const Timestamp& start, const Timestamp& end, EventOrganizer& organizer);
    void extendEvents(EventOrganizer& organizer, Direction direction, Interval howMuch,
                      TideEventsFilter filter);
    // Appends the window's samples, with the extremes among them, and its
    // events, and sets the highest and lowest extreme.
    void fillPredictionVals(PredictionSeries& vals, const Timestamp& start, const Timestamp& end);
    UnitsT predictUnits() const { return Units::unsquared(constituents.valueUnits()); }

    Dstr name;
    const Coordinates& coordinates;
    const Dstr& timeZone;
    CurrentBearing ebbDirection;
    CurrentBearing floodDirection;
    Dstr note;
    bool isCurrent;
    double graphAspect;
    Interval step;
    const StationHeader* header;

protected:
    Station(const Station&) = default;

    // The reference curve's level with its datum (never interpolated).
    PredictionValue referenceLevelAt(const Timestamp& t);

    enum FunctionForm { derivativeForm, levelForm };
    PredictionValue f(FunctionForm form, const Timestamp& t, unsigned order,
                      const PredictionValue& level);
    // The zero of f between tl and tr (of opposite signs): the first whole
    // second at or past it, whatever the bracket it was searched in.
    Timestamp findRoot(Timestamp tl, Timestamp tr, FunctionForm form, const PredictionValue& level);
    // False when no extremum can be found (a curve without turning points).
    bool nextExtremum(const Timestamp& t, TideEvent& te);
    Timestamp findCrossing(const Timestamp& t1, const Timestamp& t2, PredictionValue level,
                           bool& rising);
    Timestamp findRelativeCrossing(Timestamp t1, Timestamp t2, const PredictionValue& level,
                                   bool& rising);

    ConstituentSet constituents;
    MetaFieldVector metadata;
    Interval minTimeAdd;
    Interval maxTimeAdd;

    // The exact events of collectEvents. With `settledAfter`, the search
    // stops once no event still to come can fall between settledAfter and
    // the first collected event after it (every later event lies after that
    // one): what a caller reads around that instant is then complete.
    void collectExactEvents(const Timestamp& start, const Timestamp& end, EventOrganizer& organizer,
                            TideEventsFilter filter, const Timestamp* settledAfter = nullptr);

private:
    // The extremum found from each search start: the searches of a
    // subordinate station start again and again from the extremes already
    // found. The search is a function of its start and the units, so a
    // remembered result is the one the search would give; emptied when the
    // units change, and when it grows large.
    struct FoundExtremum {
        bool found;
        Timestamp time;
        TideEvent::Kind kind;
    };
    std::unordered_map<int64_t, FoundExtremum> _extremumFrom;
    bool searchExtremum(const Timestamp& t, TideEvent& te);
    // Completed `sample` events every step from start on, before end.
    std::vector<TideEvent> samplesBetween(const Timestamp& start, const Timestamp& end);

    void collectSunMoonEvents(const Timestamp& start, const Timestamp& end,
                              EventOrganizer& organizer);
};

class SubordinateStation : public Station {
public:
    SubordinateStation(const Dstr& name, const StationHeader& header,
                       const ConstituentSet& constituents, const Dstr& note,
                       const CurrentBearing& ebbDirection, const CurrentBearing& floodDirection,
                       const MetaFieldVector& metadata, const Offsets& offsets);
    ~SubordinateStation() override;

    std::unique_ptr<Station> copy() const override;
    PredictionValue lowestLevelEstimate() const override;
    PredictionValue highestLevelEstimate() const override;
    PredictionValue levelAt(const Timestamp& t) override;
    void collectEvents(const Timestamp& start, const Timestamp& end, EventOrganizer& organizer,
                       TideEventsFilter filter) override;
    bool isSubordinate() const override { return true; }
    bool hasFloodBegins() const override { return !_offsets.floodBegins().isNull(); }
    bool hasEbbBegins() const override { return !_offsets.ebbBegins().isNull(); }
    void completeEvent(TideEvent& te) override;

protected:
    SubordinateStation(const SubordinateStation&) = default;

private:
    void clearCache();
    void fillCache(const Timestamp& t);
    void collectInterpolatedEvents(const Timestamp& start, const Timestamp& end,
                                   EventOrganizer& organizer);
    Timestamp interpolatedCrossing(const TideEvent& left, const TideEvent& right,
                                   const PredictionValue& m, bool& rising);

    Offsets _offsets;
    Timestamp uncleftt;
    Timestamp uncrightt;
    Timestamp subleftt;
    Timestamp subrightt;
    PredictionValue uncleftlevel;
    PredictionValue uncrightlevel;
    PredictionValue subleftlevel;
    PredictionValue subrightlevel;
    UnitsT cachedUnits = Units::zulu;
};

} // namespace tidecore
