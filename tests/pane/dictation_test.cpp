// Dictation in the pane: the capture's events move the state, Done has the stand-in service
// transcribe the recording, and the transcript lands at the caret or at the end; every way
// back to idle drops the capture. One test records a real microphone of a private PulseAudio.
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

#include "input/text_state.h"
#include "platform/audio/audio.h"
#include "support/pulse_server.h"
#include "voice/dictation.h"
#include "window_fixture.h"

using namespace std::chrono_literals;

namespace pane_test {
namespace {

namespace capture = voice::capture;

// The sentence the test service answers with. It appends the length of the audio it received, so
// an exact comparison of the composer also shows that the recording arrived at its full length.
constexpr const char* kTranscript = "Summarise the notes from this morning";

// A finished recording of `samples` at 16 kHz, as the capture reports it.
capture::Item recording(const std::vector<std::int16_t>& samples) {
    capture::Done done;
    done.wav = platform::audio::wav(samples, 16000);
    // Rounds up to whole seconds: 24000 samples give 39999 / 16000 = 2, 1600 give 17599 / 16000 =
    // 1, and an empty recording gives 0.
    done.seconds = static_cast<std::uint32_t>((samples.size() + 15999) / 16000);
    return capture::Event{std::move(done)};
}

// A 440 Hz sine at 16 kHz. The amplitude decides what becomes of it: 8000 is transcribed, while 40
// ends in the "No speech came through" note. It must stay within 32767, or the cast to 16 bits
// overflows.
std::vector<std::int16_t> tone(std::size_t n, double amplitude) {
    std::vector<std::int16_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::int16_t>(amplitude *
                                           std::sin(2 * std::numbers::pi * 440 * i / 16000.0));
    return out;
}

// recording_state() puts the pane into a recording by hand and apply() plays the part of the
// capture, so a test decides when an event arrives and needs no sound device.
class DictationTest : public PaneWindowTest {
protected:
    void SetUp() override {
        start_service();
        signed_in_pane();
        open();
        draw();
    }

    // A recording under way whose stop channel the test holds the other end of.
    capture::Receiver<capture::Unit> recording_state(bool started) {
        auto [stop, heard] = capture::channel<capture::Unit>(0);
        change([&, stop = std::move(stop)](Velmora& p, ui::Context<Velmora>&) mutable {
            // The empty task means that no capture runs behind this state. The state owns the
            // sending end of the channel: replacing or leaving the state destroys that end, which
            // the receiver sees as a closed channel.
            p.voice.now = voice::Recording{std::move(stop), ui::Task<void>(), started};
        });
        return std::move(heard);
    }
    bool apply(capture::Item item) {
        bool go_on = false;
        with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
            go_on = voice::apply_capture(p, std::move(item), c);
        });
        return go_on;
    }
    std::string composer_text() { return read().composer.read(cx).text(); }
    // Copies the message out of the state, so the result stays valid after the state changes; it
    // is empty in any state but Failed.
    std::optional<std::string> failed() {
        const auto* f = std::get_if<voice::Failed>(&read().voice.now);
        return f ? std::optional(f->message) : std::nullopt;
    }
    // Lets real time pass until `done` holds, at most 20 s.
    bool until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            draw();
            std::this_thread::sleep_for(10ms);
        }
        // One more frame, so that assertions on texts and elements see the state that met the
        // condition and not the frame before it.
        draw();
        return true;
    }
};

