/*
 * Predicts water levels and current events by finding where a harmonic curve or its slope passes
 * through zero. A base station searches the curve itself: nextExtremum steps from one turning
 * point to the next, findRoot pins each down to the second, and completeEvent fills in the level.
 * A subordinate station runs the same searches on the reference curve, then shifts times and
 * scales levels by its offsets, keeping the uncorrected values so that levels and slacks between
 * two events can be interpolated. Event windows include their start and exclude their end. Both
 * classes remember earlier results, which depend on the units in force.
 */
#include "tides/core/station.hpp"

#include "tides/core/settings.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tidecore {

namespace {
// How far the bracket searches may widen, by doubling from one day, before
// they give up on a curve that has no events at all.
constexpr int maxDoublings = 12;
// The extremum search gives up beyond this span (a curve without turning
// points, or one whose derivative bounds are unusable).
constexpr int64_t maxExtremumSearch = 400 * 86400;
// A backstop for findRoot's main loop. On reaching it the loop stops with a bracket that still
// holds the zero, and the halving down to one second carries on from there.
constexpr int maxRootPasses = 100000;
} // namespace

// The station keeps the address of header_, not a copy of the object, so the header passed in must
// outlive the station. Whether this is a current station is settled here, from the units of the
// constituents, and decides later which events and offsets apply.
Station::Station(const Dstr& name_, const StationHeader& header_,
                 const ConstituentSet& constituents_, const Dstr& note_,
                 const CurrentBearing& ebb, const CurrentBearing& flood,
                 const MetaFieldVector& metadata_)
    : name(name_), coordinates(header_.coordinates), timeZone(header_.timeZone),
      ebbDirection(ebb), floodDirection(flood), note(note_),
      isCurrent(Units::isCurrent(constituents_.valueUnits())),
      graphAspect(Global::settings()["ga"].doubleValue), step(Global::oneHour), header(&header_),
      constituents(constituents_), metadata(metadata_) {}

Station::~Station() = default;

std::unique_ptr<Station> Station::copy() const { return std::unique_ptr<Station>(new Station(*this)); }

// The datum less the largest amplitude the constituents estimate: with a datum of 3.0 and an
// amplitude of 4.5 the range runs from -1.5 here to 7.5 in highestLevelEstimate. No curve is
// searched, so the tides of a given day may stay well inside it.
PredictionValue Station::lowestLevelEstimate() const {
    return constituents.datum() - constituents.maxAmplitudeHeuristic();
}
PredictionValue Station::highestLevelEstimate() const {
    return constituents.datum() + constituents.maxAmplitudeHeuristic();
}

// Currents keep their units, since a length unit means nothing for them. For heights the
// remembered extremes are dropped along with the change, so that no search result obtained under
// the old units is handed out afterwards.
void Station::setUnits(UnitsT units) {
    if (isCurrent)
        return;
    constituents.setLengthUnits(units);
    _extremumFrom.clear();
}

PredictionValue Station::referenceLevelAt(const Timestamp& t) {
    PredictionValue v = constituents.derivativeAt(t, 0);
    // The conversion must come before the datum is added: the square root that leads from knots
    // squared to knots applies to the harmonic sum alone. findCrossing undoes the two steps in the
    // opposite order.
    if (v.Units() == Units::knotsSquared)
        v.convert(Units::knots);
    v += constituents.datum();
    return v;
}

PredictionValue Station::levelAt(const Timestamp& t) { return referenceLevelAt(t); }

// The function whose zero findRoot seeks, and its slopes. In derivativeForm everything moves up
// one order, so order 0 is the curve's slope and order 1 its second derivative. The level is a
// constant, so it is subtracted at order 0 and drops out of the slopes.
PredictionValue Station::f(FunctionForm form, const Timestamp& t, unsigned order,
                           const PredictionValue& level) {
    if (form == derivativeForm)
        return constituents.derivativeAt(t, order + 1);
    PredictionValue v = constituents.derivativeAt(t, order);
    if (order == 0)
        v -= level;
    return v;
}

