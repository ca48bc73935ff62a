/*
 * Turns a JSON tree into DAG-CBOR bytes in one depth-first pass that appends to a single string.
 * encode picks a branch by the JSON type and calls itself for array items and map values, while
 * head writes the type and length prefix for integers, strings, arrays and maps. A false from a
 * nested value travels straight up through the callers, and dag_cbor then drops the partly filled
 * string, so its caller gets a complete encoding or nothing.
 */
#include "platform/crypto/dag_cbor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace platform {

namespace {

using Json = nlohmann::ordered_json;

// Writes a CBOR head: the major type in the top three bits of the first byte, then n in the
// shortest form that holds it. Major 0 with n = 500 takes the two-byte branch and gives 19 01 f4.
// The limits must be tested in rising order, or a small number would get a longer form and the
// bytes would no longer be deterministic.
void head(std::string& out, std::uint8_t major, std::uint64_t n) {
    const auto put = [&](std::uint8_t first, int bytes) {
        out += static_cast<char>(major << 5 | first);
        // Most significant byte first, as CBOR requires on any machine; with bytes = 0 nothing
        // follows the first byte.
        for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((n >> (8 * i)) & 0xff);
    };
    if (n < 24) return put(static_cast<std::uint8_t>(n), 0);
    if (n <= 0xff) return put(24, 1);
    if (n <= 0xffff) return put(25, 2);
    if (n <= 0xffffffff) return put(26, 4);
    put(27, 8);
}

bool encode(const Json& value, std::string& out) {
    switch (value.type()) {
        case Json::value_t::null:
            out += '\xf6';
            return true;
        case Json::value_t::boolean:
            out += value.get<bool>() ? '\xf5' : '\xf4';
            return true;
        case Json::value_t::number_unsigned:
            head(out, 0, value.get<std::uint64_t>());
            return true;
        case Json::value_t::number_integer: {
            const std::int64_t n = value.get<std::int64_t>();
            if (n >= 0) {
                head(out, 0, static_cast<std::uint64_t>(n));
            } else {
                // CBOR stores a negative n as -1 - n, so -1 becomes 0 and -500 becomes 499. Adding
                // 1 before negating keeps the lowest 64-bit integer from overflowing.
                head(out, 1, static_cast<std::uint64_t>(-(n + 1)));
            }
            return true;
        }
        case Json::value_t::number_float: {
            const double d = value.get<double>();
            if (!std::isfinite(d)) return false;
            out += '\xfb';
            const auto bits = std::bit_cast<std::uint64_t>(d);
            for (int i = 7; i >= 0; --i) out += static_cast<char>((bits >> (8 * i)) & 0xff);
            return true;
        }
        case Json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            head(out, 3, text.size());
            out += text;
            return true;
        }
        case Json::value_t::array:
            head(out, 4, value.size());
            for (const Json& item : value)
                if (!encode(item, out)) return false;
            return true;
        case Json::value_t::object: {
            // Sorts pointers, since ordered_json keeps insertion order and the value is const; the
            // entries themselves are neither moved nor copied.
            std::vector<const Json::object_t::value_type*> entries;
            for (const auto& entry : value.get_ref<const Json::object_t&>())
                entries.push_back(&entry);
            // Encoded keys differ first in their length heads, then in their bytes.
            std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
                if (a->first.size() != b->first.size()) return a->first.size() < b->first.size();
                // std::string compares chars as unsigned bytes, so non-ASCII keys sort after ASCII
                // ones of equal length. With the length test first, "b" comes before "aa".
                return a->first < b->first;
            });
            head(out, 5, entries.size());
            for (const auto* entry : entries) {
                head(out, 3, entry->first.size());
                out += entry->first;
                if (!encode(entry->second, out)) return false;
            }
            return true;
        }
        // Binary and discarded values end here.
        default:
            return false;
    }
}

}  // namespace

std::optional<std::string> dag_cbor(const nlohmann::ordered_json& value) {
    std::string out;
    if (!encode(value, out)) return std::nullopt;
    return out;
}

}  // namespace platform
