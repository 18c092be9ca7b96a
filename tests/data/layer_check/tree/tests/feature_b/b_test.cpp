#include "app/feature_b/b.hpp"
#include "tests/feature_b/b_fixture.hpp"
