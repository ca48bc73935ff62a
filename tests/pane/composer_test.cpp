#include "window_fixture.h"

namespace pane_test {
namespace {

class ComposerTest : public PaneWindowTest {
protected:
    void SetUp() override {
        start_service();
        signed_in_pane();
        open();
    }
};

voice::Voice recording(bool started) {
    voice::Voice v;
    v.now = voice::Recording{nullptr, ui::Task<void>(), started};
    return v;
}

TEST_F(ComposerTest, WhichButtonsShow) {
    enum Dictation { Idle, Starting, Listening, Transcribing, Failed };
    struct Case {
        const char* name;
        bool text, agent, running;
        View page;
        Dictation voice;
        std::vector<std::string> shown;
        std::vector<std::string> note;  // texts of the dictation note
    };
    const Case cases[] = {
        {"empty", false, true, false, View::Threads, Idle, {"dictate"}, {}},
        {"text", true, true, false, View::Threads, Idle, {"dictate", "send"}, {}},
        {"text while running", true, true, true, View::Threads, Idle, {"dictate", "send"}, {}},
        {"blank while running", false, true, true, View::Threads, Idle, {"dictate", "stop"}, {}},
        {"no agent", true, false, false, View::Threads, Idle, {}, {}},
        {"starting microphone",
         true,
         true,
         true,
         View::Threads,
         Starting,
         {},
         {"Starting microphone…", "Cancel"}},
        {"listening",
         true,
         true,
         false,
         View::Threads,
         Listening,
         {"finish-voice"},
         {"Listening…", "Cancel"}},
        {"transcribing",
         false,
         true,
         true,
         View::Threads,
         Transcribing,
         {},
         {"Transcribing…", "Dismiss"}},
        {"failed",
         false,
         true,
         true,
         View::Threads,
         Failed,
         {"dictate", "stop"},
         {"No microphone.", "Dismiss"}},
    };
    const std::string first = read().agents.front();
    for (const auto& c : cases) {
        // Another agent binds the composer to another draft, which ends any dictation: the
        // agent comes first.
        change([&](Velmora& p, ui::Context<Velmora>&) {
            p.agent = c.agent ? std::optional<std::string>(first) : std::nullopt;
        });
        change([&](Velmora& p, ui::Context<Velmora>&) {
            p.composer_has_text = c.text;
            p.composer_empty = !c.text;
            if (c.running)
                p.following.now = state::Following::Run{"run-1", "", {}};
            else
                p.following.now = state::Following::Idle{};
            p.page = c.page;
            switch (c.voice) {
                case Idle:
                    p.voice.now = voice::Idle{};
                    break;
                case Starting:
                    p.voice = recording(false);
                    break;
                case Listening:
                    p.voice = recording(true);
                    break;
                case Transcribing:
                    p.voice.now = voice::Transcribing{};
                    break;
                case Failed:
                    p.voice.now = voice::Failed{"No microphone."};
                    break;
            }
        });
        for (const char* id : {"dictate", "finish-voice", "stop", "send"}) {
            const bool expected = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
            EXPECT_EQ(shows(id), expected) << c.name << ": " << id;
        }
        EXPECT_EQ(shows("voice-note"), !c.note.empty()) << c.name;
        for (const auto& t : c.note) EXPECT_TRUE(window().has_text(t)) << c.name << ": " << t;
    }
    // Dismissing a note puts dictation back to idle.
    cx.click(window(), "cancel-voice");
    EXPECT_TRUE(read().voice.idle());
    // Without an agent the placeholder ends in a blank.
    change([](Velmora& p, ui::Context<Velmora>&) { p.agent.reset(); });
    EXPECT_TRUE(window().has_text("Message "));
}

TEST_F(ComposerTest, ChipsAreRemovedByTheirIndex) {
    // Three attachments told apart by what owns them.
    std::vector<workspace::Picture> three;
    for (int i = 0; i < 3; ++i)
        three.push_back(workspace::Picture(std::make_shared<int>(i), nullptr));
    const auto same = [](const workspace::Picture& a, const workspace::Picture& b) {
        return !a.owner_before(b) && !b.owner_before(a);
    };
    change([&](Velmora& p, ui::Context<Velmora>&) { p.attachments = three; });
    EXPECT_TRUE(shows(ui::ElementId("unattach", 2)));
    cx.click(window(), ui::ElementId("unattach", 0));
    draw();
    ASSERT_EQ(read().attachments.size(), 2u);
    EXPECT_TRUE(same(read().attachments[0], three[1]));
    EXPECT_TRUE(same(read().attachments[1], three[2]));
    EXPECT_TRUE(shows(ui::ElementId("unattach", 1)));
    EXPECT_FALSE(shows(ui::ElementId("unattach", 2)));
    // With pictures and no text there is no Send.
    EXPECT_FALSE(shows("send"));
    change([](Velmora& p, ui::Context<Velmora>&) { p.attachments.clear(); });
    EXPECT_FALSE(shows("attachments"));
}

}  // namespace
}  // namespace pane_test