// Newton's method kept inside a bracket, with bisection whenever a Newton step can't be relied on.
// The two ends must have values of opposite sign, neither of them zero, and tl must come before
// tr; callers deal with exact zeros first. The result is the zero itself if a probe hits it,
// otherwise the bracket's right end.
Timestamp Station::findRoot(Timestamp tl, Timestamp tr, FunctionForm form,
                            const PredictionValue& level) {
    PredictionValue fl = f(form, tl, 0, level);
    PredictionValue fr = f(form, tr, 0, level);
    TIDE_REQUIRE(fl.val() != 0.0 && fr.val() != 0.0);
    TIDE_REQUIRE(tl < tr);
    // From here on each value is multiplied by scale, so that the curve rises through the zero
    // whichever way it really runs. The rest relies on this: a negative value belongs to the left
    // end and a positive one to the right.
    double scale = 1.0;
    if (fl > PredictionValue()) {
        scale = -1.0;
        fl = -fl;
        fr = -fr;
    }
    TIDE_REQUIRE(fl.val() < 0.0 && fr.val() > 0.0);

    Timestamp t;
    PredictionValue ft, fp, bound;
    const PredictionValue zero;
    for (int pass = 0; (tr - tl) > Global::eventPrecision && pass < maxRootPasses; ++pass) {
        // The first pass has no point yet and must bisect. Later passes also bisect when the last
        // step missed its target, which after a Newton step is half the previous distance from
        // zero.
        bool bisect = t.isNull() || ft.abs() > bound;
        if (!bisect) {
            // A Newton step of ft / fp must land inside the bracket, so the slope has to be
            // steeper than the line from this point to the far end. With ft at 0.6 and 300 s of
            // room to the left, a slope of 0.002 per second or less means bisecting. The test also
            // throws out zero and negative slopes.
            if (ft > zero)
                bisect = fp <= ft / double((t - tl).s());
            else
                bisect = fp <= -ft / double((tr - t).s());
        }
        if (!bisect) {
            TIDE_REQUIRE(fp.val() != 0.0);
            const double step = -ft.val() / fp.val();
            // Rounds to the nearest whole second, as the cast alone would cut toward zero: a step
            // of -7.6 becomes -8.1 and then -8. A step shorter than eventPrecision is stretched to
            // that length toward the zero, so that the search keeps moving and the zero gets boxed
            // in from the other side.
            Interval dt(int64_t(step < 0.0 ? step - 0.5 : step + 0.5));
            if (dt.abs() < Global::eventPrecision)
                dt = ft.val() < 0.0 ? Global::eventPrecision : -Global::eventPrecision;
            t += dt;
            bound = ft.abs() / 2.0;
            if (t >= tr || t <= tl)
                bisect = true;
        }
        if (bisect) {
            t = tl + (tr - tl) / 2;
            // After halving, the next value need only be no worse than the larger of the two end
            // values, a looser target than the one a Newton step sets.
            bound = fr > -fl ? fr : -fl;
        }
        ft = f(form, t, 0, level) * scale;
        if (ft.val() == 0.0)
            return t;
        if (ft > zero) {
            tr = t;
            fr = ft;
        } else {
            tl = t;
            fl = ft;
        }
        if (!((tr - tl) > Global::eventPrecision) || pass + 1 >= maxRootPasses)
            break; // the search ends here; no slope is wanted
        fp = f(form, t, 1, level) * scale;
    }
    // Moves the bracket's end on the zero's side to `at`; true when `at` is
    // the zero itself.
    const auto narrowAt = [&](const Timestamp& at) {
        ft = f(form, at, 0, level) * scale;
        if (ft.val() == 0.0)
            return true;
        if (ft > zero)
            tr = at;
        else
            tl = at;
        return false;
    };
    // Where in the last 15 s the bracket ends depends on where the search
    // began (the start of the window, the previous event). Narrowed on down
    // to one second, it ends on the first whole second at or past the zero,
    // the same from every start: an event does not move with the time the
    // prediction is asked at. Over a few seconds the curve is a straight
    // line to well within a second, so the two seconds around the line's
    // zero nearly always close the bracket; halving closes what they leave.
    if ((tr - tl) > Interval(1)) {
        // The line's zero as a share of the span. With fl at -0.2, fr at 0.6 and 12 s between them
        // the share is 0.25, so past is 3 and the probes are tl + 3 s and tl + 2 s. If the first
        // is positive and the second negative, one second is left and the halving below has
        // nothing to do.
        double share = -fl.val() / (fr.val() - fl.val());
        if (!(share >= 0.0 && share <= 1.0))
            share = 0.5;
        const int64_t span = (tr - tl).s();
        const int64_t past = std::clamp<int64_t>(int64_t(std::ceil(double(span) * share)), 1, span);
        // Both probes are worked out from the old tl before the loop runs, although narrowAt moves
        // the ends. The test against tl and tr skips a probe that the first one has already put
        // outside the bracket.
        for (const Timestamp& probe : {tl + Interval(past), tl + Interval(past - 1)}) {
            if (tl < probe && probe < tr && narrowAt(probe))
                return probe;
        }
    }
    while ((tr - tl) > Interval(1)) {
        t = tl + (tr - tl) / 2;
        if (narrowAt(t))
            return t;
    }
    // Returning the right end matters to the callers that walk along the curve: at this second the
    // slope has already changed sign, so a search for the next extremum that starts here doesn't
    // find the same one again.
    return tr;
}