TEST_F(DictationTest, StartedShowsListeningAndDoneTranscribesIntoTheComposer) {
    auto heard = recording_state(false);
    EXPECT_TRUE(window().has_text("Starting microphone…"));
    EXPECT_FALSE(shows("finish-voice"));
    EXPECT_TRUE(apply(capture::Event{capture::Started{}}));
    draw();
    EXPECT_TRUE(window().has_text("Listening…"));
    EXPECT_TRUE(shows("finish-voice"));
    EXPECT_TRUE(shows("cancel-voice"));

    type_into_composer("Please:");
    // 24000 samples are 1.5 s. The whole seconds beside the wav round up to 2, so the 1.50
    // expected below can come only from the audio itself.
    EXPECT_FALSE(apply(recording(tone(24000, 8000))));
    EXPECT_TRUE(std::holds_alternative<voice::Transcribing>(read().voice.now));
    // Drawn before the answer is let in.
    window().refresh();
    window().draw();
    EXPECT_TRUE(window().has_text("Transcribing…"));
    EXPECT_FALSE(shows("cancel-voice"));
    EXPECT_TRUE(until([&] { return read().voice.idle(); }));
    EXPECT_EQ(composer_text(), std::string("Please: ") + kTranscript + " (1.50 s of audio)");
    EXPECT_EQ(requests("voice.transcribe"), 1u);
}

TEST_F(DictationTest, TheTranscriptGoesToTheCaretUnlessTheComposerChanged) {
    struct Case {
        const char* name;
        bool typed_meanwhile;
        std::string want;
    };
    const std::string said = std::string(kTranscript) + " (1.00 s of audio)";
    // Offset 5 in "Dear team" lies between the space and the "t", so the untouched case needs a
    // space added after the transcript but none before it. Once the text has changed, the old
    // caret no longer counts, and the transcript goes to the end with a space before it.
    const Case cases[] = {
        {"untouched", false, "Dear " + said + " team"},
        {"typed meanwhile", true, "Dear team! " + said},
    };
    for (const auto& c : cases) {
        type_into_composer("Dear team");
        read().composer.update(cx, [](input::TextInput& input, ui::Context<input::TextInput>& icx) {
            input::ViewHost host(nullptr, icx);
            input.move_to(5, host);  // after "Dear "
        });
        recording_state(true);
        apply(recording(tone(16000, 8000)));
        if (c.typed_meanwhile) type_into_composer("Dear team!");
        ASSERT_TRUE(until([&] { return read().voice.idle(); })) << c.name;
        EXPECT_EQ(composer_text(), c.want) << c.name;
    }
}

TEST_F(DictationTest, DoneActsOnlyOnceTheMicrophoneRuns) {
    auto heard = recording_state(false);
    with_pane([](Velmora& p, ui::Context<Velmora>&) { voice::finish_dictation(p); });
    EXPECT_FALSE(heard.try_recv());
    auto heard_started = recording_state(true);
    cx.click(window(), "finish-voice");
    EXPECT_TRUE(heard_started.try_recv());
    // Finishing merely asks the capture to stop. The state stays Recording until the capture
    // answers with Done, which nothing sends here.
    EXPECT_TRUE(std::holds_alternative<voice::Recording>(read().voice.now));
}

TEST_F(DictationTest, FailuresStayOnTheDictation) {
    struct Case {
        const char* name;
        std::function<void()> before;
        capture::Item item;
        std::string note;
    };
    // An empty note means that the wording is not compared, just that some message appears. The
    // unreachable case stands last because it stops the service and nothing in the loop starts it
    // again.
    const Case cases[] = {
        {"capture", [] {}, capture::Failure{"The microphone disconnected. Try again.", {}},
         "The microphone disconnected. Try again."},
        {"nothing heard", [] {}, recording(tone(16000, 40)), "No speech came through. Try again."},
        {"service unreachable", [&] { stop_service(); }, recording(tone(1600, 8000)), ""},
    };
    for (const auto& c : cases) {
        // Replaces the Failed state of the previous case, so the wait below cannot be met by an
        // old message.
        recording_state(true);
        c.before();
        apply(c.item);
        ASSERT_TRUE(until([&] { return failed().has_value(); })) << c.name;
        if (!c.note.empty()) {
            EXPECT_EQ(*failed(), c.note) << c.name;
        }
        EXPECT_TRUE(window().has_text(*failed())) << c.name;
        EXPECT_TRUE(shows("cancel-voice")) << c.name;
        EXPECT_TRUE(window().has_text("Dismiss")) << c.name;
        // A failed transcription stays out of the pane's own error state: even an unreachable
        // service neither marks the pane offline nor sets its notice.
        EXPECT_FALSE(read().offline) << c.name;
        EXPECT_FALSE(read().notice) << c.name;
        EXPECT_TRUE(shows("dictate")) << c.name;
        EXPECT_EQ(composer_text(), "") << c.name;
    }
    cx.click(window(), "cancel-voice");
    EXPECT_TRUE(read().voice.idle());
    EXPECT_FALSE(shows("voice-note"));
}

