// A post of the Following timeline: avatar, author line, texts, pictures, link and quote cards,
// the reply, repost and like bar, and the reply box while the post is being answered.
#include "controls/controls.h"
#include "main/velmora.h"
#include "ui/div.h"
#include "ui/image.h"
#include "ui/svg.h"
#include "ui/window.h"
#include "zoom/zoom.h"

namespace {

// A post with six pictures draws the first four as tiles and leaves the other two undrawn. The
// loop in bluesky_row also stops at the end of the list, so fewer pictures are fine.
constexpr std::size_t kTilesShown = 4;

// Joins a prefix and the row's index into an element id: "bsky-like-" and 3 give "bsky-like-3".
// The index keeps the same button in two rows apart, and the prefix does so for two parts of one
// row.
ui::ElementId numbered(const char* prefix, std::size_t i) {
    return ui::ElementId(prefix + std::to_string(i));
}

// A click that hands a web address to the system's opener, and nothing else.
ui::Handler<ui::ClickEvent> opening(std::string url) {
    // The handler owns its string, because a click comes after drawing, when the copy of the post
    // that the row was drawn from is gone.
    return [url = std::move(url)](const ui::ClickEvent&, ui::Window&, ui::App& app) {
        // An address that is_web_link turns down makes the click do nothing. The opener's result
        // is dropped on purpose, so a failed open shows no message here.
        if (bluesky::is_web_link(url)) (void)app.open_url(url);
    };
}

// The picture takes the whole of its parent and is cropped rather than stretched. Size, rounding
// and clipping are therefore up to the parent tile.
ui::AnyElement covering(bluesky::pictures::Picture picture) {
    return ui::img(std::move(picture)).object_fit(ui::ObjectFit::Cover).size_full();
}

// Returns the button without a click handler, as a Div rather than an AnyElement, so that
// bluesky_actions can still chain on_click to it.
ui::Div action_button(ui::ElementId id, const char* icon, std::uint64_t n, bool active,
                      const Theme& theme) {
    // Sizes are written for zoom 1 and multiplied when drawn: the height of 28 becomes 42 at a
    // zoom of 1.5.
    const float z = zoom::LEVEL;
    // One colour serves both the count and the icon. It has to be given to the icon separately
    // below, or the two could differ.
    const ui::Hsla colour = active ? theme.text : theme.muted;
    return ui::div()
        .id(std::move(id))
        .h(ui::px(28 * z))
        .p_x(ui::px(4 * z))
        .flex_row()
        .items_center()
        .gap(ui::px(4 * z))
        .rounded_full()
        .cursor_pointer()
        .text_size(ui::px(12 * z))
        .text_color(colour)
        .hover([bg = theme.pressed, text = theme.text](ui::StyleRefinement s) {
            return s.bg(bg).text_color(text);
        })
        .child(ui::svg(icon).size(ui::px(16 * z)).flex_none().text_color(colour))
        .child(bluesky::count(n));
}

// The post's uri goes in twice: alone as the key that bluesky_row compares to find the answered
// row, and with the cid as the strong reference to the parent. The root is the post's own root, so
// an answer deep in a thread still names the thread's start.
bluesky::ReplyTo target_of(const bluesky::Post& post) {
    return {post.uri, {post.uri, post.cid}, post.root, post.author.handle};
}

}  // namespace

// Draws the author's picture in a circle, or the initial while there is no picture to draw. The
// size is given before zoom: post rows pass 36 and notifications 24.
ui::AnyElement Velmora::bluesky_avatar(const bluesky::Author& author, const Theme& theme,
                                       float size) const {
    const float z = zoom::LEVEL;
    ui::Div circle = ui::div()
                         .size(ui::px(size * z))
                         .flex_none()
                         .rounded_full()
                         .overflow_hidden()
                         .bg(theme.pressed);
    std::optional<bluesky::pictures::Picture> picture;
    // An author without an avatar address and a picture that the store does not return both leave
    // this empty, and both end at the initial below.
    if (author.avatar) picture = bluesky.pictures.get(*author.avatar);
    if (picture) {
        return std::move(circle).child(ui::img(std::move(*picture))
                                           .object_fit(ui::ObjectFit::Cover)
                                           .size_full()
                                           .rounded_full());
    }
    // Letter size follows the circle: 36 is above 24 and gives 14, while a circle of exactly 24
    // gives 12.
    return std::move(circle)
        .flex_row()
        .items_center()
        .justify_center()
        .text_size(ui::px((size > 24 ? 14 : 12) * z))
        .text_color(theme.muted)
        .child(bluesky::initial(author));
}

