#include "engine/globals/asset_scramble.hpp"

#include "engine/util/io.hpp"

#include <QFile>

namespace navgl {

void xorScramble(QByteArray& data, const AssetKey& key) {
    char* bytes = data.data();
    const int n = data.size();
    for (int i = 0; i < n; ++i) bytes[i] = static_cast<char>(uint8_t(bytes[i]) ^ key[std::size_t(i) % key.size()]);
}

QByteArray readScrambledFile(const QString& path, const AssetKey& key, bool* ok) {
    QByteArray bytes;
    const bool read = util::readWholeFileWithin(path, util::kWholeFileMaxBytes, bytes) == util::WholeFileRead::Read;
    if (ok) *ok = read;
    if (!read) return QByteArray();
    xorScramble(bytes, key);
    return bytes;
}

} // namespace navgl
