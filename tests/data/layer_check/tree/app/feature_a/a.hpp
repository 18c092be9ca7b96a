#pragma once

#include "app/feature_b/b_screen.hpp"
