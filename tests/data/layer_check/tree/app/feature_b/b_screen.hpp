#pragma once

#include "app/feature_b/b.hpp"
