/*
 * Builds the chat view of the pane: the log, the jump to its end, and the composer below. A frame
 * first lays out the rows and hands their list to the view, which then asks for the element of a
 * row by index. Rows carry little more than an index or id, so their content is read from the
 * pane's state at drawing time, and a row whose state is gone comes out empty. Turns and outgoing
 * messages share keys with the log's arrival times, which decide whether they slide in.
 */
#include <string>
#include <variant>

#include "chat/body.h"
#include "chat/log.h"
#include "controls/controls.h"
#include "input/text_input.h"
#include "main/velmora.h"
#include "outgoing/bubble.h"
#include "ui/svg.h"
#include "ui/window.h"
#include "zoom/zoom.h"

namespace {

// A quiet line: items centred, 8 apart, small muted text.
ui::Div note(const Theme& theme) {
    const float z = zoom::LEVEL;
    return ui::div()
        .flex_row()
        .items_center()
        .gap(ui::px(8 * z))
        .text_size(ui::px(14 * z))
        .text_color(theme.muted);
}

// False for the first turn, which has nothing before it.
bool after_message(const std::vector<api::Turn>& turns, std::size_t i) {
    return i > 0 && turns[i - 1].you();
}

}  // namespace

// Draws one item of the list. The row is looked up by position in the rows of the last layout, and
// an index past their end gives an empty element instead of a failed lookup.
ui::AnyElement Velmora::log_row(std::size_t index, ui::Window& window, ui::Context<Velmora>& cx) {
    if (index >= log.rows.size()) return ui::div();
    const chat::Row row = log.rows[index];
    const Theme& theme = cx.global<Theme>();
    const std::string prefix = key_prefix(cx);
    const float z = zoom::LEVEL;

    // Branches that find nothing to show leave this empty element in place, so the row still
    // exists in the list and the indexes of the others hold.
    ui::AnyElement content = ui::div();
    std::visit(
        [&](const auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, chat::Loading>) {
                content = ui::div().pt(ui::px(24 * z)).child(loading_note(theme));
            } else if constexpr (std::is_same_v<K, chat::Intro>) {
                std::string text = agent ? "Write to " + label(*agent) + " to start a thread."
                                         : "You have no agents yet. Make one on " + base_url + ".";
                content =
                    ui::div()
                        .flex_col()
                        .items_center()
                        .pt(ui::px(96 * z))
                        .gap(ui::px(12 * z))
                        .child(ui::svg("shell.svg").size(ui::px(24 * z)).text_color(theme.faint))
                        .child(ui::div()
                                   .text_size(ui::px(16 * z))
                                   .text_color(theme.muted)
                                   .child(std::move(text)));
            } else if constexpr (std::is_same_v<K, chat::Start>) {
                content =
                    ui::div().flex_col().gap(ui::px(16 * z)).children(local_threads(theme, cx));
            } else if constexpr (std::is_same_v<K, chat::Turn>) {
                content = turn_row(kind.index, prefix, theme, window, cx);
                run_tiles(kind.index, window, cx);
            } else if constexpr (std::is_same_v<K, chat::Live>) {
                // Read again here because the row carries no data of the run, which may be absent
                // by the time the row is drawn.
                const state::Following::Run* run = following.run();
                if (!run) return;
                ui::Div live = ui::div().flex_col().gap(ui::px(8 * z));
                // The fold gets the index `turn_row` passes for the same reply. With 5 turns, the
                // last a reply with only steps, that is 4; with no reply to continue it is 5, the
                // index the next turn will take.
                if (!run->steps.empty()) {
                    live = std::move(live).child(
                        work_fold(chat::Live::fold_index(run->steps, turns), run->steps.size(),
                                  run->steps, true, theme, cx));
                } else {
                    live = std::move(live).child(
                        note(theme)
                            .child(controls::running_in(theme.text))
                            .child(run->partial.empty() ? "Thinking" : "Writing"));
                }
                // The key stays the same while the text grows, and `live_blocks` is held by the
                // log, so block sizes carry over from one drawing to the next.
                if (!run->partial.empty())
                    live = std::move(live).child(chat::body(parsed, run->partial, prefix + ".live",
                                                            theme.text, theme, copier(cx), window,
                                                            *log.live_blocks));
                content = std::move(live);
            } else if constexpr (std::is_same_v<K, chat::Lost>) {
                content =
                    note(theme).child(controls::running_in(theme.text)).child("Reconnecting…");
            } else if constexpr (std::is_same_v<K, chat::Waiting>) {
                // The row may outlive the state it was made for, so the optional is tested before
                // it is read.
                if (!waiting) return;
                content = ui::div()
                              .text_size(ui::px(14 * z))
                              .text_color(theme.muted)
                              .child(waiting->tag + " · " + waiting->label);
            } else if constexpr (std::is_same_v<K, chat::Approval>) {
                // The row holds only the URI. An approval that has left the inbox since the layout
                // matches nothing, and the row is empty.
                for (const api::Approval& a : inbox.approvals)
                    if (a.uri == kind.uri) content = approval_card(a, false, theme, cx);
            } else if constexpr (std::is_same_v<K, chat::Notice>) {
                if (!notice) return;
                content =
                    ui::div().text_size(ui::px(14 * z)).text_color(theme.accent).child(*notice);
            } else if constexpr (std::is_same_v<K, chat::Pending>) {
                content = pending_row(prefix, kind.id, theme, cx);
            }
        },
        row.kind);

    // The outer line spans the list and centres a column of at most 640, scaled by zoom. The gap
    // belongs to the lower row, so the first row has none above it.
    ui::Div line = ui::div().w_full().flex_row().justify_center();
    if (index > 0) line = std::move(line).pt(ui::px(16 * z));
    return std::move(line).child(
        ui::div().w_full().min_w(ui::px(0)).max_w(ui::px(640 * z)).child(std::move(content)));
}

