/*
 * Draws animated elements at chosen times and checks where they land, how opaque they are and when
 * they want the next frame. Times are offsets from the fixture's t0, so no test sleeps. An
 * animation's start is remembered between draws under its key, which is why the steps of a test
 * share one Frames and go forward in time.
 */
#include "ui/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "frame_fixture.h"
#include "ui/div.h"

namespace {

using ui::div;
using ui::px;
using ui_test::Frames;
using namespace std::chrono_literals;

// Slides up 4 px into place while it fades in, over 200 ms, quintic ease-out.
ui::AnyElement arriving(std::string key) {
    // p is the eased progress from 0 to 1: it shrinks the offset from 4 to 0 and serves as the
    // opacity as well.
    return ui::with_animation("arrive", std::move(key),
                              ui::Animation{200ms}.with_easing(ui::ease_out_quint),
                              div().id("item").w(px(100)).h(px(20)), [](ui::Div d, float p) {
                                  return ui::transformed(std::move(d), {0, (1 - p) * 4}, p);
                              });
}

TEST(Animation, EasingCurves) {
    struct Case {
        float t, linear, quint;
    };
    // The quintic values follow 1 − (1 − t)^5: for t = 0.2 that is 1 − 0.32768 = 0.67232, for 0.5
    // it is 1 − 0.03125 = 0.96875.
    const Case cases[] = {{0, 0, 0}, {0.5f, 0.5f, 0.96875f}, {0.2f, 0.2f, 0.67232f}, {1, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ui::linear(c.t), c.linear) << c.t;
        EXPECT_NEAR(ui::ease_out_quint(c.t), c.quint, 1e-5) << c.t;
    }
}

TEST(Animation, KeyedValuesAtChosenTimesAndIdleWhenDone) {
    Frames f;
    struct Step {
        std::chrono::milliseconds at;
        float top;
        bool wants_frame;
    };
    // Offsets 4 × (1 − p) with p = 1 − (1 − t)^5.
    const Step steps[] = {
        {0ms, 4, true},
        {40ms, 4 * (1 - 0.67232f), true},
        {100ms, 4 * (1 - 0.96875f), true},
        {200ms, 0, false},
        {500ms, 0, false},
    };
    // The draw at 0 ms starts the animation and the same key carries it on. At 40 ms t is 40 / 200
    // = 0.2, so the top is 4 × 0.32768, about 1.31.
    for (const Step& s : steps) {
        ui::Frame& frame = f.draw(arriving("turn-1"), std::nullopt, s.at);
        ASSERT_TRUE(frame.bounds_of("item"));
        EXPECT_NEAR(frame.bounds_of("item")->origin.y, s.top, 1e-3) << s.at.count();
        // At exactly 200 ms the animation already counts as done and must ask for no more frames.
        EXPECT_EQ(frame.next_frame().has_value(), s.wants_frame) << s.at.count();
        if (s.wants_frame) {
            // One frame at 60 per second lasts 16.7 ms.
            EXPECT_LE(*frame.next_frame() - (f.t0 + s.at), 17ms);
        }
    }
    // Opacity follows progress: at 40 ms the fill is drawn at p.
    Frames g;
    auto filled = [](std::string key) {
        return ui::with_animation(
            "fade", std::move(key), ui::Animation{200ms}.with_easing(ui::ease_out_quint),
            div().w(px(10)).h(px(10)).bg(ui::hsla(0, 1, 0.5f)),
            [](ui::Div d, float p) { return ui::transformed(std::move(d), {}, p); });
    };
    g.draw(filled("a"), std::nullopt, 0ms);
    ui::Frame& mid = g.draw(filled("a"), std::nullopt, 40ms);
    // Guards the index on the next line.
    ASSERT_FALSE(mid.scene().primitives.empty());
    EXPECT_NEAR(mid.scene().primitives[0].opacity, 0.67232f, 1e-4);
    // A new key starts it again.
    ui::Frame& again = g.draw(filled("b"), std::nullopt, 300ms);
    // Under key "a" the fade would be over at 300 ms with opacity 1, so 0 shows that "b" has a
    // start of its own.
    EXPECT_NEAR(again.scene().primitives[0].opacity, 0, 1e-4);
}

TEST(Animation, EndlessSpinnerTurnsOncePerPeriodAtThirtyFrames) {
    Frames f;
    // Written by the animation's callback. It starts outside the expected range, so the first step
    // fails if the callback didn't run.
    float angle = -1;
    auto spinner = [&] {
        return ui::with_animation("spin", "", ui::Animation{400ms}.repeating().at_most_fps(30),
                                  div().size(px(16)), [&](ui::Div d, float t) {
                                      angle = 2 * std::numbers::pi_v<float> * t;
                                      return d;
                                  });
    };
    struct Step {
        std::chrono::milliseconds at;
        float turns;
    };
    // The share of a turn is the time modulo 400 ms, over 400: 1300 leaves 100, hence 0.25, and
    // 400 is back at 0.
    const Step steps[] = {{0ms, 0},   {100ms, 0.25f}, {300ms, 0.75f},
                          {400ms, 0}, {500ms, 0.25f}, {1300ms, 0.25f}};
    for (const Step& s : steps) {
        ui::Frame& frame = f.draw(spinner(), std::nullopt, s.at);
        EXPECT_NEAR(angle, 2 * std::numbers::pi_v<float> * s.turns, 1e-3) << s.at.count();
        ASSERT_TRUE(frame.next_frame());
        const auto gap = *frame.next_frame() - (f.t0 + s.at);
        // Thirty frames a second are 33.3 ms apart, and the bounds leave room for rounding either
        // way.
        EXPECT_GE(gap, 33ms);
        EXPECT_LE(gap, 34ms);
    }
    // Once it is no longer drawn, nothing asks for frames.
    EXPECT_FALSE(f.draw(div(), std::nullopt, 1400ms).next_frame());
}

}  // namespace
