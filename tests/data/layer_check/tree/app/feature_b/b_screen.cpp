#include "app/feature_b/b_screen.hpp"
