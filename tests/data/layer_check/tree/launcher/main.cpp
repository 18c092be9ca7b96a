/*
 * Pulls in one feature header and exits at once with status 0.
 */
#include "app/feature_a/a.hpp"

int main() { return 0; }