// Builds the reply, repost and like buttons. The reply button is never active; the other two are
// active while the post holds the user's own record, and that same test picks what a click does.
ui::AnyElement Velmora::bluesky_actions(std::size_t i, const bluesky::Post& post,
                                        const Theme& theme, ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    // Takes its strings by value and moves them into the listener, which must not refer to the
    // post after drawing. Undoing names the user's own like or repost record, held in post.liked
    // or post.reposted, whereas doing names the post by uri and cid.
    auto toggle = [&](std::string action, std::string uri, std::string cid) {
        return cx.listener([action = std::move(action), uri = std::move(uri), cid = std::move(cid)](
                               Velmora& p, const ui::ClickEvent&, ui::Window&,
                               ui::Context<Velmora>& c) { p.bluesky_toggle(action, uri, cid, c); });
    };
    // The margin of -4 cancels the 4 of padding inside the first button, so the reply icon lines
    // up with the left edge of the text above it.
    return ui::div()
        .flex_row()
        .items_center()
        .gap(ui::px(24 * z))
        .ml(ui::px(-4 * z))
        .child(action_button(numbered("bsky-reply-", i), "reply.svg", post.replies, false, theme)
                   .on_click(cx.listener(
                       [target = target_of(post)](Velmora& p, const ui::ClickEvent&, ui::Window& w,
                                                  ui::Context<Velmora>& c) {
                           p.bluesky_reply(target, w, c);
                       })))
        .child(action_button(numbered("bsky-repost-", i), "repost.svg", post.reposts,
                             post.reposted.has_value(), theme)
                   .on_click(post.reposted ? toggle("unrepost", *post.reposted, "")
                                           : toggle("repost", post.uri, post.cid)))
        .child(action_button(numbered("bsky-like-", i), post.liked ? "liked.svg" : "like.svg",
                             post.likes, post.liked.has_value(), theme)
                   .on_click(post.liked ? toggle("unlike", *post.liked, "")
                                        : toggle("like", post.uri, post.cid)));
}

