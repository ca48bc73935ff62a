/*
 * Follows a picture from a feed page to decoded pixels. A queue picks the addresses to fetch and
 * their order, a loader takes the bytes from a disk cache or over HTTP, and a decoder turns them
 * into an image or refuses them. Queueing, trimming and decoding are checked on plain values, the
 * cache in a temporary folder, and loading against a local HTTP server. The cache tests share one
 * digest, whose first two bytes fix the file that they write, age and read back.
 */
#include "bluesky/pictures/pictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "support/loopback_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "ui/image.h"

namespace pictures = bluesky::pictures;
using pictures_test::encoded;

namespace {

constexpr const char* kHost = "https://img.example/";

// The flag is apart from the card's picture so that a card can exist without one, which is a case
// of its own for the queue.
bluesky::Post post(const std::string& avatar, std::vector<std::string> images = {},
                   std::optional<std::string> card = std::nullopt, bool has_card = false) {
    bluesky::Post p;
    p.author.avatar = avatar;
    for (auto& image : images) p.images.push_back({image});
    if (has_card) p.external = bluesky::External{"https://link", "Link", "", card};
    return p;
}

// Turns each request into text with its avatar mark, so that one comparison checks addresses,
// order and avatar flags together. The retry flag is not shown.
std::vector<std::string> pending(const pictures::Queue& queue) {
    std::vector<std::string> out;
    for (const auto& r : queue.pending) out.push_back(r.url + (r.thumb ? " (avatar)" : ""));
    return out;
}

// The width is widened before the multiplication, so the pixel count is worked out as a size and
// not as an int.
pictures::Picture solid(int width, int height) {
    return ui::Image::from_pixels(width, height,
                                  std::vector<ui::Rgba>(static_cast<std::size_t>(width) * height));
}

TEST(PictureQueue, GroupsOfSixPostsShowTheirAvatarsFirst) {
    const std::string h = kHost;
    bluesky::Feed feed;
    // Six images against a limit of four: i0 to i3 are queued, i4 and i5 are not even wanted.
    feed.posts.push_back(
        post(h + "a0", {h + "i0", h + "i1", h + "i2", h + "i3", h + "i4", h + "i5"}));
    feed.posts.push_back(post(h + "a1", {}, h + "card1", true));
    feed.posts.push_back(post(h + "a0", {}, std::nullopt, true));  // a card without a picture
    // Neither the avatar nor the image starts with the host prefix passed to page, so this post
    // adds nothing to the queue.
    feed.posts.push_back(post("https://elsewhere.example/a3", {"https://elsewhere.example/i"}));
    feed.posts.push_back(post(h + "a4"));
    // The image i0 already belongs to the first post. It keeps that earlier place and is not
    // requested twice.
    feed.posts.push_back(post(h + "a5", {h + "i0"}));
    // Posts 0 to 5 make up the first group, so this avatar has to wait until the images and card
    // of those six are queued.
    feed.posts.push_back(post(h + "a6", {h + "i6"}));  // the second group
    bluesky::Notice notice;
    notice.author.avatar = h + "n0";
    feed.notices.push_back(notice);
    // The last post has this avatar already, so the second notice adds no request and n0 ends the
    // queue.
    notice.author.avatar = h + "a6";
    feed.notices.push_back(notice);

    pictures::Queue queue;
    queue.page(feed, {}, kHost);
    // First group: the avatars a0, a1, a4 and a5, as a0 repeats and a3 lies elsewhere, then its
    // images and card in post order. The second group follows with a6 and i6, and the notices come
    // last.
    const std::vector<std::string> expected = {
        h + "a0 (avatar)", h + "a1 (avatar)", h + "a4 (avatar)", h + "a5 (avatar)",
        h + "i0",          h + "i1",          h + "i2",          h + "i3",
        h + "card1",       h + "a6 (avatar)", h + "i6",          h + "n0 (avatar)"};
    EXPECT_EQ(pending(queue), expected);
    EXPECT_FALSE(queue.wanted.contains("https://elsewhere.example/a3"));
    EXPECT_FALSE(queue.wanted.contains(h + "i4")) << "images past the fourth are never queued";
}

TEST(PictureQueue, LoadedAndLoadingPicturesAreWantedButNotQueuedAgain) {
    const std::string h = kHost;
    bluesky::Feed feed;
    feed.posts.push_back(post(h + "a0", {h + "i0", h + "i1"}));
    pictures::Queue queue;
    // One picture is in flight and one is in memory, which leaves i1 as the sole new request. All
    // three still count as wanted, because that set also decides whether a finished load is kept
    // and what trimming spares.
    queue.loading.insert(h + "i0");
    std::map<std::string, pictures::Picture> images{{h + "a0", solid(1, 1)}};
    queue.page(feed, images, kHost);
    EXPECT_EQ(pending(queue), std::vector<std::string>{h + "i1"});
    EXPECT_EQ(queue.wanted.size(), 3u);
}

TEST(PictureQueue, AFailedAvatarIsTriedOnceMoreAndNothingElseIs) {
    const std::string h = kHost;
    pictures::Queue queue;
    std::map<std::string, pictures::Picture> images;
    // Both addresses must be wanted, since finish drops results for any other. They are in loading
    // as if they had just been taken off the queue.
    queue.wanted = {h + "a", h + "i"};
    queue.loading = {h + "a", h + "i"};

    // A request holds the address, whether it is an avatar, and whether it is a retry. The result
    // tells whether a picture was stored, so a failure gives false even when it queues a retry.
    EXPECT_FALSE(queue.finish({h + "a", true, false}, std::nullopt, images));
    ASSERT_EQ(queue.pending.size(), 1u);
    // The third flag is now set. It is what stops a second failure from queueing the avatar again.
    EXPECT_EQ(queue.pending.back(), (pictures::Request{h + "a", true, true}));
    EXPECT_FALSE(queue.finish({h + "i", false, false}, std::nullopt, images));
    EXPECT_EQ(queue.pending.size(), 1u) << "a failed post image waits for a reload";
    EXPECT_TRUE(queue.loading.empty());

    // Takes away the first retry, so that anything found in the queue afterwards must come from
    // the second failure.
    queue.pending.clear();
    EXPECT_FALSE(queue.finish({h + "a", true, true}, std::nullopt, images));
    EXPECT_TRUE(queue.pending.empty()) << "a failed retry is not tried again";

    // The address left loading with its earlier failure, yet it is still wanted, and that is
    // enough for its picture to be stored.
    EXPECT_TRUE(queue.finish({h + "i", false, false}, solid(2, 2), images));
    EXPECT_TRUE(images.contains(h + "i"));

    // After a reset no address is wanted. A load that ends late must still leave loading, or its
    // address would seem to be in flight for good.
    queue.reset();
    queue.loading.insert(h + "a");
    EXPECT_FALSE(queue.finish({h + "a", true, false}, solid(2, 2), images))
        << "with no page wanted, finished loads are dropped";
    EXPECT_FALSE(images.contains(h + "a"));
    EXPECT_TRUE(queue.loading.empty());
    EXPECT_TRUE(queue.pending.empty());
}

TEST(PictureMemory, UnwantedPicturesAreTrimmedToSixteenMebibytes) {
    pictures::Pictures loader;
    // Five unwanted pictures of 4 MiB each, in map order u1 … u5, and one wanted picture.
    for (int i = 1; i <= 5; ++i) loader.images["u" + std::to_string(i)] = solid(1024, 1024);
    // At 4 bytes a pixel this is 2048 × 2048 × 4 = 16 MiB, the whole budget. If wanted pictures
    // counted towards it, no other picture could stay.
    loader.images["wanted"] = solid(2048, 2048);
    // The name sorts after "u5" and "wanted", so trimming reaches this picture when the budget is
    // already used up.
    loader.images["x-small"] = solid(1, 1);
    loader.queue.wanted.insert("wanted");
    loader.trim();
    std::vector<std::string> kept;
    for (const auto& [url, picture] : loader.images) kept.push_back(url);
    // Map order: u1 … u4 fill the budget exactly; u5 and then even a 4-byte picture are dropped.
    EXPECT_EQ(kept, (std::vector<std::string>{"u1", "u2", "u3", "u4", "wanted"}));
}

class PictureDisk : public ::testing::Test {
protected:
    // Must stand before the disk, whose path is built from it: members are set up in the order of
    // their declaration.
    testing_support::TempDir temp;
    pictures::Disk disk{temp.path() / "account"};
    const platform::Sha256Digest digest = platform::sha256("https://img.example/img/avatar/x");
    // One fixed time serves both for setting a file's age and for reading, so the limits can be
    // tested to the second without the running clock getting in between.
    const std::chrono::system_clock::time_point now = std::chrono::system_clock::now();

