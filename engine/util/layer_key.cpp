#include "engine/util/layer_key.hpp"

#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace navgl {

namespace {

struct KeyTable {
    std::mutex mutex;
    std::unordered_map<std::string, LayerKey> keys;
};

// Never destroyed: buckets and layers may ask while the process exits.
KeyTable& table() {
    static KeyTable* keys = new KeyTable;
    return *keys;
}

} // namespace

LayerKey layerKeyOf(const std::string& id) {
    KeyTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.keys.find(id);
    if (it != t.keys.end()) return it->second;
    if (t.keys.size() >= UINT32_MAX - 1) throw std::length_error("too many layer ids");
    const LayerKey key = LayerKey(t.keys.size() + 1);
    t.keys.emplace(id, key);
    return key;
}

LayerKey knownLayerKey(const std::string& id) {
    KeyTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.keys.find(id);
    return it == t.keys.end() ? noLayerKey : it->second;
}

} // namespace navgl
