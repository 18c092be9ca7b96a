#include "app/feature_a/a.hpp"
