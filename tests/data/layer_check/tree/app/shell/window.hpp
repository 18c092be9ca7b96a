#pragma once

#include "app/core/settings.hpp"
#include "qtapi/map.hpp"
