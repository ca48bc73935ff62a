#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "find/literal.h"
#include "markdown/parsed.h"
#include "theme/theme.h"
#include "ui/context.h"
#include "ui/test_app_context.h"
#include "ui/window.h"

namespace markdown_test {

// A reply drawn on its own, the way a transcript row draws one: its text through the cache,
// keyed "r", with a copier of its own.
struct Reply {
    std::string text;
    float width = 400;
    markdown::Parsed parsed;
    std::optional<std::string> copied;
    std::vector<std::pair<std::string, std::string>> copies;
    ui::FocusHandle focus;
    std::shared_ptr<markdown::BlockStates> blocks = std::make_shared<markdown::BlockStates>();
    std::optional<find::Matcher> find;

    ui::AnyElement render(ui::Window& window, ui::Context<Reply>& cx);
};

// A window showing one reply, with the program's fonts, theme and keys.
class ReplyWindow {
public:
    explicit ReplyWindow(std::string text, float width = 400, Theme theme = Theme::light());

    ui::TestAppContext cx;
    std::optional<ui::Entity<Reply>> reply;
    ui::Window* window = nullptr;

    const Reply& read() { return reply->read(cx); }
    template <class F>
    void change(F&& f) {
        reply->update(cx, [&](Reply& r, ui::Context<Reply>& c) {
            f(r);
            c.notify();
        });
        cx.run_until_parked();
    }
    ui::Bounds bounds(const std::string& id);
    // A press and release with this click count.
    void click(ui::Point at, int count = 1);
    // The byte the mouse finds at a point of an element: where one click puts the caret.
    std::size_t index_at(ui::Point at);
    // A point on the first line of an element where one click puts the caret at `byte`
    // (found by bisection: the caret moves right as the pointer does).
    ui::Point point_of(const std::string& id, std::size_t byte);
    const markdown::Selection& selection() { return cx.global<markdown::Selection>(); }
};

}  // namespace markdown_test
