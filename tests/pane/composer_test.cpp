/*
 * Checks the message composer: which buttons it shows in each state, how pictures get into a draft
 * and out of it, when a draft can be sent, and where its tips and plus menu appear. The tests
 * either set fields of the pane directly through change() and look for element ids in the window,
 * or go through simulated clicks, keys, drops and pastes. Picture files are read asynchronously,
 * so their results are checked after a draw(), and a change made before that draw() plays the user
 * moving on meanwhile. The attachment tests share a folder of prepared files and need the
 * text-input keys bound first.
 */
#include <sys/stat.h>

#include <fstream>

#include "input/text_input.h"
#include "support/temp_dir.h"
#include "ui/clipboard.h"
#include "ui/div.h"
#include "ui/image.h"
#include "window_fixture.h"

namespace pane_test {
namespace {

// The setup order matters: the service is started before the signed-in pane that talks to it, and
// the window comes last.
class ComposerTest : public PaneWindowTest {
protected:
    void SetUp() override {
        start_service();
        signed_in_pane();
        open();
    }
};

// Starting and listening are the same Recording state and differ only in this flag. The task is
// empty, so no real recording runs behind it.
voice::Voice recording(bool started) {
    voice::Voice v;
    v.now = voice::Recording{{}, ui::Task<void>(), started};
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
    // The rules behind the rows: Send needs text, and Stop shows only during a run without text,
    // so typing while an agent runs swaps Stop for Send. An active dictation hides all of these
    // buttons, with Finish appearing only once it listens. A failed one behaves like idle with a
    // note added. Without an agent none of them shows, even with text.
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
         {"Starting microphone…"}},
        {"listening",
         true,
         true,
         false,
         View::Threads,
         Listening,
         {"finish-voice"},
         {"Listening…", "Cancel"}},
        {"transcribing", false, true, true, View::Threads, Transcribing, {}, {"Transcribing…"}},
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
            // Both flags are set by hand, with nothing typed into the field, so they have to be
            // kept opposite to each other here.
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
        // Goes through all four ids and not just the expected ones, so a button that shows when it
        // should not fails the case as well.
        for (const char* id : {"dictate", "finish-voice", "stop", "send"}) {
            const bool expected = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
            EXPECT_EQ(shows(id), expected) << c.name << ": " << id;
        }
        EXPECT_EQ(shows("voice-note"), !c.note.empty()) << c.name;
        // Cancel while listening and Dismiss after a failure are the same element with different
        // labels. Starting and transcribing offer neither.
        EXPECT_EQ(shows("cancel-voice"), c.voice == Listening || c.voice == Failed) << c.name;
        for (const auto& t : c.note) EXPECT_TRUE(window().has_text(t)) << c.name << ": " << t;
    }
    // Dismissing a note puts dictation back to idle.
    cx.click(window(), "cancel-voice");
    // The last case of the table left the voice state at Failed, so the button pressed here is its
    // Dismiss.
    EXPECT_TRUE(read().voice.idle());
    // Without an agent the placeholder ends in a blank.
    change([](Velmora& p, ui::Context<Velmora>&) { p.agent.reset(); });
    EXPECT_TRUE(window().has_text("Message "));
}

TEST_F(ComposerTest, ChipsAreRemovedByTheirIndex) {
    // Three attachments told apart by what owns them.
    std::vector<workspace::Picture> three;
    // Each pointer shares ownership of its own int but points to null. Drawing thus finds no
    // image, and comparing the pointers would call all three equal, which is why the check below
    // goes by owner.
    for (int i = 0; i < 3; ++i)
        three.push_back(workspace::Picture(std::make_shared<int>(i), nullptr));
    // Two shared pointers have the same owner when neither comes before the other in owner order.
    const auto same = [](const workspace::Picture& a, const workspace::Picture& b) {
        return !a.owner_before(b) && !b.owner_before(a);
    };
    change([&](Velmora& p, ui::Context<Velmora>&) { p.attachments = three; });
    EXPECT_TRUE(shows(ui::ElementId("unattach", 2)));
    // Removing index 0 moves the others down: the second and third become 0 and 1. The button ids
    // are numbered anew with them, so id 2 must be gone.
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

// A 1 × 1 PNG.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00"
    "\x00\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78"
    "\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45"
    "\x4e\x44\xae\x42\x60\x82",
    69);

