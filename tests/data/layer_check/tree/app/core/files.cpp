#include "app/core/files.hpp"
