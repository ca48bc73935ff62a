#pragma once

#include <string>

#include "ui/frame.h"
#include "ui/scene.h"
#include "ui/text_system.h"
#include "window_fixture.h"

namespace pane_test {

// A signed-in pane in a window, the stand-in service as its Bluesky service and image host.
class BlueskyTest : public PaneWindowTest {
protected:
    void SetUp() override {
        start_service();
        signed_in_pane();
        with_pane(
            [&](Velmora& p, ui::Context<Velmora>&) { p.bluesky.pictures.prefix = url() + "/"; });
        open({1100, 3000});  // tall enough for every post of two pages
    }

    void show() {
        change([](Velmora& p, ui::Context<Velmora>& c) { p.show(View::Bluesky, c); });
    }
    void tab(bool notifications) {
        change([&](Velmora& p, ui::Context<Velmora>& c) { p.bluesky_open(notifications, c); });
    }
    void click(const std::string& id) {
        ASSERT_TRUE(shows(ui::ElementId(id))) << id;
        cx.click(window(), ui::ElementId(id));
        draw();
    }
    const bluesky::Bluesky& state() { return read().bluesky; }
    const bluesky::Feed& feed() { return *read().bluesky.feed; }

    // The stand-in's Bluesky controls, and every action body it received.
    void controls(const api::Json& body) {
        httplib::Client http("127.0.0.1", port());
        auto got = http.Post("/dev/bluesky", body.dump(), "application/json");
        ASSERT_TRUE(got && got->status == 200) << (got ? got->body : "no answer");
    }
    api::Json acts() {
        httplib::Client http("127.0.0.1", port());
        auto got = http.Get("/dev/bluesky");
        EXPECT_TRUE(got && got->status == 200);
        return got ? api::Json::parse(got->body)["acts"] : api::Json::array();
    }

    // Puts `text` into the composer (or the reply input) as typing would.
    void type(bool reply, const std::string& text) {
        const auto& box = reply ? state().reply : state().composer;
        box.update(cx, [&](input::TextInput& field, ui::Context<input::TextInput>& icx) {
            input::ViewHost host(nullptr, icx);
            field.set_text(text, host);
        });
        draw();
    }
    std::string text_of(bool reply) {
        return (reply ? state().reply : state().composer).read(cx).text();
    }
    std::string placeholder_of(bool reply) {
        return *(reply ? state().reply : state().composer).read(cx).placeholder;
    }
    bool focused(bool reply) {
        return (reply ? state().reply : state().composer)
            .read(cx)
            .focus_handle.is_focused(window());
    }

    // The colour a text was last drawn in.
    std::optional<ui::Hsla> colour_of(const std::string& text) {
        for (const ui::Primitive& p : window().last_frame()->scene().primitives) {
            const auto* run = std::get_if<ui::TextPrimitive>(&p.shape);
            if (run && run->line && run->line->text() == text) return run->color;
        }
        return std::nullopt;
    }
    const Theme& theme() { return cx.global<Theme>(); }
};

}  // namespace pane_test
