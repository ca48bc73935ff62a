// The split view's toggle, the header's split control, and the way to the Threads page.
#include "main/frame_rules.h"
#include "main/velmora.h"
#include "ui/window.h"
#include "zoom/zoom.h"

namespace {

// A new secondary pane for `host`, sharing its sign-in and what it knows of the account.
Velmora secondary_of(const Velmora& host, ui::WeakEntity<Velmora> handle,
                     ui::Context<Velmora>& cx) {
    // Starts from a blank pane, so the open thread is not copied; toggle_split chooses one.
    // Setting host is what marks the pane as secondary: toggle_split, split_control and
    // show_threads all test it.
    Velmora pane = Velmora::blank(cx);
    pane.owner = host.owner;
    pane.signed_in = host.signed_in;
    pane.client = host.client;
    pane.base_url = host.base_url;
    pane.stamp = host.stamp;
    pane.agents = host.agents;
    pane.handles = host.handles;
    pane.labels = host.labels;
    pane.agent = host.agent;
    pane.threads = host.threads;
    pane.modes = host.modes;
    pane.picker = host.picker;
    pane.host = std::move(handle);
    return pane;
}

// The first listed thread that is not the one `open` in the primary.
std::optional<std::string> other_thread(const std::vector<api::ThreadInfo>& threads,
                                        const std::optional<std::string>& open) {
    // With threads a and b and a open, this gives b; with only a listed it gives nothing, and with
    // nothing open it gives the first.
    for (const api::ThreadInfo& info : threads)
        if (!open || info.rkey != *open) return info.rkey;
    return std::nullopt;
}

}  // namespace

void Velmora::toggle_split(ui::Window& window, ui::Context<Velmora>& cx) {
    kiln.menu = false;
    voice.stop();
    // A secondary pane cannot close itself, because split_open belongs to the primary. The request
    // is deferred until after the current update, so the window is looked up again by id and may
    // be gone by then.
    if (host) {
        cx.notify();
        static_cast<ui::App&>(cx).defer([host = *host, id = window.id()](ui::App& app) {
            ui::Window* w = app.window(id);
            if (!w) return;
            host.update(app, [&](Velmora& primary, ui::Context<Velmora>& hcx) {
                primary.hide_split(*w, hcx);
            });
        });
        return;
    }
    if (!client || !agent) return;
    page = View::Threads;
    palette.reset();
    // Closing keeps the peer for the next opening. Its voice and menu are stopped here because it
    // is about to be hidden.
    if (split_open) {
        if (peer) {
            peer->update(cx, [](Velmora& other, ui::Context<Velmora>& pcx) {
                other.voice.stop();
                other.kiln.menu = false;
                pcx.notify();
            });
        }
        return hide_split(window, cx);
    }
    if (peer) {
        // A kept peer may have fallen behind while hidden, so its threads, history and picker are
        // loaded again and the primary's modes copied over. Its open thread stays as it was.
        peer->update(cx, [modes = modes](Velmora& other, ui::Context<Velmora>& pcx) {
            other.load_threads(false, pcx);
            other.read_history(false, pcx);
            other.load_picker(pcx);
            other.modes = modes;
            pcx.notify();
        });
    } else {
        auto made =
            cx.new_entity<Velmora>([&, handle = cx.weak_entity()](ui::Context<Velmora>& pcx) {
                return secondary_of(*this, handle, pcx);
            });
        // Without another thread to show, the new pane stays blank.
        if (auto rkey = other_thread(threads, thread)) {
            made.update(cx, [&](Velmora& other, ui::Context<Velmora>& pcx) {
                other.open_at(*rkey, false, pcx);
            });
        }
        peer = std::move(made);
    }
    // Both branches above leave peer set, which the focus call below relies on.
    split_open = true;
    sync_inbox(cx);
    peer->read(cx).composer.read(cx).focus_handle.focus(window);
    cx.notify();
}

void Velmora::hide_split(ui::Window& window, ui::Context<Velmora>& cx) {
    split_open = false;
    focus_composer(window, cx);
    cx.notify();
}

void Velmora::split_control(ui::Window& window, ui::Context<Velmora>& cx) {
    if (host) return open_palette(window, cx);
    toggle_split(window, cx);
}

void Velmora::show_threads(bool toggle, ui::Window& window, ui::Context<Velmora>& cx) {
    // Remembered before page is overwritten, because the sidebar rule below depends on where the
    // user came from.
    const View was = page;
    page = View::Threads;
    const float width = window.viewport_size().width;
    const frame::Columns room = frame::measure({
        .viewport_width = width,
        .zoom = zoom::LEVEL,
        .messenger_width = messenger_width(cx, width),
        .rail_labels = rail_labels,
    });
    // The room needed grows with the zoom: at 1.5 it is 1140 without the split and 1830 with it. A
    // narrower window, or a secondary pane, gets the palette instead of the sidebar.
    const float needed = (split_open ? 1220 : 760) * zoom::LEVEL;
    if (host || room.space_left < needed) {
        open_palette(window, cx);
    } else {
        // Arriving from another page always shows the sidebar. On the Threads page it is hidden
        // only when toggle is set and it was showing; every other case shows it.
        sidebar_shown = was == View::Threads ? !(toggle && sidebar_shown) : true;
    }
    cx.notify();
}