// Draws turn `i` by its kind. The parts of a turn get keys from the prefix, a part name and the
// index, so a goal and a reply text never share state.
ui::AnyElement Velmora::turn_row(std::size_t i, const std::string& prefix, const Theme& theme,
                                 ui::Window& window, ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    const api::Turn& turn = turns[i];
    const markdown::Copier copies = copier(cx);
    const auto markdown = [&](const std::string& text, const char* part, ui::Hsla colour) {
        return chat::body(parsed, text, prefix + part + std::to_string(i), colour, theme, copies,
                          window, cx);
    };
    // Turns below the baseline are drawn in place without a slide, and `arrive` records no time
    // for them.
    const bool may_animate = i >= arrival_baseline;
    ui::Div row = ui::div();
    std::optional<std::uint64_t> animate_ms;
    if (const api::Turn::You* you = turn.you()) {
        // Adds 8 to the 16 between rows where a message follows something else. Replies and
        // routines do the same after a message, so a change between the two sides gets 24 and two
        // messages in a row get 16.
        if (!after_message(turns, i)) row = std::move(row).pt(ui::px(8 * z));
        row = std::move(row).child(
            outgoing::bubble(turn_token(prefix, turns, i), you->text, you->images, theme, copies));
        animate_ms = 120;
    } else if (const api::Turn::Reply* reply = turn.reply()) {
        row = std::move(row).flex_col().gap(ui::px(8 * z));
        if (after_message(turns, i)) row = std::move(row).pt(ui::px(8 * z));
        // The number of calls decides whether there is a fold and is passed on its own, apart from
        // the list of steps.
        if (reply->calls > 0)
            row = std::move(row).child(work_fold(i, reply->calls, reply->steps, false, theme, cx));
        if (!reply->text.empty()) {
            row = std::move(row)
                      .child(markdown(reply->text, ".t", theme.text))
                      .child(ui::div()
                                 .flex_row()
                                 .ml(ui::px(-8 * z))
                                 .child(copies.button("reply-" + std::to_string(i), reply->text,
                                                      theme)));
        }
        if (reply->error) {
            // A missing tone compares unequal to "action" and so takes the soft text colour.
            const ui::Hsla tone = reply->error_tone == std::optional<std::string>("action")
                                      ? theme.accent
                                      : theme.text_soft;
            row = std::move(row).child(
                note(theme)
                    .text_color(tone)
                    .child(ui::svg("x.svg").size(ui::px(14 * z)).flex_none().text_color(tone))
                    .child(*reply->error));
        }
        animate_ms = 200;
    } else if (const api::Turn::Routine* routine = turn.routine()) {
        // Open routines are remembered by turn index, so the choice lasts between drawings but
        // belongs to the position, not to the routine itself.
        const bool open = expanded.contains(i);
        row = std::move(row).flex_col().gap(ui::px(8 * z));
        if (after_message(turns, i)) row = std::move(row).pt(ui::px(8 * z));
        row = std::move(row).child(
            note(theme)
                .id(ui::ElementId("routine", i))
                .cursor_pointer()
                .hover([c = theme.text](ui::StyleRefinement s) { return s.text_color(c); })
                .on_click(cx.listener(
                    [i](Velmora& p, const ui::ClickEvent&, ui::Window&, ui::Context<Velmora>& c) {
                        // `erase` returns 0 when the index was not in the set, which means the
                        // routine was closed and is now opened.
                        if (!p.expanded.erase(i)) p.expanded.insert(i);
                        c.notify();
                    }))
                .child(ui::svg("routines.svg").size(ui::px(16 * z)).text_color(theme.muted))
                .child("Routine · " + routine->name)
                .child(ui::div().text_color(theme.faint).child(open ? "▴" : "▾")));
        if (open && !routine->goal.empty()) {
            row = std::move(row).child(ui::div()
                                           .pl(ui::px(16 * z))
                                           .border_l(1)
                                           .border_color(theme.surface_strong)
                                           .text_size(ui::px(14 * z))
                                           .child(markdown(routine->goal, ".g", theme.text_soft)));
        }
    } else if (const api::Turn::Task* task = turn.task()) {
        row = std::move(row)
                  .flex_col()
                  .gap(ui::px(8 * z))
                  .child(ui::div()
                             .text_size(ui::px(14 * z))
                             .text_color(theme.muted)
                             .child("Task · " + task->title + " · " + task->outcome))
                  .child(markdown(task->reply, ".k", theme.text));
    }

    // Marks the turn of the current search hit with a line on its left. The bounds test covers a
    // search with no hits, where `current` points at nothing.
    if (find && find->current < find->hits.size() && find->hits[find->current] == i)
        row = std::move(row).border_l(2).border_color(theme.text).pl(ui::px(12 * z));
    // Routines and tasks set no duration, so they appear at once; messages slide for 120
    // milliseconds and replies for 200.
    if (!animate_ms) return row;
    return log.arrive(turn_token(prefix, turns, i), may_animate, *animate_ms, std::move(row));
}

