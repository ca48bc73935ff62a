// The Bluesky page: its title bar with the Following and Notifications tabs, and one scrolling
// column of the status, the composer, the posts or notifications, Load more and the error.
#include "api/white_space.h"
#include "controls/controls.h"
#include "main/velmora.h"
#include "ui/div.h"
#include "ui/svg.h"
#include "ui/window.h"
#include "zoom/zoom.h"

namespace {

ui::Div empty_note(const char* text, const Theme& theme) {
    const float z = zoom::LEVEL;
    return ui::div()
        .p_y(ui::px(24 * z))
        .border_t(1)
        .border_color(theme.surface_strong)
        .text_size(ui::px(14 * z))
        .text_color(theme.muted)
        .child(text);
}

// An error that stands alone starts at the top of the column; one below a list gets 12 of space
// above it.
ui::Div error_line(const std::string& text, bool first, const Theme& theme) {
    const float z = zoom::LEVEL;
    return ui::div()
        .id("bsky-error")
        .when(!first, [z](ui::Div d) { return std::move(d).pt(ui::px(12 * z)); })
        .text_size(ui::px(14 * z))
        .text_color(theme.accent)
        .child(text);
}

}  // namespace

// Draws one notification: the icon for its reason at the left, then the header line, the subject,
// and the post with its reply button. As in bluesky_row, the index only makes ids, and the reply
// box opens below the post being answered.
ui::AnyElement Velmora::bluesky_notice(std::size_t i, const bluesky::Notice& notice,
                                       const Theme& theme, ui::Window& window,
                                       ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    // Trimming covers a missing half: an empty name with "liked your post" would otherwise start
    // with a space, and a name without words would end with one. The result is copied into its own
    // string while the joined temporary is still alive.
    const std::string sentence(api::trim_white(notice.author.name + " " + notice.words));
    // The sentence takes the free width and is cut short when it doesn't fit, while the avatar,
    // the unread dot and the time keep their sizes.
    ui::Div header = ui::div()
                         .id(ui::ElementId("bsky-n-" + std::to_string(i)))
                         .flex_row()
                         .items_center()
                         .gap(ui::px(8 * z))
                         .min_w(ui::px(0))
                         .text_size(ui::px(14 * z))
                         .child(bluesky_avatar(notice.author, theme, 24))
                         .child(ui::div()
                                    .flex_1()
                                    .min_w(ui::px(0))
                                    .truncate()
                                    .text_color(notice.read ? theme.muted : theme.text)
                                    .child(sentence));
    // An unread notice differs in two ways, a stronger text colour and this dot, which sits
    // between the sentence and the time.
    if (!notice.read) {
        header = std::move(header).child(ui::div()
                                             .id(ui::ElementId("bsky-unread-" + std::to_string(i)))
                                             .size(ui::px(6 * z))
                                             .flex_none()
                                             .rounded_full()
                                             .bg(theme.text));
    }
    header = std::move(header).child(
        ui::div().flex_none().whitespace_nowrap().text_color(theme.muted).child(notice.time));
    if (notice.url) {
        header = std::move(header).cursor_pointer().on_click(
            [url = *notice.url](const ui::ClickEvent&, ui::Window&, ui::App& app) {
                // The same check as for links in post cards, written out again because the helper
                // there is private to its own source file. The url is captured by value, since the
                // notice is a copy that is gone by the time of a click.
                if (bluesky::is_web_link(url)) (void)app.open_url(url);
            });
    }

    ui::Div body =
        ui::div().flex_1().min_w(ui::px(0)).flex_col().gap(ui::px(4 * z)).child(std::move(header));
    if (notice.subject) {
        body = std::move(body).child(ui::div()
                                         .truncate()
                                         .text_size(ui::px(14 * z))
                                         .text_color(theme.muted)
                                         .child(*notice.subject));
    }
    // Only a notice that carries a post can be answered; others, with no post, end after the
    // subject.
    if (notice.post) {
        const bluesky::NoticePost& post = *notice.post;
        if (!post.text.empty()) {
            body = std::move(body).child(
                ui::div().text_size(ui::px(16 * z)).text_color(theme.text).child(post.text));
        }
        // Laid out like the target of a timeline post, but the handle comes from the notice,
        // because the post inside it has no author of its own.
        bluesky::ReplyTo target{post.uri, {post.uri, post.cid}, post.root, notice.author.handle};
        // The icon of 16 is centred in a button of 28, which leaves 6 on each side. The margin of
        // -4 takes most of that back, so the icon starts 2 from the text's left edge.
        body = std::move(body).child(
            ui::div()
                .pt(ui::px(4 * z))
                .ml(ui::px(-4 * z))
                .flex_row()
                .child(ui::div()
                           .id(ui::ElementId("bsky-nreply-" + std::to_string(i)))
                           .size(ui::px(28 * z))
                           .flex_none()
                           .rounded_full()
                           .flex_row()
                           .items_center()
                           .justify_center()
                           .cursor_pointer()
                           .hover([c = theme.pressed](ui::StyleRefinement s) { return s.bg(c); })
                           .child(ui::svg("reply.svg").size(ui::px(16 * z)).text_color(theme.muted))
                           .on_click(cx.listener(
                               [target = std::move(target)](
                                   Velmora& p, const ui::ClickEvent&, ui::Window& w,
                                   ui::Context<Velmora>& c) { p.bluesky_reply(target, w, c); }))));
        // Compares with post.uri and not with the target built above, whose strings have been
        // moved into the click handler by now.
        if (bluesky.reply_to && bluesky.reply_to->key == post.uri) {
            body = std::move(body).child(
                ui::div().pt(ui::px(12 * z)).child(bluesky_box(true, theme, window, cx)));
        }
    }

    // The icon's box is 24 high, the same as the avatar in the header, so the icon is centred on
    // the header line and not on the whole notice.
    return ui::div()
        .flex_row()
        .gap(ui::px(12 * z))
        .p_y(ui::px(12 * z))
        .p_x(ui::px(8 * z))
        .border_b(1)
        .border_color(theme.surface_strong)
        .child(ui::div()
                   .size(ui::px(24 * z))
                   .flex_none()
                   .flex_row()
                   .items_center()
                   .justify_center()
                   .child(ui::svg(bluesky::reason_icon(notice.reason))
                              .size(ui::px(18 * z))
                              .text_color(theme.text)))
        .child(std::move(body));
}

