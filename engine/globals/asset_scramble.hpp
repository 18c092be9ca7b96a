#pragma once

// The keys the program's scrambled files are read with, all in this one
// place, and the reading of such files. Scrambling XORs byte i with byte
// i % 8 of a key, so the same call scrambles and unscrambles.
//
// - the style key: the shipped chart styles (the settings may replace it at
//   run time, chart_settings.hpp);
// - the image key: the shipped marker, AIS, station and waypoint images;
// - the data key: the application identity file, the install identity file
//   and the descriptions of the weather overlays' sources.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace navgl {

using AssetKey = std::array<uint8_t, 8>;

inline constexpr AssetKey kStyleAssetKey = {0x5A, 0x3C, 0x96, 0x21, 0xE7, 0x48, 0xB3, 0x0D};
inline constexpr AssetKey kImageAssetKey = {0x5a, 0xc3, 0x17, 0x8e, 0x3d, 0x91, 0x64, 0xb2};
inline constexpr AssetKey kDataAssetKey = {0xa7, 0x2f, 0xd4, 0x69, 0x1b, 0xe8, 0x53, 0xc6};

void xorScramble(QByteArray& data, const AssetKey& key);

// The whole file, unscrambled with `key`; `ok` (when given) false and no
// bytes when the file cannot be opened.
QByteArray readScrambledFile(const QString& path, const AssetKey& key, bool* ok);

} // namespace navgl
