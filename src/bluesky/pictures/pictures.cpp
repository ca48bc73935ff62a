/*
 * Looks up, trims and forgets the decoded pictures held in memory. Trimming walks them in address
 * order, so which unwanted ones survive depends on their address, not on age or use.
 */
#include "bluesky/pictures/pictures.h"

#include <utility>

#include "ui/app.h"
#include "ui/image.h"

namespace bluesky::pictures {

std::optional<Picture> Pictures::get(const std::string& url) const {
    auto it = images.find(url);
    if (it == images.end()) return std::nullopt;
    return it->second;
}

void Pictures::trim() {
    std::size_t left = kBudget;
    // Pictures are painted from their own pixels, so dropping the entry is all a release takes.
    for (auto it = images.begin(); it != images.end();) {
        if (queue.wanted.contains(it->first)) {
            ++it;
            continue;
        }
        // Four bytes a pixel: a 128 × 128 avatar costs 65,536, so 256 of them fill the budget.
        const std::size_t cost = static_cast<std::size_t>(it->second->width()) *
                                 static_cast<std::size_t>(it->second->height()) * 4;
        // The walk goes on after a drop, as a smaller picture further on may still fit.
        if (cost > left) {
            it = images.erase(it);
        } else {
            left -= cost;
            ++it;
        }
    }
}

void Pictures::clear(const std::optional<api::Client>& client, ui::App& app) {
    Pictures old = std::exchange(*this, Pictures{});
    // The configured host must outlive the reset, which would otherwise restore the default one.
    prefix = std::move(old.prefix);
    // With no page shown yet there is no disk object, but earlier runs may have left files, so the
    // folder is worked out from the client.
    std::shared_ptr<Disk> folder = old.disk ? old.disk : Disk::for_client(client);
    if (!folder) return;
    app.background_executor().spawn([folder] { folder->clear(); }).detach();
}

}  // namespace bluesky::pictures