namespace {

// The column under the status line, by the first state that holds: loading, reconnecting, an
// error alone; else the tab's lists, Load more and the error.
ui::Div below_status(Velmora& pane, ui::Div column, const Theme& theme, ui::Window& window,
                     ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    const bluesky::Bluesky& state = pane.bluesky;
    // There is no feed from the moment bluesky_open drops it until the first page is accepted.
    if (!state.feed) return std::move(column).child(Velmora::loading_note(theme));
    const bluesky::Feed& feed = *state.feed;
    // Tested before the lists and the error, so a feed with a reconnect path shows only this
    // notice, whatever else it holds.
    if (feed.reconnect) {
        return std::move(column).child(
            ui::div()
                .id("bsky-reconnect-notice")
                .pt(ui::px(96 * z))
                .flex_col()
                .items_center()
                .gap(ui::px(12 * z))
                .child(
                    ui::div()
                        .size(ui::px(56 * z))
                        .rounded_full()
                        .bg(theme.hover)
                        .flex_row()
                        .items_center()
                        .justify_center()
                        .child(ui::svg("bluesky.svg").size(ui::px(24 * z)).text_color(theme.text)))
                .child(ui::div()
                           .text_size(ui::px(18 * z))
                           .text_color(theme.text)
                           .child("Reconnect " + pane.account_handle))
                .child(controls::pill(controls::Filled, "bsky-reconnect", "Reconnect", false, theme)
                           .on_click(cx.listener(
                               [path = *feed.reconnect](Velmora& p, const ui::ClickEvent&,
                                                        ui::Window&, ui::Context<Velmora>& c) {
                                   // The path comes from the service's answer, so it is tested
                                   // before being appended to the base address. A path that fails
                                   // the test makes the click do nothing.
                                   if (bluesky::is_service_path(path))
                                       (void)c.open_url(p.base_url + path);
                               }))));
    }
    // The error takes the whole column only when there is nothing else to show. Once some posts or
    // notices are loaded they stay, and the error goes below them.
    if (feed.error && feed.posts.empty() && feed.notices.empty())
        return std::move(column).child(error_line(*feed.error, true, theme));

    // The lists are drawn from copies: a click handler may change the feed.
    if (!state.notifications) {
        // While a reply is open the composer gives way to the reply box in the answered row. The
        // Notifications tab has no composer at all.
        if (!state.reply_to)
            column = std::move(column).child(pane.bluesky_box(false, theme, window, cx));
        if (feed.posts.empty())
            column = std::move(column).child(empty_note("No posts yet.", theme));
        const std::vector<bluesky::Post> posts = feed.posts;
        ui::Div list =
            ui::div().id("bsky-posts").flex_col().border_t(1).border_color(theme.surface_strong);
        // The index runs through all joined pages. Since further pages are appended, a row keeps
        // its index, and so its element ids, after Load more.
        for (std::size_t i = 0; i < posts.size(); ++i)
            list = std::move(list).child(pane.bluesky_row(i, posts[i], theme, window, cx));
        column = std::move(column).child(std::move(list));
    } else {
        if (feed.notices.empty())
            column = std::move(column).child(empty_note("No notifications yet.", theme));
        const std::vector<bluesky::Notice> notices = feed.notices;
        ui::Div list =
            ui::div().id("bsky-notices").flex_col().border_t(1).border_color(theme.surface_strong);
        for (std::size_t i = 0; i < notices.size(); ++i)
            list = std::move(list).child(pane.bluesky_notice(i, notices[i], theme, window, cx));
        column = std::move(column).child(std::move(list));
    }
    // A feed without a cursor has no further page and gets no button.
    if (feed.cursor) {
        ui::Div more = ui::div().flex_row().justify_center().pt(ui::px(24 * z));
        // The note takes the button's place while a further page is on its way, so the same cursor
        // can't be asked for twice by clicking again.
        if (state.loading_more) {
            more = std::move(more).child(Velmora::loading_note(theme));
        } else {
            more = std::move(more).child(
                controls::pill(controls::Outlined, "bsky-more", "Load more", false, theme)
                    .on_click(
                        cx.listener([cursor = *feed.cursor](Velmora& p, const ui::ClickEvent&,
                                                            ui::Window&, ui::Context<Velmora>& c) {
                            // Handing over a cursor is what makes bluesky_load append to the feed
                            // instead of replacing it. The cursor is the handler's own copy, as
                            // the feed may have changed before the click.
                            p.bluesky_load(cursor, c);
                        })));
        }
        column = std::move(column).child(std::move(more));
    }
    if (feed.error) column = std::move(column).child(error_line(*feed.error, false, theme));
    // A by-value parameter returned by name is moved without std::move, unlike the chained returns
    // above, where the builder calls need it.
    return column;
}

// The value is what a click passes to bluesky_open: false for Following, true for Notifications.
// Whether the tab is shown affects only its colours, so clicking the current tab drops its feed
// and loads it again from the first page.
ui::Div tab(const char* id, const char* label, bool value, bool shown, const Theme& theme,
            ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    ui::Div pill =
        ui::div()
            .id(id)
            .h_full()
            .p_x(ui::px(12 * z))
            .flex_row()
            .items_center()
            .rounded_full()
            .text_size(ui::px(14 * z))
            .cursor_pointer()
            .occlude()
            .on_click(cx.listener([value](Velmora& p, const ui::ClickEvent&, ui::Window&,
                                          ui::Context<Velmora>& c) { p.bluesky_open(value, c); }))
            .child(label);
    // The current tab swaps text and background colours and returns early, which leaves it without
    // a hover style.
    if (shown) return std::move(pill).bg(theme.text).text_color(theme.background);
    return std::move(pill)
        .text_color(theme.muted)
        .hover([bg = theme.surface, text = theme.text](ui::StyleRefinement s) {
            return s.bg(bg).text_color(text);
        });
}

}  // namespace

