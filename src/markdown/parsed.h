#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "markdown/copier.h"
#include "markdown/model.h"
#include "markdown/selection.h"

namespace markdown {

using Blocks = std::shared_ptr<const BlockList>;

// The 64-bit key hash of a text: SipHash-1-3 with both keys zero over its bytes and one 0xFF.
std::uint64_t text_hash(std::string_view text);

// A pane's cache of parsed messages, by text length and hash, so that a row drawn again finds
// its blocks without parsing. It is only ever emptied whole, once it holds more than 1024 texts.
// UI thread only.
class Parsed {
public:
    using Hash = std::uint64_t (*)(std::string_view);
    Parsed() = default;
    explicit Parsed(Hash hash) : hash_(hash) {}

    // The blocks of the text, shared with the cache; they never change.
    Blocks get(std::string_view text) const;

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

    static constexpr std::size_t kLimit = 1024;

private:
    struct Key {
        std::size_t length;
        std::uint64_t hash;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return static_cast<std::size_t>(k.hash); }
    };
    // The text is kept with its blocks: equal length and hash do not prove equal text.
    struct Entry {
        std::string text;
        Blocks blocks;
    };

    Hash hash_ = text_hash;
    mutable std::unordered_map<Key, Entry, KeyHash> entries_;
};

}  // namespace markdown