TEST_F(DictationTest, ARunOutSignInDuringTranscriptionSignsThePaneOut) {
    fresh_service();
    own(accounts::Storage::Keychain);
    signed_in_pane();
    draw();
    recording_state(true);
    // Limits the single unauthorized answer to the transcription call, so that no other request of
    // the pane can use it up first.
    faults({{"unauthorized", 1}, {"only", "voice.transcribe"}});
    apply(recording(tone(16000, 8000)));
    ASSERT_TRUE(until([&] { return !read().client; }));
    // Unlike the failures above, this one leaves no note on the dictation: the sign-out puts it
    // back to idle.
    EXPECT_TRUE(read().voice.idle());
    EXPECT_EQ(signed_out().size(), 1u);
}

TEST_F(DictationTest, CancellingWhileTranscribingLeavesTheComposerAlone) {
    for (const char* how : {"escape", "stop", "cancel"}) {
        type_into_composer("Draft");
        recording_state(true);
        apply(recording(tone(16000, 8000)));
        with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
            if (std::string(how) == "escape")
                p.escape(window(), c);
            else
                p.stop(c);
        });
        EXPECT_TRUE(read().voice.idle()) << how;
        // There is no event to wait for when nothing should happen, so real time passes instead,
        // giving a late answer the chance to reach the composer before it is read.
        std::this_thread::sleep_for(200ms);
        draw();
        EXPECT_EQ(composer_text(), "Draft") << how;
    }
}

TEST_F(DictationTest, EveryWayBackToIdleDropsTheCapture) {
    struct Case {
        const char* name;
        std::function<void(Velmora&, ui::Context<Velmora>&)> act;
    };
    // A null action stands for a click on the cancel button. Sign-out comes last because it drops
    // the account, and the reset at the top of the loop restores just the palette, the split and
    // the suspended flag.
    const Case cases[] = {
        {"cancel", nullptr},
        {"stop", [](Velmora& p, ui::Context<Velmora>& c) { p.stop(c); }},
        {"escape", [&](Velmora& p, ui::Context<Velmora>& c) { p.escape(window(), c); }},
        {"palette", [&](Velmora& p, ui::Context<Velmora>& c) { p.open_palette(window(), c); }},
        {"split", [&](Velmora& p, ui::Context<Velmora>& c) { p.toggle_split(window(), c); }},
        {"parking", [](Velmora& p, ui::Context<Velmora>& c) { p.suspend(c); }},
        {"new thread", [&](Velmora& p, ui::Context<Velmora>& c) { p.new_thread(window(), c); }},
        {"transcript reset", [](Velmora& p, ui::Context<Velmora>& c) { p.reset_chat(c); }},
        {"sign-out", [](Velmora& p, ui::Context<Velmora>& c) { p.sign_out(c); }},
    };
    for (const auto& c : cases) {
        with_pane([](Velmora& p, ui::Context<Velmora>& pc) {
            p.palette.reset();
            if (p.split_open) p.split_open = false;
            p.suspended = false;
            pc.notify();
        });
        auto heard = recording_state(true);
        if (c.act)
            with_pane([&](Velmora& p, ui::Context<Velmora>& pc) { c.act(p, pc); });
        else
            cx.click(window(), "cancel-voice");
        EXPECT_TRUE(read().voice.idle()) << c.name;
        std::optional<capture::Unit> got;
        // Closed, unlike a timeout, means the sending end is gone, so the Recording was destroyed
        // and not just hidden. The zero wait requires this to have happened by the time the action
        // returns.
        EXPECT_EQ(heard.recv_for(0ms, got), capture::Wait::Closed) << c.name;
    }
}