// Remembers the outcome of searchExtremum by starting second, failures included, so that
// overlapping windows don't repeat the work. At 8192 entries the whole map is emptied. When
// nothing is found te is left as it was, which is why the search writes to a local event: it may
// set the kind before it gives up.
bool Station::nextExtremum(const Timestamp& t, TideEvent& te) {
    constexpr std::size_t remembered = 8192;
    auto it = _extremumFrom.find(t.timet());
    if (it == _extremumFrom.end()) {
        if (_extremumFrom.size() >= remembered)
            _extremumFrom.clear();
        TideEvent found;
        const bool ok = searchExtremum(t, found);
        it = _extremumFrom.emplace(t.timet(), FoundExtremum{ok, found.time, found.kind}).first;
    }
    if (!it->second.found)
        return false;
    te.time = it->second.time;
    te.kind = it->second.kind;
    return true;
}

// Walks right from t in steps too short to jump over a pair of turning points, until the slope
// changes sign, then hands that bracket to findRoot. The step lengths rest on maxDerivative being
// a true upper bound for the second and third derivatives; a bound that is too small could lose
// extremes.
bool Station::searchExtremum(const Timestamp& t, TideEvent& te) {
    const PredictionValue d2 = constituents.maxDerivative(2);
    const PredictionValue d3 = constituents.maxDerivative(3);
    if (!(d2.val() > 0.0) || !(d3.val() > 0.0))
        return false;
    const Timestamp limit = t + Interval(maxExtremumSearch);

    Timestamp tl = t;
    PredictionValue fl = constituents.derivativeAt(tl, 1);
    // An extremum exactly at t doesn't count: the start moves on until the slope is no longer
    // zero. This lets a caller continue from the event it was just given, and gives findRoot the
    // nonzero left end it requires.
    while (fl.val() == 0.0) {
        tl += Global::eventPrecision;
        if (tl > limit)
            return false;
        fl = constituents.derivativeAt(tl, 1);
    }
    // A falling curve reaches a minimum next, a rising one a maximum. The slope is then scaled to
    // be negative, so the loop below has to look for one kind of sign change only.
    double scale = 1.0;
    if (fl.val() < 0.0) {
        te.kind = TideEvent::minimum;
    } else {
        te.kind = TideEvent::maximum;
        scale = -1.0;
        fl = -fl;
    }
    Timestamp tr;
    for (;;) {
        // The slope can't reach zero sooner than q1, nor the second derivative sooner than q2. If
        // the slope is moving away from zero, both waits add up. If it is approaching, it keeps
        // one direction for q2 and can cross only once, so the longer wait will do. With a slope
        // of 0.02 and d2 of 0.00001, q1 is 2000 s; if q2 is 3000 s, the step is 5000 s when moving
        // away and 3000 s when approaching.
        const double q1 = fl.abs() / d2;
        PredictionValue f2 = constituents.derivativeAt(tl, 2) * scale;
        const double q2 = f2.abs() / d3;
        if (!std::isfinite(q1) || !std::isfinite(q2))
            return false;
        // The cap keeps the conversion to an integer in range when the quotient is huge; the limit
        // check further down then ends the search.
        const Interval dt1(int64_t(std::min(q1, 1e12)));
        const Interval dt2(int64_t(std::min(q2, 1e12)));
        Interval dt = f2.val() < 0.0 ? dt1 + dt2 : (dt1 > dt2 ? dt1 : dt2);
        if (dt < Global::eventPrecision)
            dt = Global::eventPrecision;
        tr = tl + dt;
        if (tr > limit)
            return false;
        PredictionValue fr = constituents.derivativeAt(tr, 1) * scale;
        // A right end exactly on a zero is pushed onward, because findRoot refuses a zero at
        // either end. If the slope is still negative after that, the curve only levelled off there
        // and the walk goes on.
        while (fr.val() == 0.0) {
            tr += Global::eventPrecision;
            if (tr > limit)
                return false;
            fr = constituents.derivativeAt(tr, 1) * scale;
        }
        if (fr.val() > 0.0)
            break;
        tl = tr;
        fl = fr;
    }
    te.time = findRoot(tl, tr, derivativeForm, PredictionValue());
    return true;
}

// Takes a level as the user sees it, datum included, and turns it into one on the bare harmonic
// curve: with a datum of 3.2, a level of 5.0 becomes 1.8. For a curve kept in knots squared the
// conversion comes after the subtraction.
Timestamp Station::findCrossing(const Timestamp& t1, const Timestamp& t2, PredictionValue level,
                                bool& rising) {
    level -= constituents.datum();
    if (constituents.valueUnits() != level.Units())
        level.convert(constituents.valueUnits());
    return findRelativeCrossing(t1, t2, level, rising);
}

