// Send and follow: a typed message with a pasted picture goes out once with the picture's bytes,
// and the run's reply is drawn.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <fstream>

#include "e2e/session.h"
#include "platform/crypto/codecs.h"
#include "platform/crypto/digest.h"

namespace e2e {
namespace {

// A small picture of its own, written as PNG; answers its bytes.
std::vector<uint8_t> write_picture(const std::filesystem::path& path) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x66, 0xcc));
    QPainter painter(&image);
    painter.setBrush(QColor(0xff, 0xcc, 0x00));
    painter.drawEllipse(20, 12, 24, 24);
    painter.end();
    image.save(QString::fromStdString(path.string()), "PNG");
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The clipboard holds the picture while the object lives, offered as image/png.
class ClipboardPicture {
public:
    ClipboardPicture(Seat& seat, const std::filesystem::path& path) {
        started_ = xclip_.start(
            {"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", path.string()},
            seat.root() / "xclip.out", seat.root() / "xclip.log");
        // Owned once the clipboard offers the picture to whoever asks.
        const auto targets = seat.root() / "targets";
        owned_ = started_ && eventually([&] {
                     Child ask;
                     std::filesystem::remove(targets);
                     ask.start({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}, targets,
                               seat.root() / "targets.log");
                     ask.wait(10s);
                     std::ifstream in(targets);
                     const std::string text((std::istreambuf_iterator<char>(in)), {});
                     return text.find("image/png") != std::string::npos || !xclip_.running();
                 }) &&
                 xclip_.running();
    }
    bool owned() const { return owned_; }

private:
    Child xclip_;
    bool started_ = false, owned_ = false;
};

TEST_F(EndToEnd, AMessageWithAPastedPictureGoesOutOnceAndItsReplyIsDrawn) {
    const auto picture_path = seat.root() / "picture.png";
    const std::vector<uint8_t> bytes = write_picture(picture_path);
    ASSERT_FALSE(bytes.empty());
    const std::string digest = platform::hex_encode(platform::sha256(bytes));

    Program program(seat, service.url());
    ASSERT_EQ(program.start(), "");
    ASSERT_EQ(sign_in(program), "");
    ASSERT_TRUE(eventually([&] { return service.count("ai.velmora.thread.list 200") > 0; }));

    // Juniper works without asking, so its run goes through by itself.
    ASSERT_TRUE(program.keys("ctrl+2 ctrl+n"));
    const Rect window = program.bounds();
    const Picture sidebar_before = settled(program, Layout::sidebar(window));
    const Picture composer_empty = program.picture().crop(Layout::composer(window));

    ClipboardPicture clipboard(seat, picture_path);
    ASSERT_TRUE(clipboard.owned()) << "xclip didn't take the clipboard";
    const std::string text = unique_text("Check the diagram");
    ASSERT_TRUE(program.type(text));
    ASSERT_TRUE(program.keys("ctrl+v"));
    // The attachment shows above the field before Enter.
    ASSERT_TRUE(eventually([&] {
        return program.picture().crop(Layout::composer(window)).difference(composer_empty) > 0.02;
    })) << program.shot("nothing-attached");
    const Picture transcript_before = program.picture().crop(Layout::transcript(window));
    const size_t lists = service.count("ai.velmora.thread.list 200");
    ASSERT_TRUE(program.keys("Return"));

    // The service took it once, with the picture's own bytes.
    std::optional<Json> message;
    ASSERT_TRUE(eventually([&] {
        for (const Json& m : service.received())
            if (m["text"] == text && m["taken"] == 1) message = m;
        return message.has_value();
    })) << "the message never reached the service: "
        << program.shot("not-sent");
    EXPECT_EQ((*message)["agent"], "juniper");
    ASSERT_EQ((*message)["pictures"].size(), 1u);
    EXPECT_EQ((*message)["pictures"][0]["sha256"], digest);
    EXPECT_EQ((*message)["pictures"][0]["bytes"], bytes.size());
    EXPECT_EQ((*message)["pictures"][0]["mimeType"], "image/png");
    const std::string thread = (*message)["thread"];

    // The run ends with its reply in the thread, after the one message.
    ASSERT_TRUE(eventually([&] {
        const auto items = service.items("juniper", thread);
        return items.size() == 2 && items.back()["kind"] == "reply";
    })) << "the run never finished";
    // The program reloads the thread list when the run ends and draws the reply.
    ASSERT_TRUE(eventually([&] { return service.count("ai.velmora.thread.list 200") > lists; }));
    const Picture transcript_after = settled(program, Layout::transcript(window));
    EXPECT_GT(transcript_after.difference(transcript_before), 0.01)
        << "the transcript looks as before: " << program.shot("no-reply");
    // The agents list names the new thread under Juniper (its text, not the old excerpt).
    EXPECT_GT(settled(program, Layout::sidebar(window)).difference(sidebar_before), 0.001)
        << program.shot("list-unchanged");

    // Exactly one message of the text, however the requests went.
    const auto items = service.items("juniper", thread);
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [&](const Json& i) { return i["kind"] == "you" && i["text"] == text; }),
              1);
    EXPECT_EQ(items.front()["images"], 1);
    program.shot("sent-and-followed");
}

}  // namespace
}  // namespace e2e