TEST_F(DictationTest, OnlyOnePaneOfASplitRecords) {
    with_pane([&](Velmora& p, ui::Context<Velmora>& c) { p.toggle_split(window(), c); });
    draw();
    ASSERT_TRUE(read().peer);
    const ui::Entity<Velmora> secondary = *read().peer;
    auto [stop, heard] = capture::channel<capture::Unit>(0);
    secondary.update(cx, [&, stop = std::move(stop)](Velmora& p, ui::Context<Velmora>&) mutable {
        p.voice.now = voice::Recording{std::move(stop), ui::Task<void>(), true};
    });
    with_pane([&](Velmora& p, ui::Context<Velmora>& c) { voice::dictate(p, window(), c); });
    EXPECT_EQ(failed(), "Finish dictating in the other pane first.");
    EXPECT_TRUE(std::holds_alternative<voice::Recording>(secondary.read(cx).voice.now));

    // And the other way round.
    secondary.update(cx, [](Velmora& p, ui::Context<Velmora>&) { p.voice.stop(); });
    recording_state(true);
    secondary.update(cx,
                     [&](Velmora& p, ui::Context<Velmora>& c) { voice::dictate(p, window(), c); });
    const auto* note = std::get_if<voice::Failed>(&secondary.read(cx).voice.now);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->message, "Finish dictating in the other pane first.");
}

// Without a sound server there is no microphone: the note says so, and the button works again.
TEST_F(DictationTest, WithoutAMicrophoneTheNoteAsksForOne) {
    testing_support::TempDir nowhere;
    // Names a socket that does not exist in an empty directory, so the connection fails even on a
    // machine with a sound server running.
    env.set("PULSE_SERVER", "unix:" + (nowhere.path() / "no-server").string());
    for (int attempt = 0; attempt < 2; ++attempt) {
        cx.click(window(), "dictate");
        ASSERT_TRUE(until([&] { return failed().has_value(); }));
        EXPECT_EQ(*failed(), "Connect a microphone to dictate.");
        EXPECT_TRUE(window().has_text("Connect a microphone to dictate."));
    }
}

// The whole way, as a person goes it: a real microphone of a private sound server plays a
// tone, the pane records it, and the service's transcript names the length it received.
TEST_F(DictationTest, DictatesFromARealMicrophone) {
    testing_support::PulseServer server;
    const std::string problem = server.start();
    ASSERT_TRUE(problem.empty()) << problem;
    ASSERT_TRUE(server.add_microphone("s16le", 48000, 2));

    cx.click(window(), "dictate");
    EXPECT_TRUE(std::holds_alternative<voice::Recording>(read().voice.now));
    EXPECT_TRUE(composer_focused());
    ASSERT_TRUE(until([&] { return shows("finish-voice") || failed(); })) << "never started";
    ASSERT_FALSE(failed()) << *failed();
    EXPECT_TRUE(window().has_text("Listening…"));

    // One second of a stereo tone.
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 48000; ++i) {
        const auto s =
            static_cast<std::int16_t>(9000 * std::sin(2 * std::numbers::pi * 330 * i / 48000.0));
        for (int ch = 0; ch < 2; ++ch) {
            // Interleaved little-endian frames: the sample goes out low byte first, once per
            // channel. A value of -2 is 0xFFFE and gives FE, then FF; the shift works on the
            // unsigned form, so no sign bits are involved.
            bytes.push_back(static_cast<std::uint8_t>(s));
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
        }
    }
    // A frame is 2 channels of 2 bytes, so 48000 * 4 = 192000 bytes make one second, exactly the
    // size of the buffer.
    server.play(std::move(bytes), 48000 * 4);
    ASSERT_TRUE(until([&] { return server.fed(); }));
    std::this_thread::sleep_for(1s);
    cx.click(window(), "finish-voice");
    ASSERT_TRUE(until([&] { return read().voice.idle() || failed(); }));
    ASSERT_FALSE(failed()) << *failed();
    EXPECT_EQ(composer_text(), std::string(kTranscript) + " (1.00 s of audio)");
}

}  // namespace
}  // namespace pane_test