    std::filesystem::path slot() const { return disk.slot(digest[0], digest[1]); }
    // Moves the slot file's modification time back from the fixed time; a negative age puts it in
    // the future. The file clock may have another epoch and resolution than the system clock,
    // hence the cast and the conversion. The file must exist, or last_write_time throws.
    void age(std::chrono::seconds by) {
        std::filesystem::last_write_time(
            slot(), std::chrono::file_clock::from_sys(
                        std::chrono::time_point_cast<std::chrono::file_clock::duration>(now - by)));
    }
};

// The name is the first byte times 256 plus the second, with the low eleven bits kept: 0xff01
// becomes 701 and 0x0a2b becomes 22b. Names thus run from 000 to 7ff, which limits an account to
// 2048 slots.
TEST_F(PictureDisk, SlotsAreThreeHexDigitsOfTheFirstElevenBits) {
    EXPECT_EQ(disk.slot(0, 0).filename(), "000");
    EXPECT_EQ(disk.slot(0xff, 0x01).filename(), "701");
    EXPECT_EQ(disk.slot(0x07, 0xff).filename(), "7ff");
    EXPECT_EQ(disk.slot(0x0a, 0x2b).filename(), "22b");
    EXPECT_EQ(disk.slot(0, 0).parent_path(), temp.path() / "account");
}

TEST_F(PictureDisk, WritesTheDigestAndTheBytesAndReadsThemWhileFresh) {
    disk.write(digest, "picture bytes");
    std::ifstream in(slot(), std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    // A SHA-256 digest takes 32 bytes and the text 13. Many addresses share a slot, so the digest
    // in front is what tells a reader whose picture the file holds.
    ASSERT_EQ(content.size(), 32u + 13u);
    EXPECT_EQ(content.substr(32), "picture bytes");
    EXPECT_EQ(content.substr(0, 32), std::string(digest.begin(), digest.end()));

    struct Case {
        std::chrono::seconds age;
        bool fresh;
    };
    // The limit is seven days, 7 × 86400 = 604800 seconds, and that last second still counts as
    // fresh. A file dated after the time of reading is a miss too.
    const Case cases[] = {{std::chrono::seconds(0), true},
                          {std::chrono::seconds(604800), true},
                          {std::chrono::seconds(604801), false},
                          {std::chrono::seconds(-1), false}};
    for (const Case& c : cases) {
        // One file serves all the rounds, so a read that finds it stale must leave it in place;
        // otherwise setting the next age would throw.
        age(c.age);
        EXPECT_EQ(disk.read(digest, now).has_value(), c.fresh) << c.age.count() << " s old";
    }
    for (const auto& entry : std::filesystem::directory_iterator(disk.dir()))
        EXPECT_EQ(entry.path().filename(), slot().filename()) << "no temporary file is left";
}

TEST_F(PictureDisk, AnotherDigestOrAnOversizedFileIsAMiss) {
    platform::Sha256Digest other = digest;
    // The slot depends on bytes 0 and 1 alone, so a change in byte 5 gives another digest with the
    // same file.
    other[5] ^= 1;  // the same slot, another address
    disk.write(other, "theirs");
    EXPECT_FALSE(disk.read(digest, std::chrono::system_clock::now()));
    disk.write(digest, "mine");
    EXPECT_EQ(disk.read(digest, std::chrono::system_clock::now()), "mine")
        << "writing replaces the other picture";
    // A slot has room for one picture, so the write for the first digest has pushed this one out.
    EXPECT_FALSE(disk.read(other, std::chrono::system_clock::now()));

    // The cap counts the picture without the 32 digest bytes in front of it: a picture of exactly
    // that size can be written and read back.
    disk.write(digest, std::string(pictures::kFileCap, 'x'));
    EXPECT_EQ(disk.read(digest, std::chrono::system_clock::now())->size(), pictures::kFileCap);
    // The refused write also leaves the slot as it was, so the earlier picture of x's is still
    // read.
    disk.write(digest, std::string(pictures::kFileCap + 1, 'y'));
    EXPECT_EQ(disk.read(digest, std::chrono::system_clock::now())->front(), 'x')
        << "one byte more is not cached";

    // Writes the file directly, without the disk's own size check, to show that reading applies
    // the cap as well. The temporary stream closes at the end of the statement, so all the bytes
    // are there for the read.
    std::ofstream(slot(), std::ios::binary)
        << std::string(digest.begin(), digest.end()) << std::string(pictures::kFileCap + 1, 'z');
    EXPECT_FALSE(disk.read(digest, std::chrono::system_clock::now()));
    // Twenty bytes cannot even hold the digest, so the reader must check the length before it
    // compares.
    std::ofstream(slot(), std::ios::binary) << std::string(digest.begin(), digest.begin() + 20);
    EXPECT_FALSE(disk.read(digest, std::chrono::system_clock::now())) << "a short file";
}

TEST_F(PictureDisk, AClearedFolderIsNeverWrittenAgain) {
    disk.write(digest, "bytes");
    ASSERT_TRUE(std::filesystem::exists(disk.dir()));
    // Clearing removes the folder and also stops this object from writing. A download that ends
    // afterwards would otherwise create the folder again.
    disk.clear();
    EXPECT_FALSE(std::filesystem::exists(disk.dir()));
    disk.write(digest, "late");
    EXPECT_FALSE(std::filesystem::exists(disk.dir()));
}

TEST(PictureDiskFolder, NamedByTheServiceAndHandleAndNeedsAHandle) {
    testing_support::TempDir temp;
    testing_support::ScopedEnv env;
    // Sends the cache folder into the temporary directory, which keeps the test away from the
    // user's real cache.
    env.set("XDG_CACHE_HOME", temp.path().string());
    std::optional<api::Client> client;
    EXPECT_FALSE(pictures::Disk::for_client(client));
    client.emplace(api::Login{"https://velmora.example", "did:plc:a", "t", "", ""});
    EXPECT_FALSE(pictures::Disk::for_client(client)) << "no handle, no disk cache";
    client.emplace(api::Login{"https://velmora.example", "did:plc:a", "t", "ann.example", ""});
    const auto disk = pictures::Disk::for_client(client);
    ASSERT_TRUE(disk);
    using namespace std::string_literals;
    // The zero byte keeps service and handle apart, so that two different pairs cannot join into
    // the same text. The s suffix is needed because a plain C string would end at that byte and
    // lose the handle.
    EXPECT_EQ(disk->dir(), temp.path() / "VelmoraDesktop" / "bluesky-avatars-v1" /
                               platform::sha256_hex("https://velmora.example\0ann.example"s));
    EXPECT_FALSE(std::filesystem::exists(disk->dir())) << "nothing is made before a write";
}

TEST(PictureBounded, ReadsAtMostTheCap) {
    std::istringstream exact(std::string(100, 'a'));
    EXPECT_EQ(pictures::bounded(exact, 100)->size(), 100u);
    // Input over the cap gives no value at all, not its first 100 bytes, so a caller never gets a
    // cut picture.
    std::istringstream over(std::string(101, 'a'));
    EXPECT_FALSE(pictures::bounded(over, 100));
    std::istringstream empty("");
    // An empty stream is a valid result with no bytes, distinct from the missing value for too
    // much input.
    EXPECT_EQ(pictures::bounded(empty, 100), "");
}

// A 1 × 1 GIF: Qt writes none, so here are its bytes.
const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00\x21\xf9\x04\x01\x00"
    "\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
    43);

TEST(PictureDecode, FormatsSizesAndLimits) {
    struct Case {
        const char* what;
        std::string bytes;
        bool avatar;
        int width, height;  // 0: nothing decodes
    };
    // An avatar is shrunk to fit 128 × 128 with its shape kept: 256 × 512 is scaled by 128/512 and
    // gives 64 × 128. A smaller one is not enlarged, and post images keep their size. Either side
    // may reach 4096 but not 4097. A GIF is refused just like plain text.
    const Case cases[] = {
        {"png", encoded(40, 20, "PNG"), false, 40, 20},
        {"jpeg", encoded(40, 20, "JPEG"), false, 40, 20},
        {"webp", encoded(40, 20, "WEBP"), false, 40, 20},
        {"gif", kGif, false, 0, 0},
        {"not a picture", "hello, world", false, 0, 0},
        {"cut short", encoded(40, 20, "PNG").substr(0, 30), false, 0, 0},
        {"a small avatar keeps its size", encoded(128, 64, "PNG"), true, 128, 64},
        {"a large avatar fits 128", encoded(256, 512, "PNG"), true, 64, 128},
        {"a large post image keeps its size", encoded(256, 512, "PNG"), false, 256, 512},
        {"4097 wide", encoded(4097, 1, "PNG"), false, 0, 0},
        {"4097 high", encoded(1, 4097, "PNG"), false, 0, 0},
        {"4096 square", encoded(4096, 4096, "PNG"), false, 4096, 4096},
    };
    for (const Case& c : cases) {
        const auto picture = pictures::decode(c.bytes, c.avatar);
        // The remaining checks read through the picture, so a case that should decode to nothing
        // has to end here.
        if (c.width == 0) {
            EXPECT_FALSE(picture) << c.what;
            continue;
        }
        ASSERT_TRUE(picture) << c.what;
        EXPECT_EQ((*picture)->width(), c.width) << c.what;
        EXPECT_EQ((*picture)->height(), c.height) << c.what;
    }
}

TEST(PictureDecode, TurnsAJpegUprightByItsOrientation) {
    std::string jpeg = encoded(40, 20, "JPEG");
    // An EXIF block right after the start marker: orientation 6, a quarter turn clockwise.
    const unsigned char exif[] = {
        0xFF, 0xE1, 0x00, 0x22, 'E',  'x',  'i', 'f', 0, 0, 'M',  'M',  0x00, 0x2A, 0, 0, 0, 8,
        0x00, 0x01, 0x01, 0x12, 0x00, 0x03, 0,   0,   0, 1, 0x00, 0x06, 0x00, 0x00, 0, 0, 0, 0};
    // Offset 2 is just behind the two-byte start marker. The length is passed because the block
    // contains zero bytes, at which a C string would end.
    jpeg.insert(2, reinterpret_cast<const char*>(exif), sizeof exif);
    const auto picture = pictures::decode(jpeg, false);
    ASSERT_TRUE(picture);
    // A quarter turn swaps the sides, so the 40 × 20 picture comes out as 20 × 40.
    EXPECT_EQ((*picture)->width(), 20);
    EXPECT_EQ((*picture)->height(), 40);
}

// Loads against the stand-in service, whose image host is its own address.
class PictureLoad : public ::testing::Test {
protected:
    // Comes first because the prefix is made from its address while the fixture is being built.
    pictures_test::Service service;
    const std::string prefix = service.url() + "/";
    const platform::http::Agent agent = pictures::make_agent();
    testing_support::TempDir temp;
    pictures::Disk disk{temp.path() / "account"};

