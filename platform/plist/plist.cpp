/*
 * Reads the whole file into memory, parses it with libplist and copies the string entries of the
 * root dictionary into a map. Each failure sets the error text and returns nothing; success leaves
 * that text untouched.
 */
#include "platform/plist/plist.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>

#include "platform/files/files.h"

namespace platform::plist {

std::optional<std::map<std::string, std::string>> read_texts(const std::filesystem::path& file,
                                                             std::string& error) {
    std::string bytes;
    if (const std::error_code failed = files::read_file(file, bytes)) {
        error = failed.message();
        return std::nullopt;
    }
    // The parser is given a 32-bit length: without this check a file of 4294967306 bytes would be
    // passed on as 10.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        error = "property list too large";
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (!root || plist_get_node_type(root) != PLIST_DICT) {
        if (root) plist_free(root);
        error = "not a property list dictionary";
        return std::nullopt;
    }
    std::map<std::string, std::string> texts;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(root, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root, it, &key, &value);
        if (!key) break;
        if (value && plist_get_node_type(value) == PLIST_STRING) {
            // The library hands out its own copies of key and text, which are freed here once the
            // map holds them.
            char* text = nullptr;
            plist_get_string_val(value, &text);
            if (text) texts.emplace(key, text);
            std::free(text);
        }
        std::free(key);
    }
    std::free(it);
    plist_free(root);
    return texts;
}

}  // namespace platform::plist
