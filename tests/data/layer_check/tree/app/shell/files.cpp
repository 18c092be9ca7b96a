#include "app/shell/files.hpp"