// Expects at most one crossing between the two times, as between neighbouring extremes, because it
// looks at the signs of the two ends only. Ends on the same side give a null time, and so do equal
// values, in which case rising is not set. An end lying exactly on the level is returned as it is,
// since findRoot would refuse it.
Timestamp Station::findRelativeCrossing(Timestamp t1, Timestamp t2, const PredictionValue& level,
                                        bool& rising) {
    if (t1 > t2)
        std::swap(t1, t2);
    PredictionValue f1 = constituents.derivativeAt(t1, 0) - level;
    PredictionValue f2 = constituents.derivativeAt(t2, 0) - level;
    if (f1 == f2)
        return Timestamp();
    const PredictionValue zero;
    if (f1 < zero) {
        rising = true;
    } else {
        rising = f2 > zero;
        if (!rising) {
            f1 = -f1;
            f2 = -f2;
        }
    }
    if (f1.val() == 0.0)
        return t1;
    if (f2.val() == 0.0)
        return t2;
    if (f1 < zero && f2 > zero)
        return findRoot(t1, t2, levelForm, level);
    return Timestamp();
}

// The uncorrected fields stay null because a station without offsets has nothing to correct. Sun
// and moon events carry no water level.
void Station::completeEvent(TideEvent& te) {
    te.isCurrent = isCurrent;
    te.uncorrectedEventTime = Timestamp();
    te.uncorrectedEventLevel = NullablePredictionValue();
    if (te.isSunOrMoonEvent())
        te.level = NullablePredictionValue();
    else
        te.level = levelAt(te.time);
}

void Station::collectEvents(const Timestamp& start, const Timestamp& end,
                            EventOrganizer& organizer, TideEventsFilter filter) {
    static_assert(Global::eventPrecision.s() > Global::zeroInterval.s(), "event precision");
    if (!(start < end))
        return;
    collectExactEvents(start, end, organizer, filter);
    if (filter == allEvents)
        collectSunMoonEvents(start, end, organizer);
}

void Station::collectExactEvents(const Timestamp& start, const Timestamp& end,
                                 EventOrganizer& organizer, TideEventsFilter filter,
                                 const Timestamp* settledAfter) {
    // An event's corrected time is its reference time plus an offset between minTimeAdd and
    // maxTimeAdd, so the reference curve is searched over a shifted window. With offsets from -20
    // to +50 minutes, events between 10:00 and 12:00 come from reference times between 09:10 and
    // 12:20. Those that still land outside are dropped by inWindow.
    Timestamp loopStart = start - maxTimeAdd;
    const Timestamp loopEnd = end - minTimeAdd;
    auto inWindow = [&](const TideEvent& e) { return e.time >= start && e.time < end; };
    // Every event still to come lies at or after loopStart + minTimeAdd (an
    // extremum after loopStart, a slack at or after it, each moved by at
    // least minTimeAdd).
    auto settled = [&] {
        if (!settledAfter)
            return false;
        auto next = organizer.upper_bound(*settledAfter);
        return next != organizer.end() && loopStart + minTimeAdd > next->first;
    };
    while (loopStart <= loopEnd && !settled()) {
        const Timestamp previous = loopStart;
        TideEvent te;
        if (!nextExtremum(loopStart, te))
            break;
        // Taken before completeEvent, which may move te.time by an offset. The walk must go on in
        // reference time, or extremes would be skipped or met twice.
        loopStart = te.time;
        const TideEvent::Kind kind = te.kind;
        completeEvent(te);
        if (inWindow(te))
            organizer.add(te);

        // Between the previous turning point and this one the curve runs one way, so there is at
        // most one slack: flood begins on the way up to a maximum, ebb begins on the way down to a
        // minimum. A current that doesn't pass through zero in between gives a null time and no
        // event.
        if (filter != extremesOnly && isCurrent &&
            ((kind == TideEvent::maximum && hasFloodBegins()) ||
             (kind == TideEvent::minimum && hasEbbBegins()))) {
            bool rising = false;
            Timestamp t = findCrossing(previous, loopStart, PredictionValue(predictUnits(), 0.0), rising);
            if (!t.isNull()) {
                TideEvent s;
                s.time = t;
                s.kind = rising ? TideEvent::slackFloodBegins : TideEvent::slackEbbBegins;
                completeEvent(s);
                if (inWindow(s))
                    organizer.add(s);
            }
        }
    }
}

void Station::collectSunMoonEvents(const Timestamp& start, const Timestamp& end,
                                   EventOrganizer& organizer) {
    const Dstr mask = Global::settings()["em"].textValue;
    // A letter present in the "em" setting suppresses its kind of event; find gives a negative
    // result when the letter is absent. Without coordinates rises and sets are left out, while the
    // phases, which don't depend on the place, are still collected.
    const bool sunrises = mask.find('S') < 0, sunsets = mask.find('s') < 0;
    const bool moonrises = mask.find('M') < 0, moonsets = mask.find('m') < 0;
    const bool phases = mask.find('p') < 0;
    if (!coordinates.isNull()) {
        auto riseSet = [&](Skycal::Body body, bool rises, bool sets, TideEvent::Kind riseKind) {
            if (!rises && !sets)
                return;
            Timestamp t = start;
            TideEvent e;
            while (Skycal::nextRiseOrSet(t, coordinates, body, e, end) && e.time < end) {
                if ((e.kind == riseKind && rises) || (e.kind != riseKind && sets)) {
                    completeEvent(e);
                    organizer.add(e);
                }
                // Each search begins at the event just found and looks strictly after it, so the
                // loop moves forward even when the event was masked out.
                t = e.time;
            }
        };
        riseSet(Skycal::sun, sunrises, sunsets, TideEvent::sunrise);
        riseSet(Skycal::moon, moonrises, moonsets, TideEvent::moonrise);
    }
    if (phases) {
        Timestamp t = start;
        TideEvent e;
        for (;;) {
            Skycal::nextMoonPhase(t, e);
            if (!(e.time < end))
                break;
            completeEvent(e);
            organizer.add(e);
            t = e.time;
        }
    }
}

