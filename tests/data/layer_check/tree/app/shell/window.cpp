#include "app/shell/window.hpp"
