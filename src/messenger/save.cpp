#include <map>
#include <mutex>
#include <utility>

#include "messenger/messenger.h"
#include "preferences/preferences.h"

namespace messenger {

namespace {

// The order of the newest save written per (key, account), process-wide.
struct Written {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::uint64_t> newest;
};

Written& written() {
    static Written w;
    return w;
}

std::uint64_t next_order() {
    static std::uint64_t order = 0;  // taken on the UI thread only
    return ++order;
}

}  // namespace

void write_setting(const std::string& key, const std::string& account, const api::Json& value,
                   std::uint64_t order) {
    Written& w = written();
    // Held across the write, so that an older save can't land after a newer one.
    std::lock_guard lock(w.mutex);
    std::uint64_t& newest = w.newest[{key, account}];
    if (order < newest) return;
    newest = order;
    preferences::set_for(key, account, value);
}

void Messenger::save(std::string key, api::Json value, ui::Context<Messenger>& cx) {
    cx.background_executor()
        .spawn([key = std::move(key), account = account, value = std::move(value),
                order = next_order()] { write_setting(key, account, value, order); })
        .detach();
}

}  // namespace messenger