std::vector<TideEvent> Station::samplesBetween(const Timestamp& start, const Timestamp& end) {
    TIDE_REQUIRE(step > Global::zeroInterval);
    TIDE_REQUIRE(start <= end);
    std::vector<TideEvent> out;
    // One more than the whole steps that fit, to allow for a remainder: 10 hours at a 3 hour step
    // gives 4 samples, at 0, 3, 6 and 9 hours. When the step divides the span exactly, one place
    // stays unused.
    out.reserve(std::size_t((end - start).s() / step.s() + 1));
    TideEvent te;
    te.kind = TideEvent::sample;
    for (Timestamp t = start; t < end; t += step) {
        te.time = t;
        completeEvent(te);
        out.push_back(te);
    }
    return out;
}

void Station::collectSamples(const Timestamp& start, const Timestamp& end,
                             EventOrganizer& organizer) {
    for (const TideEvent& te : samplesBetween(start, end))
        organizer.add(te);
}

// Grows the organizer from its outermost event, which is why it can't be empty. The window reaches
// one minute past that event, so the new stretch overlaps the old one and leaves no gap at the
// join.
void Station::extendEvents(EventOrganizer& organizer, Direction direction, Interval howMuch,
                           TideEventsFilter filter) {
    TIDE_REQUIRE(howMuch > Global::zeroInterval);
    TIDE_REQUIRE(!organizer.empty());
    if (direction == backward) {
        const Timestamp first = organizer.begin()->first;
        collectEvents(first - howMuch, first + Global::oneMinute, organizer, filter);
    } else {
        const Timestamp last = organizer.rbegin()->first;
        collectEvents(last - Global::oneMinute, last + howMuch, organizer, filter);
    }
}

void Station::fillPredictionVals(PredictionSeries& vals, const Timestamp& start, const Timestamp& end) {
    // The samples as an organizer would keep them: one within 59 s of the
    // last one kept is dropped (only a step under a minute does that).
    std::vector<TideEvent> samples;
    // The comparison is with the last sample kept, not the last one seen: at a 20 s step the
    // samples at 0, 60 and 120 s remain.
    for (const TideEvent& te : samplesBetween(start, end))
        if (samples.empty() || te.time - samples.back().time > Global::duplicateEventInterval)
            samples.push_back(te);
    EventOrganizer events;
    collectEvents(start, end, events, allEvents);
    // The samples with the extremes among them in time order; a sample comes
    // before an extremum at the same instant.
    vals.samples.reserve(samples.size() + events.size());
    auto sample = samples.begin();
    auto take = [&](const TideEvent& te) { vals.samples.push_back({te.time.timet(), te.level.val()}); };
    for (const auto& e : events) {
        const TideEvent& te = e.second;
        if (te.kind != TideEvent::maximum && te.kind != TideEvent::minimum)
            continue;
        for (; sample != samples.end() && !(te.time < sample->time); ++sample)
            take(*sample);
        take(te);
    }
    for (; sample != samples.end(); ++sample)
        take(*sample);
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    bool any = false;
    for (const auto& e : events) {
        const TideEvent& te = e.second;
        // Events without a level, such as sunrise, are passed on as NaN. The lowest and highest
        // values come from the extremes alone, and with no extreme in the window both pointers are
        // cleared instead of holding infinities.
        const double v = te.level.isNull() ? std::numeric_limits<double>::quiet_NaN() : te.level.val();
        vals.events.push_back({int32_t(te.kind), te.time.timet(), v});
        if (te.kind == TideEvent::maximum || te.kind == TideEvent::minimum) {
            any = true;
            if (v < lowest)
                lowest = v;
            if (v > highest)
                highest = v;
        }
    }
    if (any) {
        vals.minValue = std::make_shared<double>(lowest);
        vals.maxValue = std::make_shared<double>(highest);
    } else {
        vals.minValue.reset();
        vals.maxValue.reset();
    }
}

// ---------------------------------------------------------------------------