    // A null disk leaves the cache out of the load.
    std::optional<pictures::Picture> load(const pictures::Request& request, bool with_disk = true) {
        return pictures::load(request, with_disk ? &disk : nullptr, agent, prefix,
                              std::chrono::system_clock::now());
    }
    std::vector<std::string> served() {
        const api::Json stats = service.pictures();
        std::vector<std::string> out;
        for (const auto& path : stats["served"]) out.push_back(path);
        return out;
    }
};

TEST_F(PictureLoad, AnAvatarComesFromItsThumbnailAndThenFromTheDisk) {
    const std::string url = prefix + "img/avatar/plain/did:plc:a/a@jpeg";
    const auto first = load({url, true, false});
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)->width(), 64);
    EXPECT_EQ(served(), std::vector<std::string>{"/img/avatar_thumbnail/plain/did:plc:a/a@jpeg"});
    // The file is named after the address as requested, not after the thumbnail that was fetched,
    // so a later lookup needs nothing but the original address.
    const auto digest = platform::sha256(url);
    EXPECT_TRUE(std::filesystem::exists(disk.slot(digest[0], digest[1])));

    EXPECT_TRUE(load({url, true, false}));
    EXPECT_EQ(served().size(), 1u) << "the second load is the disk's";
}

TEST_F(PictureLoad, ARetryFetchesTheAddressUnchangedAndPostImagesSkipTheDisk) {
    // Makes the thumbnail path fail, so that the first attempt and the retry end differently.
    service.picture_rules({{"failing", {"avatar_thumbnail"}}});
    const std::string url = prefix + "img/avatar/plain/did:plc:a/a@jpeg";
    EXPECT_FALSE(load({url, true, false}));
    // The retry flag turns off the change to the thumbnail path, which is why the second path
    // served is the plain avatar one.
    EXPECT_TRUE(load({url, true, true}));
    EXPECT_EQ(served(), (std::vector<std::string>{"/img/avatar_thumbnail/plain/did:plc:a/a@jpeg",
                                                  "/img/avatar/plain/did:plc:a/a@jpeg"}));

    EXPECT_TRUE(load({prefix + "img/feed_thumbnail/plain/p@jpeg", false, false}));
    EXPECT_EQ(served().back(), "/img/feed_thumbnail/plain/p@jpeg");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(disk.dir()))
        ++files;
    EXPECT_EQ(files, 1u) << "only the avatar was written";
}