workspace::Picture png() {
    return ui::Image::from_bytes(ui::ImageFormat::Png,
                                 std::vector<uint8_t>(kPng.begin(), kPng.end()));
}

// Clipboard entries of pictures in these formats (each with the bytes of a PNG).
std::vector<ui::ClipboardEntry> clipboard_pictures(const std::vector<ui::ImageFormat>& formats) {
    std::vector<ui::ClipboardEntry> entries;
    entries.reserve(formats.size());
    for (ui::ImageFormat format : formats) {
        // The bytes are the same PNG for every format. Where one entry is attached and another is
        // not, only the declared format can have made the difference.
        entries.emplace_back(
            std::in_place_type<ui::ClipboardImage>,
            ui::Image::from_bytes(format, std::vector<uint8_t>(kPng.begin(), kPng.end())));
    }
    return entries;
}

// The composer with the text-input keys, bound to the new thread of the first agent, and a
// folder of picture files and others.
class AttachTest : public ComposerTest {
protected:
    // The base setup has to come first, since it opens the window. Without the key bindings the
    // simulated cmd-v and enter would not reach the text input.
    void SetUp() override {
        ComposerTest::SetUp();
        input::bind_keys(cx);
        draw();
        for (const char* name : {"a.png", "b.jpg", "c.webp", "d.gif", "e.PNG", "f.png"})
            write(name, kPng);
        write("notes.txt", "text");
        std::filesystem::create_directory(path("photos"));
        // A folder and a pipe whose names pass as pictures, so that the name alone lets them
        // through and the file type has to stop them. Opening a pipe for reading blocks while
        // nobody writes to it, so reading before checking the type could hang the test.
        std::filesystem::create_directory(path("folder.png"));
        mkfifo(path("pipe.png").c_str(), 0600);
        std::ofstream big(path("big.png"), std::ios::binary);
        // Seeking to the limit and writing a single byte gives a file of exactly the limit plus
        // one, without writing all the bytes before it.
        big.seekp(static_cast<std::streamoff>(input::kMaxPictureFileBytes));
        big.put('x');  // one byte over
    }