SubordinateStation::SubordinateStation(const Dstr& name_, const StationHeader& header_,
                                       const ConstituentSet& constituents_, const Dstr& note_,
                                       const CurrentBearing& ebb, const CurrentBearing& flood,
                                       const MetaFieldVector& metadata_, const Offsets& offsets)
    : Station(name_, header_, constituents_, note_, ebb, flood, metadata_), _offsets(offsets) {
    // This range must cover each offset that completeEvent can add to a time, because
    // collectExactEvents widens its search by it. An offset outside the range would make events
    // near the edges of a window disappear.
    minTimeAdd = maxTimeAdd = _offsets.max().timeAdd();
    auto widen = [&](Interval i) {
        if (i < minTimeAdd)
            minTimeAdd = i;
        if (i > maxTimeAdd)
            maxTimeAdd = i;
    };
    widen(_offsets.min().timeAdd());
    if (isCurrent) {
        if (!_offsets.floodBegins().isNull())
            widen(_offsets.floodBegins().val());
        if (!_offsets.ebbBegins().isNull())
            widen(_offsets.ebbBegins().val());
    }
}

SubordinateStation::~SubordinateStation() = default;

// Builds the derived type, so that the copy keeps its offsets and its own way of completing
// events.
std::unique_ptr<Station> SubordinateStation::copy() const {
    return std::unique_ptr<Station>(new SubordinateStation(*this));
}

// The reference estimate put through the offsets for minimum events, multiplied first and then
// added to: -1.2 with a factor of 0.5 and an addition of 0.3 gives -0.3.
PredictionValue SubordinateStation::lowestLevelEstimate() const {
    PredictionValue v = Station::lowestLevelEstimate() * _offsets.min().levelMultiply();
    v.addWithConversion(_offsets.min().levelAdd());
    return v;
}
PredictionValue SubordinateStation::highestLevelEstimate() const {
    PredictionValue v = Station::highestLevelEstimate() * _offsets.max().levelMultiply();
    v.addWithConversion(_offsets.max().levelAdd());
    return v;
}

// Extremes, and slacks with an offset of their own, arrive in reference time and leave in station
// time, so the uncorrected time and level must be stored before te.time moves. Samples and
// interpolated slacks arrive in station time already and take their level from levelAt. Extremes
// must not use levelAt: it needs completed extremes to interpolate between and would call back
// into here without end.
void SubordinateStation::completeEvent(TideEvent& te) {
    te.isCurrent = isCurrent;
    if (te.isSunOrMoonEvent()) {
        te.level = NullablePredictionValue();
        te.uncorrectedEventTime = Timestamp();
        te.uncorrectedEventLevel = NullablePredictionValue();
        return;
    }
    auto uncorrectedSlack = [&](const NullablePredictionValue&, bool has, Interval add) {
        if (has) {
            te.uncorrectedEventTime = te.time;
            const PredictionValue L = referenceLevelAt(te.time);
            te.level = L;
            te.uncorrectedEventLevel = L;
            te.time += add;
        } else {
            te.uncorrectedEventTime = Timestamp();
            te.uncorrectedEventLevel = NullablePredictionValue();
            te.level = levelAt(te.time);
        }
    };
    switch (te.kind) {
    case TideEvent::maximum:
    case TideEvent::minimum: {
        te.uncorrectedEventTime = te.time;
        const PredictionValue L = referenceLevelAt(te.time);
        te.level = L;
        te.uncorrectedEventLevel = L;
        // A minimum current is handled as belonging to the opposite side. A maximum of that sort
        // takes the level offsets for minimum events and, if there is one, the time offset of the
        // ebb slack; a minimum takes the flood side in the same way.
        const bool minCurrent = te.isMinimumCurrent();
        Interval timeAdd;
        const TimeLevelOffsets* side;
        if (te.kind == TideEvent::maximum && !minCurrent) {
            timeAdd = _offsets.max().timeAdd();
            side = &_offsets.max();
        } else if (te.kind == TideEvent::minimum && !minCurrent) {
            timeAdd = _offsets.min().timeAdd();
            side = &_offsets.min();
        } else if (te.kind == TideEvent::maximum) {
            timeAdd = hasEbbBegins() ? _offsets.ebbBegins().val() : _offsets.min().timeAdd();
            side = &_offsets.min();
        } else {
            timeAdd = hasFloodBegins() ? _offsets.floodBegins().val() : _offsets.max().timeAdd();
            side = &_offsets.max();
        }
        // The factor applies before the addition: 2.0 with a factor of 0.8 and 0.3 added gives
        // 1.9, whereas adding first would give 1.84.
        te.time += timeAdd;
        te.level *= side->levelMultiply();
        te.level += side->levelAdd();
        break;
    }
    case TideEvent::slackFloodBegins:
        uncorrectedSlack(te.level, hasFloodBegins(),
                         hasFloodBegins() ? _offsets.floodBegins().val() : Interval());
        break;
    case TideEvent::slackEbbBegins:
        uncorrectedSlack(te.level, hasEbbBegins(),
                         hasEbbBegins() ? _offsets.ebbBegins().val() : Interval());
        break;
    case TideEvent::sample:
        te.uncorrectedEventTime = Timestamp();
        te.uncorrectedEventLevel = NullablePredictionValue();
        te.level = levelAt(te.time);
        break;
    default:
        TIDE_REQUIRE(false);
    }
}

