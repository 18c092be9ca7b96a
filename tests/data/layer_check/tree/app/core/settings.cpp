#include "app/core/settings.hpp"

#include "app/core/files.hpp"