TEST_F(PictureLoad, AddressesOutsideTheHostAreNeverAsked) {
    // The address begins with the service's own, but goes on with an x where the prefix has a
    // slash. The whole prefix has to match before any request is sent.
    EXPECT_FALSE(pictures::load({service.url() + "x/img/avatar/a", true, false}, &disk, agent,
                                service.url() + "/img/", std::chrono::system_clock::now()));
    EXPECT_TRUE(served().empty());
}

TEST(PictureBody, FourMebibytesAreTakenAndOneByteMoreIsNot) {
    testing_support::LoopbackServer server;
    const std::string png = encoded(10, 10, "PNG");
    // Bytes after the end of a PNG are ignored by the decoder but count for the body's size.
    for (const auto& [path, size] :
         {std::pair{"/exact", pictures::kBodyCap}, std::pair{"/over", pictures::kBodyCap + 1}}) {
        // Padding a real picture leaves the size as the sole difference between the two bodies;
        // both would decode.
        const std::string body = png + std::string(size - png.size(), '\0');
        // The body is captured by value because the handler runs after this round of the loop has
        // ended.
        server.on("GET", path, [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "image/png");
        });
    }
    const auto agent = pictures::make_agent();
    const auto now = std::chrono::system_clock::now();
    const std::string prefix = server.url() + "/";
    EXPECT_TRUE(pictures::load({prefix + "exact", false, false}, nullptr, agent, prefix, now));
    EXPECT_FALSE(pictures::load({prefix + "over", false, false}, nullptr, agent, prefix, now));
    // The account picture has the same cap, though it is given neither a prefix nor an agent.
    EXPECT_TRUE(pictures::account_picture(prefix + "exact"));
    EXPECT_FALSE(pictures::account_picture(prefix + "over"));
}

}  // namespace
