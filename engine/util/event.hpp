/*
 * Plain tags for log calls: one enumeration grades a message by severity, the other names its
 * subject, each held in a single byte.
 */
#pragma once

#include <cstdint>

namespace navgl {

enum class EventSeverity : uint8_t {
    Debug = 0,
    Info = 1,
    Warning = 2,
    Error = 3,
    Unknown = 255,
};

enum class Event : uint8_t {
    General = 0,
    Setup = 1,
    Shader = 2,
    ParseStyle = 3,
    ParseTile = 4,
    Render = 5,
    Style = 6,
    Database = 7,
    HttpRequest = 8,
    Sprite = 9,
    Image = 10,
    OpenGL = 11,
    JNI = 12,
    Android = 13,
    Crash = 14,
    Glyph = 15,
    Unknown = 255,
};

} // namespace navgl
