#pragma once

#include "app/core/settings.hpp"
#include "qtapi/map.hpp"
#include "app/shell/host/host.hpp"