    std::string path(const std::string& name) const { return (files.path() / name).string(); }
    void write(const std::string& name, const std::string& bytes) {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete when this returns.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::vector<std::string> paths(const std::vector<std::string>& names) const {
        std::vector<std::string> out;
        for (const auto& n : names) out.push_back(path(n));
        return out;
    }
    // The click gives the composer the focus; the paste key goes to whatever has it.
    void paste(std::vector<ui::ClipboardEntry> entries) {
        cx.test_services().write_clipboard_entries(entries);
        cx.click(window(), "composer");
        cx.simulate_keystrokes(window(), "cmd-v");
    }

    testing_support::TempDir files;
};

TEST_F(AttachTest, WhatIsAttached) {
    enum Route { Drop, Pick, PastePaths, PasteImages };
    struct Case {
        const char* name;
        std::size_t already;
        Route route;
        std::vector<std::string> names;       // files, by name in the folder
        std::vector<ui::ImageFormat> images;  // pictures on the clipboard
        void (*meanwhile)(Velmora&);          // while the files are read
        std::size_t attached;
        std::string notice;
    };
    using F = ui::ImageFormat;
    // These lambdas capture nothing, which lets them convert to the plain function pointer in
    // Case. Each changes something that ties the draft to its place: the thread, the page or the
    // sign-in stamp.
    const auto other_thread = [](Velmora& p) { p.thread = "elsewhere"; };
    const auto memory = [](Velmora& p) { p.page = View::Memory; };
    const auto signed_out = [](Velmora& p) { ++p.stamp; };
    // A draft holds at most 4 pictures and the surplus is dropped without a notice: 3 attached and
    // 2 dropped give 4. Names that are not pictures are skipped silently too, while a picture name
    // that cannot be read is reported. The notice names the first failure and counts the rest, so
    // three bad files read as one name and "2 more files". {6, F::Png} is a vector of six formats,
    // because 6 does not convert to a format and the count constructor is chosen.
    const Case cases[] = {
        {"six pasted pictures: the first four", 0, PasteImages, {}, {6, F::Png}, nullptr, 4, ""},
        {"four attached: a paste changes nothing", 4, PasteImages, {}, {F::Gif}, nullptr, 4, ""},
        {"four attached: a drop changes nothing", 4, Drop, {"a.png"}, {}, nullptr, 4, ""},
        {"three attached: one more of two", 3, Drop, {"a.png", "b.jpg"}, {}, nullptr, 4, ""},
        {"every kind, any case of extension",
         0,
         Drop,
         {"a.png", "b.jpg", "c.webp", "e.PNG"},
         {},
         nullptr,
         4,
         ""},
        {"BMP, TIFF and SVG are not pictures here",
         0,
         PasteImages,
         {},
         {F::Bmp, F::Tiff, F::Svg, F::Webp},
         nullptr,
         1,
         ""},
        {"a folder, a text file and a GIF: the GIF",
         0,
         Drop,
         {"photos", "notes.txt", "d.gif"},
         {},
         nullptr,
         1,
         ""},
        {"too large",
         0,
         Drop,
         {"big.png", "a.png"},
         {},
         nullptr,
         1,
         "Couldn’t attach “big.png”: it is larger than 20 MB."},
        {"not regular files",
         0,
         Pick,
         {"pipe.png", "folder.png", "missing.png"},
         {},
         nullptr,
         0,
         "Couldn’t attach “pipe.png”: it is not a regular file. 2 more files couldn’t be "
         "attached."},
        {"picked", 1, Pick, {"b.jpg", "notes.txt", "d.gif"}, {}, nullptr, 3, ""},
        {"pasted picture files",
         0,
         PastePaths,
         {"a.png", "notes.txt", "d.gif"},
         {},
         nullptr,
         2,
         ""},
        {"dropped, then another thread", 0, Drop, {"a.png"}, {}, other_thread, 0, ""},
        {"picked, then another thread", 0, Pick, {"a.png"}, {}, other_thread, 0, ""},
        {"picked, then signed out and in", 0, Pick, {"a.png"}, {}, signed_out, 0, ""},
        {"too large, then a page without composer", 0, Drop, {"big.png"}, {}, memory, 0, ""},
    };
    for (const Case& c : cases) {
        // Puts back what an earlier case may have changed. The pictures already attached are
        // copies of one pointer, which is enough because only their number is checked.
        change([&](Velmora& p, ui::Context<Velmora>&) {
            p.page = View::Threads;
            p.thread.reset();
            p.notice.reset();
            p.attachments.assign(c.already, png());
        });
        ASSERT_TRUE(read().workspace.current) << c.name;
        cx.test_services().picked = paths(c.names);
        switch (c.route) {
            case Drop:
                window().drop_files(window().bounds_of("composer")->center(), paths(c.names));
                break;
            case Pick:
                with_pane([](Velmora& p, ui::Context<Velmora>& pcx) { p.pick_images(pcx); });
                break;
            case PastePaths:
                // The clipboard offers text beside the paths. The paths must win, and the check
                // for an empty composer at the end of the loop would catch the text being
                // inserted.
                paste({ui::ClipboardText{"not inserted"}, ui::ClipboardPaths{paths(c.names)}});
                break;
            case PasteImages:
                paste(clipboard_pictures(c.images));
                break;
        }
        if (c.meanwhile) {
            // Happens after the files were asked for and before draw() lets the results in.
            // Rebinding makes the composer belong to another draft, so late pictures must be
            // dropped, and so must a late failure: the oversized file leaves no notice on the
            // other page.
            with_pane([&](Velmora& p, ui::Context<Velmora>& pcx) {
                c.meanwhile(p);
                p.bind_draft(window(), pcx);
            });
        }
        draw();
        const Velmora& p = read();
        if (c.meanwhile) {
            EXPECT_TRUE(p.attachments.empty()) << c.name;
        } else {
            EXPECT_EQ(p.attachments.size(), c.attached) << c.name;
            // Looks at all four possible slots, so a remove button beyond the expected count fails
            // too.
            for (std::size_t i = 0; i < 4; ++i)
                EXPECT_EQ(shows(ui::ElementId("unattach", i)), i < c.attached) << c.name << i;
        }
        EXPECT_EQ(p.notice.value_or(""), c.notice) << c.name;
        EXPECT_EQ(p.composer.read(cx).text(), "") << c.name << ": pictures insert no text";
    }
    // Four cases take the Pick route, and each must have opened the file prompt once. The other
    // routes must not open it.
    EXPECT_EQ(cx.test_services().prompts, std::vector<std::string>(4, "Attach"));
}

TEST_F(AttachTest, TypedTextShowsSendAndPicturesAloneAreSentByEnter) {
    // Typing goes into the composer's own field.
    cx.click(window(), "composer");
    cx.simulate_input(window(), "hello");
    draw();
    EXPECT_EQ(read().composer.read(cx).text(), "hello");
    EXPECT_TRUE(read().composer_has_text);
    EXPECT_TRUE(shows("send"));
    EXPECT_TRUE(window().has_text("hello"));

    struct Case {
        const char* name;
        const char* text;
        std::size_t pictures;
        void (*set)(Velmora&);
        bool can_send, send_button;
    };
    // Being able to send and showing the button are separate. A picture alone can be sent, by
    // Enter, but has no button; without a client the button shows but nothing can go out. Blanks
    // count as no text, and a running recording blocks both even with text present.
    const Case cases[] = {
        {"nothing", "", 0, nullptr, false, false},
        {"blanks", " \n ", 0, nullptr, false, false},
        {"a picture alone", "", 1, nullptr, true, false},
        {"blanks and a picture", "  ", 1, nullptr, true, false},
        {"text", "hi", 0, nullptr, true, true},
        {"while recording", "hi", 0,
         [](Velmora& p) {
             p.voice.now = voice::Recording{{}, ui::Task<void>(), true};
         },
         false, false},
        {"after a failed dictation", "hi", 0,
         [](Velmora& p) { p.voice.now = voice::Failed{"No microphone."}; }, true, true},
        {"without a client", "hi", 0, [](Velmora& p) { p.client.reset(); }, false, true},
    };
    // Kept aside because one case drops the pane's client; the loop puts it back before each case.
    const auto client = read().client;
    for (const Case& c : cases) {
        type_into_composer(c.text);
        change([&](Velmora& p, ui::Context<Velmora>&) {
            // The common state is restored first and the case's own change comes last, otherwise
            // the reset would undo it.
            p.voice.stop();
            p.client = client;
            p.attachments.assign(c.pictures, png());
            if (c.set) c.set(p);
        });
        EXPECT_EQ(read().can_send(cx), c.can_send) << c.name;
        EXPECT_EQ(shows("send"), c.send_button) << c.name;
    }
    // A page without a composer has nowhere to send to.
    change([](Velmora& p, ui::Context<Velmora>&) {
        p.voice.stop();
        p.page = View::Memory;
    });
    EXPECT_FALSE(read().can_send(cx));

    // Enter submits a picture-only draft; until messages go out the draft stays as it is.
    change([](Velmora& p, ui::Context<Velmora>&) { p.page = View::Threads; });
    type_into_composer("");
    change([](Velmora& p, ui::Context<Velmora>&) { p.attachments = {png()}; });
    int submitted = 0;
    // Counts the submit events of the input itself, so the test sees that Enter fires exactly once
    // even though the text is empty.
    auto counting = cx.subscribe_entity(read().composer.id(), typeid(input::Submitted),
                                        [&](ui::App&, const void*) { return ++submitted > 0; });
    cx.click(window(), "composer");
    cx.simulate_keystrokes(window(), "enter");
    draw();
    EXPECT_EQ(submitted, 1);
    EXPECT_EQ(read().composer.read(cx).text(), "");
    EXPECT_EQ(read().attachments.size(), 1u);
    EXPECT_FALSE(shows("send"));
}

TEST_F(ComposerTest, TheRoundButtonsExplainThemselvesOnHover) {
    const std::pair<const char*, const char*> cases[] = {
        {"attach", "Attach images and more"},
        {"dictate", "Dictate a draft · Uses Velmora credit"},
    };
    for (const auto& [id, tip] : cases) {
        // No tip may show as soon as the mouse arrives, and it must be there 600 ms later. The
        // clock is moved by hand, so the delay costs no real time. Moving to the log, away from
        // the button, has to take the tip down again.
        cx.move_mouse(window(), window().bounds_of(id)->center());
        draw();
        EXPECT_FALSE(window().has_text(tip)) << id;
        cx.advance_clock(std::chrono::milliseconds(600));
        draw();
        EXPECT_TRUE(window().has_text(tip)) << id;
        cx.move_mouse(window(), window().bounds_of("log")->center());
        draw();
        EXPECT_FALSE(window().has_text(tip)) << id;
    }
}

// The composer drawn at the very top of a window, where its menu has no room above.
struct ComposerAtTop {
    ui::Entity<Velmora> pane;
    ui::AnyElement render(ui::Window& window, ui::Context<ComposerAtTop>& cx) {
        // The composer is built inside an update of the pane, because composer_box needs the
        // pane's own context. This window therefore draws the same pane, with the same menu state,
        // as the main one.
        return pane.update(cx, [&](Velmora& p, ui::Context<Velmora>& pcx) -> ui::AnyElement {
            return ui::div().size_full().child(
                p.composer_box("Message ", pcx.global<Theme>(), window, pcx));
        });
    }
};

TEST_F(AttachTest, ThePlusMenuOpensUpwardsAboveAllAndClosesOnAPressOutside) {
    cx.click(window(), "attach");
    draw();
    ASSERT_TRUE(shows("plus-menu"));
    const ui::Bounds menu = *window().bounds_of("plus-menu");
    const ui::Bounds wrap = *window().bounds_of("plus-wrap");
    EXPECT_EQ(menu.size.width, 288);
    EXPECT_EQ(menu.origin.x, wrap.origin.x);
    // The menu's bottom edge lies 8 above the top of the wrap around the plus button, and their
    // left edges are in line.
    EXPECT_EQ(menu.origin.y + menu.size.height, wrap.origin.y - 8);
    EXPECT_TRUE(window().has_text("Attach images"));
    // A press on the menu's edge keeps it open; one outside closes it.
    cx.click(window(), {menu.origin.x + 2, menu.origin.y + 2});
    draw();
    EXPECT_TRUE(shows("plus-menu"));
    cx.click(window(), window().bounds_of("log")->center());
    draw();
    EXPECT_FALSE(shows("plus-menu"));
    EXPECT_FALSE(read().menu);
    // The plus button closes what it opened.
    cx.click(window(), "attach");
    draw();
    // The plus button lies outside the menu, so this press meets two rules: a press outside
    // closes, and the button toggles. If both took effect, the menu would close and open again at
    // once.
    cx.click(window(), "attach");
    draw();
    EXPECT_FALSE(shows("plus-menu"));
    // Its row asks for pictures and closes the menu.
    cx.click(window(), "attach");
    draw();
    // The files to be picked are set before the click, because the row opens the prompt straight
    // away.
    cx.test_services().picked = paths({"a.png"});
    cx.click(window(), "attach-images");
    draw();
    EXPECT_FALSE(shows("plus-menu"));
    EXPECT_EQ(cx.test_services().prompts, std::vector<std::string>{"Attach"});
    EXPECT_EQ(read().attachments.size(), 1u);

    // Without room above it opens downwards from the same corner.
    ui::Window& top = cx.open_window({700, 400}, [&](ui::Window&, ui::App& app) {
        return app.new_entity<ComposerAtTop>(
            [&](ui::Context<ComposerAtTop>&) { return ComposerAtTop{pane}; });
    });
    change([](Velmora& p, ui::Context<Velmora>&) {
        // The menu is opened through the pane's state instead of a click, and the second window
        // shows it because it draws the same pane.
        p.menu = PaneMenu{PaneMenu::Which::Composer, PaneMenu::Page::Main};
        p.attachments.clear();
    });
    // The second window is drawn by hand, since bounds_of needs a finished layout that includes
    // the menu just opened.
    top.refresh();
    top.draw();
    const auto flipped = top.bounds_of("plus-menu");
    ASSERT_TRUE(flipped);
    const ui::Bounds top_wrap = *top.bounds_of("plus-wrap");
    // Mirrors the upward case at the same corner: there the menu ends 8 above the top of the wrap,
    // here it begins 8 below that top.
    EXPECT_EQ(flipped->origin.y, top_wrap.origin.y + 8);
    EXPECT_EQ(flipped->origin.x, top_wrap.origin.x);
}

}  // namespace
}  // namespace pane_test