// Draws an outgoing message from the queue of the shown address. The row knows just the id, so a
// message that has left the queue since the layout gives an empty element.
ui::AnyElement Velmora::pending_row(const std::string& prefix, const std::string& id,
                                    const Theme& theme, ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    const std::optional<workspace::Address> here = shown_address();
    const workspace::Queue* queue = here ? workspace.queue(*here) : nullptr;
    if (!queue) return ui::div();
    const workspace::Delivery* message = nullptr;
    bool head = false;
    // The head is the message being sent or the one that failed, and its status and buttons differ
    // from those of the messages waiting behind it.
    if (queue->head.id == id) {
        message = &queue->head;
        head = true;
    }
    for (const workspace::Delivery& d : queue->waiting)
        if (!message && d.id == id) message = &d;
    if (!message) return ui::div();

    // Must match the key `turn_token` builds for the same message. Once it comes back as a turn,
    // its arrival time is found under this key and the bubble does not slide in a second time.
    const std::string key = prefix + ".send." + id;
    ui::Div column =
        ui::div()
            .w_full()
            .max_w(ui::px(640 * z))
            .min_w(ui::px(0))
            .flex_none()
            .flex_col()
            .gap(ui::px(4 * z))
            .child(outgoing::bubble(key, message->text, message->images.size(), theme, copier(cx)));
    // The failure is held by the queue, not by a message. Its text stands under the head alone,
    // while the messages behind it read "Waiting for retry" in place of "Queued".
    const bool failed = queue->failure.has_value();
    if (head && failed) {
        column = std::move(column).child(
            ui::div().flex_row().justify_end().child(ui::div()
                                                         .max_w(ui::percent(85))
                                                         .text_size(ui::px(14 * z))
                                                         .text_color(theme.accent)
                                                         .child(*queue->failure)));
    }
    ui::Div status = ui::div()
                         .flex_row()
                         .items_center()
                         .justify_end()
                         .gap(ui::px(8 * z))
                         .text_size(ui::px(12 * z))
                         .text_color(theme.muted);
    // Copied, because the click handlers run after this function has returned and `here` is gone.
    const workspace::Address address = *here;
    if (head && !failed) {
        status = std::move(status).child("Sending…");
    } else if (head) {
        // Editing is offered only when nothing waits behind the failed message and the composer
        // can take a draft; Retry is offered after any failure.
        if (queue->waiting.empty() && can_restore(cx))
            status = std::move(status).child(
                controls::pill(controls::Quiet, "edit-failed", "Edit", false, theme)
                    .on_click(cx.listener([address, id](Velmora& p, const ui::ClickEvent&,
                                                        ui::Window& w, ui::Context<Velmora>& c) {
                        p.edit_failed(address, id, w, c);
                    })));
        status = std::move(status).child(
            controls::pill(controls::Outlined, "retry", "Retry", false, theme)
                .on_click(cx.listener([address, id](Velmora& p, const ui::ClickEvent&, ui::Window&,
                                                    ui::Context<Velmora>& c) {
                    // A retry that returns no delivery sends nothing, but the pane is still drawn
                    // again to show the queue as it now stands.
                    if (auto again = p.workspace.retry(address, id))
                        p.deliver(address, std::move(*again), c);
                    c.notify();
                })));
    } else {
        // Messages behind the head have not been sent yet, so they can be cancelled. The id in the
        // button's element id keeps several such buttons apart.
        status =
            std::move(status)
                .child(failed ? "Waiting for retry" : "Queued")
                .child(
                    controls::pill(controls::Quiet, ui::ElementId("cancel-" + id), "Cancel", false,
                                   theme)
                        .on_click(cx.listener([address, id](Velmora& p, const ui::ClickEvent&,
                                                            ui::Window&, ui::Context<Velmora>& c) {
                            p.workspace.cancel(address, id);
                            c.notify();
                        })));
    }
    return log.arrive(key, true, 120, std::move(column).child(std::move(status)));
}