void SubordinateStation::collectEvents(const Timestamp& start, const Timestamp& end,
                                       EventOrganizer& organizer, TideEventsFilter filter) {
    // The exact events must be in the organizer first, as the interpolation starts from them. It
    // runs for allEvents only, so the tideEventsOnly searches it makes itself don't lead back into
    // it.
    Station::collectEvents(start, end, organizer, filter);
    // Interpolated events are slack water without offsets of its own: a
    // current station only.
    const bool interpolatedSlacks = isCurrent && !(hasFloodBegins() && hasEbbBegins());
    if (filter == allEvents && start < end && interpolatedSlacks)
        collectInterpolatedEvents(start, end, organizer);
}

namespace {
[[noreturn]] void noEvents() {
    throw TideAssertion("tide engine: the reference curve has no events to interpolate between");
}
} // namespace

// Finds the slacks that have no time offset by interpolating between neighbouring events. The
// local organizer takes only events that carry uncorrected values, which the interpolation needs
// on both sides; results go to the caller's organizer, so the sequence being walked doesn't
// change.
void SubordinateStation::collectInterpolatedEvents(const Timestamp& start, const Timestamp& end,
                                                   EventOrganizer& organizer) {
    EventOrganizer local;
    for (const auto& e : organizer) {
        const TideEvent& te = e.second;
        if (!(te.time >= start && te.time < end))
            continue;
        if (te.kind == TideEvent::maximum || te.kind == TideEvent::minimum ||
            (te.kind == TideEvent::slackFloodBegins && hasFloodBegins()) ||
            (te.kind == TideEvent::slackEbbBegins && hasEbbBegins()))
            local.add(te);
    }
    // Each failed try doubles the reach, from 1 day up to 4096 days on the thirteenth, after which
    // noEvents throws.
    Interval delta = Global::oneDay;
    for (int i = 0; local.empty(); ++i, delta *= 2u) {
        if (i > maxDoublings)
            noEvents();
        collectEvents(start - delta, end + delta, local, tideEventsOnly);
    }
    delta = Global::oneDay;
    // The window must be enclosed, with one event before start and one at or after end. Otherwise
    // a slack between the window's edge and its first or last event would have no pair to be found
    // in.
    for (int i = 0; local.begin()->first >= start; ++i, delta *= 2u) {
        if (i > maxDoublings)
            noEvents();
        extendEvents(local, backward, delta, tideEventsOnly);
    }
    delta = Global::oneDay;
    for (int i = 0; local.rbegin()->first < end; ++i, delta *= 2u) {
        if (i > maxDoublings)
            noEvents();
        extendEvents(local, forward, delta, tideEventsOnly);
    }

    const PredictionValue zero(predictUnits(), 0.0);
    for (auto it = local.begin(); it != local.end(); ++it) {
        auto nx = std::next(it);
        if (nx == local.end())
            break;
        const TideEvent& left = it->second;
        const TideEvent& right = nx->second;
        TIDE_REQUIRE(!left.uncorrectedEventTime.isNull());
        TIDE_REQUIRE(!right.uncorrectedEventTime.isNull());
        TIDE_REQUIRE(!left.uncorrectedEventLevel.isNull());
        TIDE_REQUIRE(!right.uncorrectedEventLevel.isNull());
        auto addCrossing = [&](const PredictionValue& m, TideEvent::Kind up, TideEvent::Kind down) {
            bool rising = false;
            Timestamp t = interpolatedCrossing(left, right, m, rising);
            if (t.isNull())
                return;
            TideEvent e;
            e.time = t;
            e.kind = rising ? up : down;
            completeEvent(e);
            if (e.time >= start && e.time < end)
                organizer.add(e);
        };
        // After a maximum the current falls toward an ebb slack, after a minimum it rises toward a
        // flood slack. Each is interpolated only if it lacks its own offset; the others were
        // already found by collectExactEvents.
        if (isCurrent && ((left.kind == TideEvent::maximum && !hasEbbBegins()) ||
                          (left.kind == TideEvent::minimum && !hasFloodBegins())))
            addCrossing(zero, TideEvent::slackFloodBegins, TideEvent::slackEbbBegins);
    }
}

Timestamp SubordinateStation::interpolatedCrossing(const TideEvent& left, const TideEvent& right,
                                                   const PredictionValue& m, bool& rising) {
    if (right.level.pv() == left.level.pv())
        return Timestamp();
    if (right.uncorrectedEventTime == left.uncorrectedEventTime)
        return Timestamp();
    const double fraction = (m - left.level.pv()) / (right.level.pv() - left.level.pv());
    const PredictionValue um = left.uncorrectedEventLevel.pv() +
                               (right.uncorrectedEventLevel.pv() - left.uncorrectedEventLevel.pv()) * fraction;
    const Timestamp tu =
        findCrossing(left.uncorrectedEventTime, right.uncorrectedEventTime, um, rising);
    if (tu.isNull())
        return Timestamp();
    const double r = (tu - left.uncorrectedEventTime) /
                     (right.uncorrectedEventTime - left.uncorrectedEventTime);
    return left.time + (right.time - left.time) * r;
}

