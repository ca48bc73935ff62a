// A run of Markdown text as an element of its own: its styled runs, the find and selection
// highlights, and the mouse: a press places the caret (one click), takes a word (two) or the
// whole text (three), a drag extends the selection inside this element only, and a click on a
// link opens it when it is a web address.
#include <algorithm>
#include <memory>
#include <utility>

#include "input/editing/offsets.h"
#include "markdown/render.h"
#include "markdown/selection.h"
#include "markdown/text.h"
#include "ui/app.h"
#include "ui/text_boundaries.h"
#include "ui/window.h"
#include "zoom/zoom.h"

namespace markdown {

namespace {

// The code font comes from either the block kind or the code mark, but only the mark adds a
// background here. Code wins over the heading font, and a header cell is medium weight even
// without bold.
ui::TextRun run_for(const Marks& marks, std::size_t length, const Theme& theme, std::uint8_t kind) {
    ui::TextRun run;
    run.length = length;
    if (kind == CodeText || marks.code) {
        run.font.family = "Menlo";
    } else {
        run.font.family = kind == HeadingText ? "Comfortaa" : "Libre Franklin";
    }
    run.font.weight = kind == HeaderCell || marks.bold ? ui::kWeightMedium : ui::kWeightNormal;
    run.font.italic = marks.italic;
    run.color = kind == HeaderCell ? theme.muted : theme.text;
    if (marks.code) run.background = theme.surface;
    if (marks.link) run.underline = ui::Underline{theme.muted, 1, false};
    if (marks.strike) run.strikethrough = ui::Strikethrough{theme.text, 1};
    return run;
}

// The selection is one app-wide value, so a press in one element drops what another held. The
// first press has to create it.
void replace_selection(ui::App& app, Selection next) {
    if (!app.has_global<Selection>()) return app.set_global(std::move(next));
    app.update_global<Selection>([&](Selection& s, ui::App&) { s = std::move(next); });
}

// What the mouse handlers of one element share.
struct Target {
    // Tells whether the global selection belongs to this element.
    std::string key;
    std::shared_ptr<const std::string> text;  // as stored, never as displayed
    std::vector<Inline::Link> links;
    // The same object RichText receives, so the handlers can turn a mouse position into a text
    // offset.
    std::shared_ptr<TextLayout> layout;
    ui::FocusHandle focus;
};

void press(const Target& t, const ui::MouseDownEvent& e, ui::Window& window, ui::App& app) {
    const std::size_t p = t.layout->index_at(e.position);
    Selection next;
    next.key = t.key;
    next.text = *t.text;
    // Only a single click starts a drag; word and whole-text selections stay as they are when the
    // mouse moves.
    if (e.click_count == 1) {
        next.anchor = next.head = p;
        next.dragging = true;
    } else if (e.click_count == 2) {
        // If no segment contains p, as at the very end of the text, the selection stays an empty
        // caret there.
        next.anchor = next.head = p;
        for (const ui::WordSegment& segment : ui::word_segments(*t.text)) {
            if (segment.start <= p && p < segment.end) {
                next.anchor = segment.start;
                next.head = segment.end;
                break;
            }
        }
    } else {
        next.anchor = 0;
        next.head = t.text->size();
    }
    replace_selection(app, std::move(next));
    t.focus.focus(window);
    window.refresh();
}

// Only the head moves, so it may end up before the anchor when dragging backwards. The button
// check stops a drag whose release this element never saw from going on with no button held.
void drag(const Target& t, const ui::MouseMoveEvent& e, ui::Window& window, ui::App& app) {
    const Selection* s = app.try_global<Selection>();
    if (!s || !s->dragging || s->key != t.key || e.pressed_button != ui::MouseButton::Left) return;
    const std::size_t head = t.layout->index_at(e.position);
    app.update_global<Selection>([&](Selection& g, ui::App&) { g.head = head; });
    window.refresh();
}

void release(const Target& t, const ui::MouseUpEvent& e, ui::App& app) {
    const Selection* s = app.try_global<Selection>();
    // The flag is cleared before the key is compared, so a drag begun in another element also ends
    // here. A double click on a link leaves a word selected and therefore doesn't open it.
    if (s) {
        app.update_global<Selection>([](Selection& g, ui::App&) { g.dragging = false; });
        // A drag selected something, or the press was on another element: no click here.
        if (s->key != t.key || s->anchor != s->head) return;
    }
    const std::size_t p = t.layout->index_at(e.position);
    // Link ranges exclude their end. The first one holding p ends the search, even when its
    // address is not opened.
    for (const Inline::Link& link : t.links) {
        if (link.start <= p && p < link.end) {
            if (opens(link.url)) app.open_url(link.url);
            return;
        }
    }
}

}  // namespace

bool opens(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

// Splits runs at the range's edges and recolours the inside, keeping the total length. One run of
// 10 with the range 3 to 6 gives cuts 0, 3, 6, 10, so pieces of 3, 3 and 4 with the middle one
// coloured. For a run wholly outside the range, clamping makes the other pieces empty and they are
// skipped. The range's two edges add at most two runs, hence the reserve.
std::vector<ui::TextRun> with_selection(std::vector<ui::TextRun> runs, std::size_t start,
                                        std::size_t end, ui::Hsla colour) {
    if (start >= end) return runs;
    std::vector<ui::TextRun> out;
    out.reserve(runs.size() + 2);
    std::size_t at = 0;
    for (const ui::TextRun& run : runs) {
        const std::size_t run_end = at + run.length;
        const std::size_t cuts[] = {at, std::clamp(start, at, run_end),
                                    std::clamp(end, at, run_end), run_end};
        for (int piece = 0; piece < 3; ++piece) {
            if (cuts[piece + 1] <= cuts[piece]) continue;
            ui::TextRun part = run;
            part.length = cuts[piece + 1] - cuts[piece];
            // This replaces a background the run already had, such as that of inline code.
            if (piece == 1) part.background = colour;
            out.push_back(std::move(part));
        }
        at = run_end;
    }
    return out;
}

// Builds the displayed text and runs whose lengths add up to it. Find and selection offsets refer
// to run.text, and they fit the displayed text because both have the same byte length.
Styled styled(const std::string& key, const Inline& run, const Theme& theme, std::uint8_t kind,
              const Copier& copier) {
    std::string shown = run.text;
    std::vector<ui::TextRun> runs;
    runs.reserve(run.spans.size() + 1);
    std::size_t covered = 0;
    for (const Inline::Span& span : run.spans) {
        // Spans must follow each other without a gap. With 12 bytes and spans 0 to 4 and 6 to 9,
        // the second is skipped and the last 8 bytes are drawn as one plain run.
        if (span.end <= span.start || span.start != covered || span.end > shown.size()) continue;
        runs.push_back(run_for(span.marks, span.end - span.start, theme, kind));
        if (kind == HeaderCell && !span.marks.code) {
            for (std::size_t i = span.start; i < span.end; ++i) {
                // Only ASCII letters are raised, one byte for one byte, so offsets stay valid and
                // the bytes of multi-byte characters are untouched. Code in a header cell keeps
                // its case.
                if (shown[i] >= 'a' && shown[i] <= 'z') shown[i] = static_cast<char>(shown[i] - 32);
            }
        }
        covered = span.end;
    }
    if (covered < shown.size()) runs.push_back(run_for({}, shown.size() - covered, theme, kind));

    if (copier.find) {
        // The search reads the stored text, so the capitals of a header cell don't affect it. An
        // empty match draws nothing.
        if (const auto match = copier.find->first(run.text); match && match->first < match->second)
            runs = with_selection(std::move(runs), match->first, match->second, theme.selection);
    }
    if (copier.selection && copier.selection->key == key) {
        // A range left from an older text (a reply still streaming) is not drawn.
        const auto [_, start, end] = *copier.selection;
        // The length check alone is not enough: in changed text an old offset could fall inside a
        // multi-byte character and split it between two runs.
        if (start <= end && end <= run.text.size() &&
            input::editing::is_char_boundary(run.text, start) &&
            input::editing::is_char_boundary(run.text, end)) {
            runs = with_selection(std::move(runs), start, end, theme.selection);
        }
    }
    return {std::move(shown), std::move(runs)};
}

ui::Div inline_el(std::string key, const Inline& run, const Theme& theme, std::uint8_t kind,
                  const Copier& copier) {
    Styled look = styled(key, run, theme, kind, copier);
    auto layout = std::make_shared<TextLayout>();
    auto stored = std::make_shared<const std::string>(run.text);
    // Only header cells show other letters than they hold.
    auto shown =
        look.text == run.text ? stored : std::make_shared<const std::string>(std::move(look.text));
    // The three handlers share this one copy, so they don't depend on the run or copier references
    // after this call returns. The stored text is moved in only after `shown` has taken its own
    // share of it.
    auto target = std::make_shared<const Target>(
        Target{key, std::move(stored), run.links, layout, copier.focus});
    return ui::div()
        .id(key)
        .cursor(ui::CursorStyle::IBeam)
        .child(RichText(std::move(shown), std::move(look.runs), layout))
        .on_mouse_down(ui::MouseButton::Left, [target](const ui::MouseDownEvent& e, ui::Window& w,
                                                       ui::App& app) { press(*target, e, w, app); })
        .on_mouse_move([target](const ui::MouseMoveEvent& e, ui::Window& w, ui::App& app) {
            drag(*target, e, w, app);
        })
        .on_mouse_up(ui::MouseButton::Left, [target](const ui::MouseUpEvent& e, ui::Window&,
                                                     ui::App& app) { release(*target, e, app); });
}

// Gives plain text the same caret, drag and highlight behaviour as Markdown text by wrapping it in
// an unmarked Inline. The key should differ from those of other elements, since a selection is
// matched by key alone.
ui::Div selectable(std::string key, std::string_view text, const Theme& theme,
                   const Copier& copier) {
    Inline run;
    run.append(text, Marks{});
    return inline_el(std::move(key), run, theme, BodyText, copier);
}

}  // namespace markdown
