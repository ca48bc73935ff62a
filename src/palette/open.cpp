// Opening and closing the command palette, moving through its entries and running one.
#include "find/find.h"
#include "main/velmora.h"
#include "ui/window.h"

// Opens the palette, or closes it when it is already open, so one command serves as a toggle.
// Without a client nothing happens.
void Velmora::open_palette(ui::Window& window, ui::Context<Velmora>& cx) {
    if (!client) return;
    if (palette) {
        close_palette(cx);
        return focus_composer(window, cx);
    }
    menu.reset();
    kiln.menu = false;
    // A voice input under way is stopped before the palette takes the focus.
    if (voice.busy()) {
        voice.stop();
        cx.notify();
    }
    auto input = input::TextInput::create(cx, "Search threads and messages");
    input.update(cx, [](input::TextInput& field, ui::Context<input::TextInput>&) {
        field.single_line = true;
    });
    // Submitting the field runs the selected entry. Both subscriptions are detached, so no handle
    // to them has to be kept in the palette.
    cx.subscribe_in(input, window,
                    [](Velmora& pane, ui::Entity<input::TextInput>, const input::Submitted&,
                       ui::Window& w, ui::Context<Velmora>& pcx) { pane.palette_choose(w, pcx); })
        .detach();
    cx.subscribe(input, [](Velmora& pane, ui::Entity<input::TextInput>, const input::Changed&,
                           ui::Context<Velmora>& pcx) {
          // A change can be reported when no palette is set, and everything below writes to it.
          // The selection returns to the first entry because the old index would point at an
          // unrelated one in the new list.
          if (!pane.palette) return;
          pane.palette->selected = 0;
          pane.palette->scroll.scroll_to_top();
          pane.search_messages(pcx);
          pcx.notify();
      }).detach();
    // The focus is set before the field is moved into the palette, as the local handle must not be
    // used after the move.
    input.read(cx).focus_handle.focus(window);
    palette.emplace(
        palette::Open{std::move(input), ui::ScrollHandle(), palette::Idle{}, 0, window.id()});
    cx.notify();
}

void Velmora::close_palette(ui::Context<Velmora>& cx) {
    // The window id is part of the palette's state, so the focus is handed back before that state
    // is dropped. If the window is gone, only the focus step is skipped.
    if (palette) {
        if (ui::Window* window = cx.window(palette->window)) focus_composer(*window, cx);
    }
    palette.reset();  // the input goes, and a search on its way with it
    cx.notify();
}

void Velmora::palette_move(int delta, ui::Context<Velmora>& cx) {
    const auto items = palette_items(cx);
    if (palette && !items.empty()) {
        const auto count = static_cast<long long>(items.size());
        // The first remainder brings an index left over from a longer list into range, the second
        // wraps at the end. With 3 entries, 2 moved by 1 gives 0; 0 moved by -1 gives -1, which
        // the next line raises to 2. Signed arithmetic is needed for that negative step.
        const long long next = (static_cast<long long>(palette->selected % count) + delta) % count;
        palette->selected = static_cast<std::uint64_t>(next < 0 ? next + count : next);
        palette->scroll.scroll_to_child(palette->selected);
    }
    cx.notify();
}

void Velmora::palette_choose(ui::Window& window, ui::Context<Velmora>& cx) {
    auto items = palette_items(cx);
    // The list is worked out afresh, so the index is checked against its present size; with no
    // entries nothing runs.
    if (palette && palette->selected < items.size())
        palette_run(std::move(items[palette->selected]), window, cx);
}

void Velmora::palette_run(palette::PaletteItem item, ui::Window& window, ui::Context<Velmora>& cx) {
    // A thread the message search found opens on the words of the query its excerpt holds.
    std::optional<std::string> term;
    // This has to come before the palette is closed, since both the query text and the hits go
    // with it. For threads matched by title alone the term stays unset.
    if (const auto* chosen = std::get_if<palette::ThreadItem>(&item); chosen && palette) {
        if (const auto* hits = std::get_if<palette::Threads>(&palette->found)) {
            const std::string query = palette->text(cx);
            for (const api::ThreadInfo& hit : hits->hits) {
                if (hit.rkey != chosen->rkey || !hit.excerpt) continue;
                term = find::in_excerpt(query, *hit.excerpt);
                break;
            }
        }
    }
    // Closing destroys the palette's state, which is why the entry was taken by value.
    close_palette(cx);
    std::visit(
        [&](auto& entry) {
            using Entry = std::decay_t<decltype(entry)>;
            if constexpr (std::is_same_v<Entry, palette::PageItem>) {
                show(entry.view, cx);
            } else if constexpr (std::is_same_v<Entry, palette::NewThreadItem>) {
                page = View::Threads;
                new_thread(window, cx);
            } else if constexpr (std::is_same_v<Entry, palette::AgentItem>) {
                choose_agent(entry.id, cx);
                // Memory and Routines show the current agent's data, so they stay open and follow
                // the switch; from other pages the pane goes to Threads.
                if (page != View::Memory && page != View::Routines) page = View::Threads;
            } else {
                page = View::Threads;
                // The thread is opened first, then the find starts in it. The flag tells the
                // opening that a find will follow.
                open_at(entry.rkey, term.has_value(), cx);
                if (term) start_find(window, cx, *term);
            }
        },
        item);
    cx.notify();
}
