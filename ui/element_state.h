#pragma once

#include <cstdint>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace ui {

// State the framework keeps for an element from frame to frame (hover, press, later scroll
// offsets), keyed by the element's id path. Entries no frame asked for are dropped.
class ElementStateStore {
public:
    template <class T>
    T& get(uint64_t key) {
        auto& entry = entries_[key];
        if (!entry.value || entry.type != std::type_index(typeid(T))) {
            entry.value = std::make_shared<T>();
            entry.type = std::type_index(typeid(T));
        }
        entry.used = true;
        return *static_cast<T*>(entry.value.get());
    }

    // Looks without creating or marking.
    template <class T>
    T* find(uint64_t key) {
        auto it = entries_.find(key);
        if (it == entries_.end() || it->second.type != std::type_index(typeid(T))) return nullptr;
        return static_cast<T*>(it->second.value.get());
    }

    // Ends a frame: drops what it did not use.
    void finish_frame() {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (!it->second.used) {
                it = entries_.erase(it);
            } else {
                it->second.used = false;
                ++it;
            }
        }
    }

    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::shared_ptr<void> value;
        std::type_index type = std::type_index(typeid(void));
        bool used = false;
    };
    std::unordered_map<uint64_t, Entry> entries_;
};

}  // namespace ui
