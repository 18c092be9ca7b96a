#pragma once

// Slots of the track screens run through `guarded`: an exception is logged
// once on standard error and goes no further than the slot.

#include "app/core/guarded_call.hpp"
