// The palette's entries, worked out afresh from the pane each time they are needed.
#include <set>

#include "api/white_space.h"
#include "main/velmora.h"
#include "palette/pages.h"
#include "platform/text/case.h"

namespace palette {

std::string query_of(const std::string& text) {
    return std::string(api::trim_white(platform::to_lower(text)));
}

std::string Open::text(const ui::App& app) const { return input ? input->read(app).text() : ""; }

// Only the entry's text is lower-cased here, so the query must already have been through query_of.
// An empty query matches everything; "me" matches both "Home" and "Memory", as the match may start
// anywhere in the text.
bool matches(const std::string& text, const std::string& query) {
    return query.empty() || platform::to_lower(text).find(query) != std::string::npos;
}

}  // namespace palette

std::vector<palette::PaletteItem> Velmora::palette_items(const ui::App& app) const {
    const std::string q = palette ? palette::query_of(palette->text(app)) : "";
    std::vector<palette::PaletteItem> commands;
    if (palette::matches("New thread", q)) commands.push_back(palette::NewThreadItem{});
    // The pages are offered only in a pane without a host.
    if (!host) {
        for (const palette::PageEntry& page : palette::kPages)
            if (palette::matches(page.name, q)) commands.push_back(palette::PageItem{page.view});
    }
    for (const std::string& id : agents) {
        // Switching to the agent already chosen would do nothing useful, so it is left out. The
        // others can be found by label or by id.
        if (agent == id) continue;
        const std::string shown = label(id);
        if (palette::matches(shown, q) || palette::matches(id, q))
            commands.push_back(palette::AgentItem{id, shown});
    }

    // Title matches of the listed threads, then the service's message hits, each thread once.
    const std::size_t cap = q.empty() ? 6 : 60;
    std::vector<palette::PaletteItem> found;
    std::set<std::string> seen;
    // The size is tested first, so a key is recorded as seen only when its thread is really added.
    auto take = [&](const api::ThreadInfo& info) {
        if (found.size() < cap && seen.insert(info.rkey).second)
            found.push_back(palette::ThreadItem{info.rkey, info.name});
    };
    for (const api::ThreadInfo& info : threads) {
        if (found.size() >= cap) break;
        if (palette::matches(info.name, q)) take(info);
    }
    if (palette) {
        // Hits are not matched against their titles, because the query may occur only in a
        // message. A thread already taken by its title is skipped here, so it keeps its earlier
        // place.
        if (const auto* hits = std::get_if<palette::Threads>(&palette->found)) {
            for (const api::ThreadInfo& info : hits->hits) {
                if (found.size() >= cap) break;
                take(info);
            }
        }
    }

    std::vector<palette::PaletteItem> items;
    // Without a query up to 6 threads come first and the commands follow; with one, the matching
    // commands lead and up to 60 threads follow. The selected index counts through this joined
    // list.
    auto& first = q.empty() ? found : commands;
    auto& second = q.empty() ? commands : found;
    items.reserve(first.size() + second.size());
    for (auto& item : first) items.push_back(std::move(item));
    for (auto& item : second) items.push_back(std::move(item));
    return items;
}
