#include "app/core/settings.hpp"

#include "app/shell/files.hpp"
