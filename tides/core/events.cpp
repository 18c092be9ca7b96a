/*
 * Guards access to nullable levels, recognises minimum currents, and collects events in time order
 * without near repeats. Using a null level throws TideAssertion.
 */
#include "tides/core/events.hpp"


namespace tidecore {

UnitsT NullablePredictionValue::Units() const {
    TIDE_REQUIRE(!_isNull);
    return _pv.Units();
}
double NullablePredictionValue::val() const {
    TIDE_REQUIRE(!_isNull);
    return _pv.val();
}
void NullablePredictionValue::Units(UnitsT to) {
    TIDE_REQUIRE(!_isNull);
    _pv.convert(to);
}
void NullablePredictionValue::operator*=(double x) {
    TIDE_REQUIRE(!_isNull);
    _pv = _pv * x;
}
void NullablePredictionValue::operator+=(const PredictionValue& addend) {
    TIDE_REQUIRE(!_isNull);
    _pv.addWithConversion(addend);
}
const PredictionValue& NullablePredictionValue::pv() const {
    TIDE_REQUIRE(!_isNull);
    return _pv;
}

// A maximum below zero or a minimum above zero counts, for example a maximum of -0.3; an exact
// zero does not.
bool TideEvent::isMinimumCurrent() const {
    if (!isCurrent)
        return false;
    if (kind == maximum)
        return level.val() < 0.0;
    if (kind == minimum)
        return level.val() > 0.0;
    return false;
}

void EventOrganizer::add(const TideEvent& te) {
    // Both ends are inclusive: an event of the same kind 59 s away blocks the new one, 60 s away
    // does not. The event added first stays.
    auto it = lower_bound(te.time - Global::duplicateEventInterval);
    auto last = upper_bound(te.time + Global::duplicateEventInterval);
    for (; it != last; ++it)
        if (it->second.kind == te.kind)
            return;
    // The hint places an event after those already stored at the same time.
    insert(upper_bound(te.time), value_type(te.time, te));
}

TimeLevelOffsets::TimeLevelOffsets(Interval timeAdd, const PredictionValue& levelAdd,
                                   double levelMultiply)
    : _timeAdd(timeAdd), _levelAdd(levelAdd), _levelMultiply(levelMultiply) {
    if (levelMultiply < 0.0)
        Global::reportError(Global::ABSURD_OFFSETS, Global::fatal);
    if (_levelMultiply == 0.0)
        _levelMultiply = 1.0;
}

} // namespace tidecore