// A null subleftt is what marks the cache as empty; levelAt tests nothing else before it refills.
void SubordinateStation::clearCache() {
    uncleftt = uncrightt = subleftt = subrightt = Timestamp();
    uncleftlevel = uncrightlevel = subleftlevel = subrightlevel = PredictionValue();
}

// Finds the two neighbouring events with left at or before t and right after it, and stores their
// corrected and uncorrected values. They are copied out because the local organizer ends with the
// call. The searches ask for tideEventsOnly, so the events found have uncorrected values and no
// interpolated slack, which would itself need levelAt, is involved.
void SubordinateStation::fillCache(const Timestamp& t) {
    EventOrganizer local;
    Interval delta = Global::oneDay;
    for (int i = 0; local.empty(); ++i, delta *= 2u) {
        if (i > maxDoublings)
            noEvents();
        // The tide events of collectEvents, up to the first one after t: the
        // events beyond it do not change the bracket around t.
        collectExactEvents(t - delta, t + delta, local, tideEventsOnly, &t);
    }
    for (int guard = 0;; ++guard) {
        if (guard > maxDoublings)
            noEvents();
        auto right = local.upper_bound(t);
        delta = Global::oneDay;
        for (int i = 0; right == local.end(); ++i, delta *= 2u) {
            if (i > maxDoublings)
                noEvents();
            extendEvents(local, forward, delta, tideEventsOnly);
            right = local.upper_bound(t);
        }
        auto left = local.lower_bound(t);
        TIDE_REQUIRE(left != local.end());
        // lower_bound gives the first event at or after t, so unless it falls exactly on t the
        // left neighbour is the one before. If there is none, the organizer grows backward and
        // both neighbours are looked up afresh.
        if (left->first > t) {
            if (left == local.begin()) {
                delta = Global::oneDay;
                for (int i = 0; left == local.begin(); ++i, delta *= 2u) {
                    if (i > maxDoublings)
                        noEvents();
                    extendEvents(local, backward, delta, tideEventsOnly);
                    left = local.lower_bound(t);
                }
                continue;
            }
            --left;
        }
        const TideEvent& l = left->second;
        const TideEvent& r = right->second;
        TIDE_REQUIRE(!l.uncorrectedEventTime.isNull());
        TIDE_REQUIRE(!r.uncorrectedEventTime.isNull());
        TIDE_REQUIRE(!l.uncorrectedEventLevel.isNull());
        TIDE_REQUIRE(!r.uncorrectedEventLevel.isNull());
        subleftt = l.time;
        subrightt = r.time;
        subleftlevel = l.level.pv();
        subrightlevel = r.level.pv();
        uncleftt = l.uncorrectedEventTime;
        uncrightt = r.uncorrectedEventTime;
        uncleftlevel = l.uncorrectedEventLevel.pv();
        uncrightlevel = r.uncorrectedEventLevel.pv();
        return;
    }
}

// Works from a cached pair of events around t, so a run of increasing times refills it only on
// passing the right-hand event. The pair is also dropped when the prediction units change, since
// its levels are stored in the old ones.
PredictionValue SubordinateStation::levelAt(const Timestamp& t) {
    const UnitsT flat = predictUnits();
    if (cachedUnits != flat) {
        clearCache();
        cachedUnits = flat;
    }
    if (!subleftt.isNull() && (t < subleftt || t >= subrightt))
        clearCache();
    if (subleftt.isNull())
        fillCache(t);
    TIDE_REQUIRE(subleftt <= t && t < subrightt);
    // Equal reference levels would make the division below one by zero, so the level follows a
    // straight line in time between the two events.
    if (uncleftlevel == uncrightlevel) {
        return subleftlevel + (subrightlevel - subleftlevel) * ((t - subleftt) / (subrightt - subleftt));
    }
    // Time is mapped onto the reference interval, and the level read there is mapped back. Halfway
    // through the station interval, a reference interval from 0:00 to 6:00 gives 3:00. If the
    // reference then stands at 3.4 between 1.0 and 5.0, q is 0.6, and station levels of 0.8 and
    // 4.2 give 2.84. At the left event q is 0, so the curve meets its corrected level.
    const double r = (t - subleftt) / (subrightt - subleftt);
    const Timestamp tu = uncleftt + (uncrightt - uncleftt) * r;
    const PredictionValue L = referenceLevelAt(tu);
    const double q = (L - uncleftlevel) / (uncrightlevel - uncleftlevel);
    return subleftlevel + (subrightlevel - subleftlevel) * q;
}

} // namespace tidecore
