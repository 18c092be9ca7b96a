#include "engine/util/log.hpp"
