#pragma once

// What a feature may ask of the window.
struct Host {};
