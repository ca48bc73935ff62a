#include "markdown/parsed.h"

#include "platform/crypto/siphash.h"

namespace markdown {

std::uint64_t text_hash(std::string_view text) {
    platform::SipHasher hasher(0, 0);
    hasher.write(text);
    hasher.write_byte(0xFF);
    return hasher.finish();
}

Blocks Parsed::get(std::string_view text) const {
    const Key key{text.size(), hash_(text)};
    if (entries_.size() > kLimit) entries_.clear();
    auto it = entries_.find(key);
    // A hit whose text differs is a collision, by chance or made on purpose by whoever wrote
    // the message: it must not show another message's blocks, so the entry is parsed anew.
    if (it != entries_.end() && it->second.text == text) return it->second.blocks;
    Entry entry{std::string(text), nullptr};
    entry.blocks = std::make_shared<const BlockList>(parse(entry.text));
    Blocks blocks = entry.blocks;
    if (it != entries_.end()) {
        it->second = std::move(entry);
    } else {
        entries_.emplace(key, std::move(entry));
    }
    return blocks;
}

}  // namespace markdown