// Moves a failed message back into the composer. Both conditions are tested again because they may
// have changed since the button was drawn, and they come before the queue is asked, so it is left
// alone when the pane shows another address.
void Velmora::edit_failed(const workspace::Address& address, const std::string& id,
                          ui::Window& window, ui::Context<Velmora>& cx) {
    if (workspace.current != address || !can_restore(cx)) return;
    // Without a draft the composer and its attachments stay as they are; with one, both are
    // replaced by those of the message.
    if (std::optional<workspace::Draft> draft = workspace.edit_failed(address, id)) {
        composer.update(cx, [&](input::TextInput& input, ui::Context<input::TextInput>& icx) {
            input.set_text(draft->text, window, icx);
        });
        attachments = std::move(draft->images);
        focus_composer(window, cx);
    }
    cx.notify();
}

// Builds the column from top to bottom: the search bar when a search is open, the log, the button
// to the end when the end is out of view, and the composer.
ui::AnyElement Velmora::render_chat(const Theme& theme, ui::Window& window,
                                    ui::Context<Velmora>& cx) {
    // Created at the first drawing and kept, so the view stays the same entity between frames. Its
    // empty list is a placeholder that is replaced a few lines below.
    if (!chat_log) {
        chat_log = cx.new_entity<chat::ChatLog>([&](ui::Context<chat::ChatLog>&) {
            return chat::ChatLog{cx.weak_entity(), ui::ListState()};
        });
    }
    // Has to come before the view is drawn: items are looked up in `log.rows` by index, so the
    // list and the rows must be of the same layout.
    ui::ListState list = lay_log(cx);
    chat_log->update(cx,
                     [&](chat::ChatLog& view, ui::Context<chat::ChatLog>&) { view.list = list; });

    // Whether the end is in view is known from the last layout: when this frame's layout
    // changes it (a scroll made by code), the pane draws again.
    const bool latest = log.at_latest();
    ui::Div column = ui::div().id("thread-view").flex_1().min_h(ui::px(0)).flex_col();
    if (find) column = std::move(column).child(render_find(theme, window, cx));
    column = std::move(column).child(
        ui::div()
            .id("log")
            .flex_1()
            .min_h(ui::px(0))
            .child(ui::view(*chat_log, window, cx))
            .on_children_laid_out([weak = cx.weak_entity(), latest](const std::vector<ui::Bounds>&,
                                                                    ui::Window&, ui::App& app) {
                weak.update(app, [&](Velmora& p, ui::Context<Velmora>& c) {
                    // Compares with the value this frame was drawn from and asks for another only
                    // on a difference; an unconditional `notify` here would draw without end.
                    if (p.log.at_latest() != latest) c.notify();
                });
            }));
    if (!latest) {
        column = std::move(column).child(ui::div().flex_row().justify_center().child(
            controls::pill(controls::Outlined, "latest", "Jump to latest", false, theme)
                .on_click(cx.listener(
                    [](Velmora& p, const ui::ClickEvent&, ui::Window&, ui::Context<Velmora>& c) {
                        // A scroll still pending would be made by the next layout and pull the
                        // list away from the end, and until then `at_latest` could report the end
                        // as out of view.
                        p.log.pending_scroll.reset();
                        p.log.list.set_follow_end(true);
                        c.notify();
                    }))));
    }
    const std::string placeholder = "Message " + (agent ? label(*agent) : std::string());
    return std::move(column).child(composer_box(placeholder, theme, window, cx));
}
