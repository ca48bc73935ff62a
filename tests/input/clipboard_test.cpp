/*
 * Checks what enters and leaves a text field other than by typing: copy and cut, the two ways of
 * pasting, picture files on disk, and dictated transcripts. The field acts through a
 * RecordingHost, whose record of clipboard writes, pasted pictures and change counts is compared
 * with the field's text afterwards. Pasting picture files takes two stages: the field names the
 * paths worth reading, and paste then receives the pictures that were read, keyed by path.
 */
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "input/picture.h"
#include "input/text_state.h"
#include "support/temp_dir.h"

using input::ByteRange;
using input::ClipboardItem;
using input::FilePaths;
using input::ImageFormat;
using input::Picture;
using input::TextState;
using input_test::RecordingHost;

namespace {

// Uses the byte as the id too, so a test can tell pictures apart by a small number instead of a
// computed id.
Picture picture(uint8_t byte) {
    Picture p;
    p.bytes = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{byte});
    p.id = byte;
    return p;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

// An empty selection leaves the clipboard, the text and the change count alone; the single change
// counted is from set_text. With a selection, cut removes the text as an edit that undo brings
// back.
TEST(Clipboard, CopyAndCutTakeTheSelection) {
    TextState s;
    RecordingHost host;
    s.set_text("hello world", host);
    s.selected_range = {3, 3};
    s.copy(host);
    s.cut(host);
    EXPECT_TRUE(host.clipboard_writes.empty());
    EXPECT_EQ(s.text(), "hello world");
    EXPECT_EQ(host.changed, 1);

    s.selected_range = {6, 11};
    s.copy(host);
    s.selected_range = {0, 6};
    s.cut(host);
    EXPECT_EQ(host.clipboard_writes, (std::vector<std::string>{"world", "hello "}));
    EXPECT_EQ(s.text(), "world");
    EXPECT_EQ(s.cursor_offset(), 0u);
    s.restore_edit(false, host);
    EXPECT_EQ(s.text(), "hello world");
}

// The caret stands between "a" and "b", so pasted text shows up in the middle and "ab" means that
// none was inserted.
TEST(Clipboard, PasteRoutesPicturesToTheOwnerAndTextIntoTheField) {
    const Picture png = picture(1), jpeg = picture(2);
    struct Case {
        const char* name;
        bool single_line;
        ClipboardItem item;
        std::map<std::string, Picture> files;
        std::vector<uint64_t> pictures;  // ids handed to the owner
        const char* text;                // the field afterwards
    };
    // In the mixed case, shot.PNG is looked up in files and gives id 1, notes.txt gives nothing,
    // and the picture held directly gives id 2, so the order is that of the clipboard. In a
    // single-line field just the line feed turns into a space: "two\r\nthree" becomes "two\r
    // three", with the carriage return kept.
    const Case cases[] = {
        {"a picture goes to the owner", false, {{png, std::string("alt")}}, {}, {1}, "ab"},
        {"a single-line field drops it and takes the text",
         true,
         {{png, std::string("alt")}},
         {},
         {},
         "aaltb"},
        {"a single-line field with a picture only", true, {{png}}, {}, {}, "ab"},
        {"pictures and picture files in clipboard order",
         false,
         {{FilePaths{{"/x/shot.PNG", "/x/notes.txt"}}, jpeg}},
         {{"/x/shot.PNG", png}},
         {1, 2},
         "ab"},
        {"a file that could not be read is skipped",
         false,
         {{FilePaths{{"/x/gone.png"}}, std::string("t")}},
         {},
         {},
         "atb"},
        {"line feeds become spaces in a single line",
         true,
         {{std::string("one\ntwo\r\nthree")}},
         {},
         {},
         "aone two\r threeb"},
        {"and stay in a multi-line field",
         false,
         {{std::string("one\ntwo")}},
         {},
         {},
         "aone\ntwob"},
        {"texts are joined", false, {{std::string("x"), std::string("y")}}, {}, {}, "axyb"},
        {"nothing to paste", false, {}, {}, {}, "ab"},
    };
    for (const auto& c : cases) {
        TextState s;
        s.single_line = c.single_line;
        RecordingHost host;
        s.set_text("ab", host);
        s.selected_range = {1, 1};
        s.paste(c.item, c.files, host);
        // Flattens the batches to compare ids in order; the check on the number of batches then
        // makes sure that one paste hands its pictures over together.
        std::vector<uint64_t> ids;
        for (const auto& batch : host.pasted) {
            for (const auto& p : batch) ids.push_back(p.id);
        }
        EXPECT_EQ(ids, c.pictures) << c.name;
        EXPECT_LE(host.pasted.size(), 1u) << c.name;
        EXPECT_EQ(s.text(), c.text) << c.name;
    }
}

// The extension decides, in either case, so d.GIF is listed while c.txt and the name without an
// extension are not. A single-line field takes no pictures, so it asks for no reads.
TEST(Clipboard, OnlyMultiLineFieldsReadPictureFiles) {
    const ClipboardItem item{{FilePaths{{"/a/b.jpeg", "/a/c.txt", "/a/noext", "/a/d.GIF"}}}};
    TextState s;
    EXPECT_EQ(s.picture_files_to_read(item), (std::vector<std::string>{"/a/b.jpeg", "/a/d.GIF"}));
    s.single_line = true;
    EXPECT_TRUE(s.picture_files_to_read(item).empty());
}

// Unlike paste, paste_request keeps the line feed even in a single-line field and hands no picture
// to the owner.
TEST(Clipboard, ThePlatformsPasteRequestInsertsTheTextUnaltered) {
    TextState s;
    s.single_line = true;
    RecordingHost host;
    s.paste_request({{picture(1), std::string("a\nb")}}, host);
    EXPECT_EQ(s.text(), "a\nb");
    EXPECT_TRUE(host.pasted.empty());
}

// The files hold placeholder bytes rather than real images, so the format expected below can come
// from the name alone.
TEST(PictureFiles, ReadOnlyRegularPictureFilesWithinTheLimit) {
    testing_support::TempDir dir;
    const auto p = dir.path();
    write_file(p / "shot.PNG", "\x89PNG-bytes");
    write_file(p / "photo.jpg", "jpeg");
    write_file(p / "anim.gif", "gif");
    write_file(p / "pic.webp", "webp");
    write_file(p / "notes.txt", "text");
    write_file(p / "noext", "x");
    write_file(p / "empty.png", "");
    std::filesystem::create_directory(p / "folder.png");
    // A named pipe with a picture's extension passes a check by name but is not a regular file.
    ASSERT_EQ(mkfifo((p / "pipe.png").c_str(), 0600), 0);
    {
        // Seeking to the limit and writing one byte makes the size the limit plus one without
        // writing the rest. The block closes the stream, so the byte is on disk before the file is
        // read.
        std::ofstream big(p / "big.png", std::ios::binary);
        big.seekp(static_cast<std::streamoff>(input::kMaxPictureFileBytes));
        big.put('x');  // one byte over
    }
    std::ofstream(p / "limit.png", std::ios::binary)
        .write(std::string(input::kMaxPictureFileBytes, 'y').data(),
               static_cast<std::streamsize>(input::kMaxPictureFileBytes));

    using Fault = input::PictureFault;
    struct Case {
        const char* name;
        std::optional<ImageFormat> format;
        size_t size;
        std::optional<Fault> fault;  // why it was not read
    };
    // The limit is inclusive: limit.png, of exactly that size, is read, and big.png, one byte
    // longer, is refused. An empty file still counts as a picture, of 0 bytes.
    const Case cases[] = {
        {"shot.PNG", ImageFormat::Png, 10, {}},
        {"photo.jpg", ImageFormat::Jpeg, 4, {}},
        {"anim.gif", ImageFormat::Gif, 3, {}},
        {"pic.webp", ImageFormat::Webp, 4, {}},
        {"empty.png", ImageFormat::Png, 0, {}},
        {"limit.png", ImageFormat::Png, input::kMaxPictureFileBytes, {}},
        {"notes.txt", std::nullopt, 0, Fault::NotAPicture},
        {"noext", std::nullopt, 0, Fault::NotAPicture},
        {"missing.png", std::nullopt, 0, Fault::NotAFile},
        {"folder.png", std::nullopt, 0, Fault::NotAFile},
        {"pipe.png", std::nullopt, 0, Fault::NotAFile},  // would block a reader forever
        {"big.png", std::nullopt, 0, Fault::TooLarge},
    };
    // Puts each path through both readers: image_file says whether there is a picture, and
    // read_picture_file gives the reason when there is none.
    for (const auto& c : cases) {
        const auto got = input::image_file(p / c.name);
        ASSERT_EQ(got.has_value(), c.format.has_value()) << c.name;
        const auto read = input::read_picture_file(p / c.name);
        if (c.fault) {
            ASSERT_TRUE(std::holds_alternative<Fault>(read)) << c.name;
            EXPECT_EQ(std::get<Fault>(read), *c.fault) << c.name;
        }
        // A refused file has no picture to compare.
        if (!got) continue;
        EXPECT_EQ(got->format, *c.format) << c.name;
        EXPECT_EQ(got->bytes->size(), c.size) << c.name;
        // The id is derived from the content, so it can be computed again from the bytes returned.
        EXPECT_EQ(got->id, input::picture_id(*got->bytes)) << c.name;
    }
}

// The snapshot equals the field's text here, so the transcript goes in at the caret, with spaces
// added where a word would otherwise touch it.
TEST(Dictation, SpacesTheTranscriptFromItsNeighbours) {
    struct Case {
        const char* name;
        const char* text;
        size_t caret;
        const char* transcript;
        const char* result;
    };
    // "big" between "hello" and "world" gains a space on both sides, 5 bytes in all, so the caret
    // moves from 5 to 10, past the second space. "c" before a space gains just the one in front.
    // The no-break space counts as a space, and its literal is split because "\xA0b" would be read
    // as a single escape.
    const Case cases[] = {
        {"between two words", "helloworld", 5, "big", "hello big world"},
        {"inside parentheses", "()", 1, "aside", "(aside)"},
        {"inside brackets and braces", "[{}]", 2, "x", "[{x}]"},
        {"a comma right after a word", "hello", 5, ", then", "hello, then"},
        {"before a full stop", "hello.", 5, "there", "hello there."},
        {"after a space", "hello ", 6, "you", "hello you"},
        {"before a space", "a b", 1, "c", "a c b"},
        {"at the start", "world", 0, "hello", "hello world"},
        {"into an empty input", "", 0, "hello", "hello"},
        {"after a no-break space", "a\xC2\xA0", 3, "b",
         "a\xC2\xA0"
         "b"},
        {"a question after a word", "really", 6, "?", "really?"},
    };
    for (const auto& c : cases) {
        TextState s;
        RecordingHost host;
        s.set_text(c.text, host);
        s.selected_range = {c.caret, c.caret};
        s.insert_dictation(c.text, c.transcript, host);
        EXPECT_EQ(s.text(), c.result) << c.name;
        const size_t inserted = std::string(c.result).size() - std::string(c.text).size();
        EXPECT_EQ(s.cursor_offset(), c.caret + inserted) << c.name;
    }
}

// The caret is trusted only if the text is still the snapshot, nothing is selected and no
// composition is open. Each case breaks one of these conditions, and the transcript then goes to
// the end, after a space, leaving the selected or composed text in place.
TEST(Dictation, AppendsWhenTheFieldChangedMeanwhile) {
    struct Case {
        const char* name;
        const char* snapshot;
        ByteRange selection;
        bool composing;
        const char* result;
    };
    const Case cases[] = {
        {"the text changed", "hello", {0, 0}, false, "hello there now"},
        {"a selection", "hello there", {0, 2}, false, "hello there now"},
        {"a composition", "hello there", {0, 0}, true, "hello there now"},
    };
    for (const auto& c : cases) {
        TextState s;
        RecordingHost host;
        s.set_text("hello there", host);
        s.selected_range = c.selection;
        if (c.composing) s.marked_range = ByteRange{0, 1};
        s.insert_dictation(c.snapshot, "now", host);
        EXPECT_EQ(s.text(), c.result) << c.name;
        EXPECT_EQ(s.cursor_offset(), s.text().size()) << c.name;
    }
}

// The edits are 10 ms apart, close enough for typing to merge, yet three undos are needed:
// dictation neither joins the step before it nor lets the next character join its own.
TEST(Dictation, IsAnUndoStepOfItsOwn) {
    using namespace std::chrono_literals;
    TextState s;
    RecordingHost host;
    s.replace_text_in_range(std::nullopt, "(", host);
    host.advance(10ms);
    s.insert_dictation("(", "x", host);  // one character with no spaces: could join typing
    host.advance(10ms);
    s.replace_text_in_range(std::nullopt, "y", host);
    EXPECT_EQ(s.text(), "(xy");
    for (const char* expected : {"(x", "(", ""}) {
        s.restore_edit(false, host);
        EXPECT_EQ(s.text(), expected);
    }
}
