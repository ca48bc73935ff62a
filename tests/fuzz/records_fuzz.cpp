// Any text, read as a thread history, a run poll and a session: never a crash, never a partial
// record, and every failure one line of text.
#include "api/account.h"
#include "api/conversation.h"
#include "api/json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

template <class T>
void read_twice(const api::Json& value) {
    const auto first = api::read<T>(value);
    const auto second = api::read<T>(value);
    check(first.has_value() == second.has_value());
    if (first) {
        check(*first == *second);
    } else {
        check(!first.error().text.empty());
        check(first.error().text.find('\n') == std::string::npos);
        check(first.error() == second.error());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = api::parse_json(text);
    if (!value) return 0;
    read_twice<api::History>(*value);
    read_twice<api::RunStatus>(*value);
    read_twice<api::Session>(*value);
    return 0;
}