// Puts together a title bar that stays in place and a scrolling column under it. The status line
// comes first in the column, and below_status adds the rest according to the feed's state.
ui::AnyElement Velmora::render_bluesky(const Theme& theme, ui::Window& window,
                                       ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    const bluesky::Bluesky& state = bluesky;
    // True only with a feed that has a reconnect path. The tabs are then left out, because the
    // column shows the notice instead of either list.
    const bool reconnecting = state.feed && state.feed->reconnect;

    ui::Div top = ui::div()
                      .id("bluesky-top")
                      .h(ui::px(64 * z))
                      .flex_none()
                      .p_x(ui::px(24 * z))
                      .flex_row()
                      .items_center()
                      .justify_between()
                      .child(controls::display("Bluesky", 20).text_color(theme.text));
    if (!reconnecting) {
        top = std::move(top).child(
            ui::div()
                .id("bsky-tabs")
                .h(ui::px(32 * z))
                .p(ui::px(3 * z))
                .flex_row()
                .gap(ui::px(2 * z))
                .rounded_full()
                .border(1)
                .border_color(theme.muted)
                .child(tab("bsky-following", "Following", false, !state.notifications, theme, cx))
                .child(tab("bsky-notifications", "Notifications", true, state.notifications, theme,
                           cx)));
    }

    ui::Div column = ui::div().flex_col();
    // The status is drawn above whatever below_status adds, the loading note included. Its second
    // half chooses the accent colour over the muted one.
    if (state.status) {
        column = std::move(column).child(
            ui::div()
                .id("bsky-status")
                .pb(ui::px(12 * z))
                .text_size(ui::px(14 * z))
                .text_color(state.status->second ? theme.accent : theme.muted)
                .child(state.status->first));
    }
    // The column is moved in and the finished one assigned back, so the variable holds a usable
    // element again for the layout below.
    column = below_status(*this, std::move(column), theme, window, cx);

    // The minimum height of 0 on both levels lets the scrolling area be smaller than its content;
    // otherwise it would grow with the rows and have nothing to scroll. The content is at most 640
    // wide and centred: in a width of 1000 at zoom 1, the padding of 24 on each side leaves 952,
    // and 156 stays free on either side of the column.
    return ui::div()
        .flex_1()
        .min_h(ui::px(0))
        .flex_col()
        .child(controls::titlebar(std::move(top)))
        .child(
            ui::div().id("bluesky").flex_1().min_h(ui::px(0)).overflow_y_scroll().flex_col().child(
                ui::div()
                    .w_full()
                    .flex_none()
                    .flex_row()
                    .justify_center()
                    .p_x(ui::px(24 * z))
                    .child(ui::div()
                               .w_full()
                               .max_w(ui::px(640 * z))
                               .p_y(ui::px(24 * z))
                               .child(std::move(column)))));
}
