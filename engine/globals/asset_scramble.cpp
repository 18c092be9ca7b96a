#include "engine/globals/asset_scramble.hpp"

#include <QFile>

namespace navgl {

void xorScramble(QByteArray& data, const AssetKey& key) {
    char* bytes = data.data();
    const int n = data.size();
    for (int i = 0; i < n; ++i) bytes[i] = static_cast<char>(uint8_t(bytes[i]) ^ key[std::size_t(i) % key.size()]);
}

QByteArray readScrambledFile(const QString& path, const AssetKey& key, bool* ok) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok) *ok = false;
        return QByteArray();
    }
    if (ok) *ok = true;
    QByteArray bytes = file.readAll();
    xorScramble(bytes, key);
    return bytes;
}

} // namespace navgl
