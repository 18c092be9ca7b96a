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
    // The draws of one layer follow each other: the id asked last on this
    // thread is answered without the table (an id's key never changes).
    thread_local std::string lastId;
    thread_local LayerKey lastKey = noLayerKey;
    if (lastKey != noLayerKey && lastId == id) return lastKey;
    KeyTable& t = table();
    LayerKey key;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.keys.find(id);
        if (it != t.keys.end()) {
            key = it->second;
        } else {
            if (t.keys.size() >= UINT32_MAX - 1) throw std::length_error("too many layer ids");
            key = LayerKey(t.keys.size() + 1);
            t.keys.emplace(id, key);
        }
    }
    lastId = id;
    lastKey = key;
    return key;
}

LayerKey knownLayerKey(const std::string& id) {
    KeyTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.keys.find(id);
    return it == t.keys.end() ? noLayerKey : it->second;
}

} // namespace navgl