// Stacks the parts of a post in a column beside the avatar and leaves out those the post lacks.
// The index only serves to make element ids; the post itself is known by its uri. The builder
// calls consume the element, hence the repeated pattern of moving it out and assigning the result
// back.
ui::AnyElement Velmora::bluesky_row(std::size_t i, const bluesky::Post& post, const Theme& theme,
                                    ui::Window& window, ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;

    // Name and time keep their full width, and the handle is the part that gives way: its minimum
    // width of 0 lets it shrink below its text and be cut short.
    ui::Div by =
        ui::div()
            .id(numbered("bsky-by-", i))
            .flex_row()
            .items_center()
            .gap(ui::px(8 * z))
            .min_w(ui::px(0))
            .text_size(ui::px(14 * z))
            .child(ui::div()
                       .flex_none()
                       .whitespace_nowrap()
                       .font_weight(ui::kWeightMedium)
                       .text_color(theme.text)
                       .child(post.author.name))
            .child(ui::div()
                       .min_w(ui::px(0))
                       .truncate()
                       .text_color(theme.muted)
                       .child(post.author.handle))
            .child(
                ui::div().flex_none().whitespace_nowrap().text_color(theme.muted).child(post.time));
    // Without a url the author line gets neither the pointer cursor nor a handler, so it doesn't
    // look clickable.
    if (post.url) by = std::move(by).cursor_pointer().on_click(opening(*post.url));

    // The minimum width of 0 lets the column become narrower than its longest content. Without it,
    // a long line could push the column past the row instead of being cut or wrapped.
    ui::Div column =
        ui::div().flex_1().min_w(ui::px(0)).flex_col().gap(ui::px(4 * z)).child(std::move(by));
    if (post.reply_to) {
        column = std::move(column).child(
            ui::div().text_size(ui::px(12 * z)).text_color(theme.muted).child(*post.reply_to));
    }
    // A post may hold only pictures. Adding an empty text element would still cost one of the
    // column's gaps.
    if (!post.text.empty()) {
        column = std::move(column).child(
            ui::div().text_size(ui::px(16 * z)).text_color(theme.text).child(post.text));
    }
    if (!post.images.empty()) {
        // One picture is drawn 280 high, two or more 160. The tiles share the width equally, so
        // three of them get a third each, less the gaps.
        const float height = post.images.size() == 1 ? 280 : 160;
        ui::Div tiles = ui::div().pt(ui::px(4 * z)).flex_row().gap(ui::px(4 * z));
        for (std::size_t k = 0; k < post.images.size() && k < kTilesShown; ++k) {
            ui::Div tile = ui::div()
                               .flex_1()
                               .h(ui::px(height * z))
                               .rounded(12 * z)
                               .overflow_hidden()
                               .bg(theme.pressed);
            // Until the store has the picture, the tile stays a plain block of the same height, so
            // the rows below don't move when it arrives.
            if (auto picture = bluesky.pictures.get(post.images[k].thumb))
                tile = std::move(tile).child(covering(std::move(*picture)));
            tiles = std::move(tiles).child(std::move(tile));
        }
        column = std::move(column).child(std::move(tiles));
    }
    if (post.external) {
        // The reference is only used while the row is being built; opening receives its own copy
        // of the url.
        const bluesky::External& link = *post.external;
        ui::Div card =
            ui::div()
                .id(numbered("bsky-card-", i))
                .mt(ui::px(4 * z))
                .p(ui::px(12 * z))
                .flex_row()
                .gap(ui::px(12 * z))
                .rounded(12 * z)
                .border(1)
                .border_color(theme.border)
                .hover([c = theme.muted](ui::StyleRefinement s) { return s.border_color(c); })
                .cursor_pointer()
                .on_click(opening(link.url));
        std::optional<bluesky::pictures::Picture> thumb;
        if (link.thumb) thumb = bluesky.pictures.get(*link.thumb);
        // Unlike the picture tiles, a missing thumbnail leaves no placeholder, and title and host
        // then start at the card's left edge.
        if (thumb) {
            card = std::move(card).child(ui::div()
                                             .size(ui::px(56 * z))
                                             .flex_none()
                                             .rounded(8 * z)
                                             .overflow_hidden()
                                             .child(covering(std::move(*thumb))));
        }
        card = std::move(card).child(
            ui::div()
                .min_w(ui::px(0))
                .flex_col()
                .text_size(ui::px(14 * z))
                .child(ui::div()
                           .truncate()
                           .font_weight(ui::kWeightMedium)
                           .text_color(theme.text)
                           .child(link.title))
                .child(ui::div().truncate().text_color(theme.muted).child(link.host)));
        column = std::move(column).child(std::move(card));
    }
    if (post.quote) {
        const bluesky::Quote& quote = *post.quote;
        ui::Div card =
            ui::div()
                .id(numbered("bsky-quote-", i))
                .mt(ui::px(4 * z))
                .p(ui::px(12 * z))
                .flex_col()
                .gap(ui::px(4 * z))
                .rounded(12 * z)
                .border(1)
                .border_color(theme.border)
                .text_size(ui::px(14 * z))
                .child(ui::div()
                           .flex_row()
                           .gap(ui::px(8 * z))
                           .child(ui::div()
                                      .font_weight(ui::kWeightMedium)
                                      .text_color(theme.text)
                                      .child(quote.name))
                           .child(ui::div().text_color(theme.muted).child(quote.handle)));
        if (!quote.text.empty())
            card = std::move(card).child(ui::div().text_color(theme.text).child(quote.text));
        // Only a quote with an address reacts to the pointer. Without one the card looks the same
        // at rest but has no cursor change, hover border or click.
        if (quote.url) {
            card =
                std::move(card)
                    .cursor_pointer()
                    .hover([c = theme.muted](ui::StyleRefinement s) { return s.border_color(c); })
                    .on_click(opening(*quote.url));
        }
        column = std::move(column).child(std::move(card));
    }
    column = std::move(column).child(
        ui::div().pt(ui::px(4 * z)).child(bluesky_actions(i, post, theme, cx)));
    // The reply box opens inside the row whose uri matches the key set by target_of. Passing true
    // asks for the reply form; the composer above the list passes false.
    if (bluesky.reply_to && bluesky.reply_to->key == post.uri) {
        column = std::move(column).child(
            ui::div().pt(ui::px(12 * z)).child(bluesky_box(true, theme, window, cx)));
    }

    ui::Div row = ui::div()
                      .flex_col()
                      .p_y(ui::px(12 * z))
                      .p_x(ui::px(8 * z))
                      .border_b(1)
                      .border_color(theme.surface_strong);
    // The context line is indented by 48, which is the avatar's 36 plus the gap of 12, so it
    // starts where the post's column does.
    if (post.context) {
        row = std::move(row).child(
            ui::div()
                .flex_row()
                .items_center()
                .gap(ui::px(4 * z))
                .pl(ui::px(48 * z))
                .pb(ui::px(4 * z))
                .text_size(ui::px(12 * z))
                .text_color(theme.muted)
                .child(
                    ui::svg("repost.svg").size(ui::px(14 * z)).flex_none().text_color(theme.muted))
                .child(*post.context));
    }
    // The avatar size of 36 and the gap of 12 are what the context line's indent adds up; change
    // them together.
    return std::move(row).child(ui::div()
                                    .flex_row()
                                    .gap(ui::px(12 * z))
                                    .child(bluesky_avatar(post.author, theme, 36))
                                    .child(std::move(column)));
}
