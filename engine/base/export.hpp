#pragma once

// Symbols of the shared library are hidden unless marked with QOV_EXPORT.
#define QOV_EXPORT __attribute__((visibility("default")))
