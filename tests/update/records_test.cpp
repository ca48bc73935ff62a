/*
 * Checks how a release is found, judged and fetched, from parsing a version up to the downloaded
 * archive. The first tests take version(), cid() and get() by themselves, the last of these
 * against a loopback server. The tests on the Releases fixture build a Release, often change it,
 * publish it on the fixture's server and call latest(), whose artifact then downloads the archive.
 * Changes have to be made before publish(). Refusals are compared by their text, so that a case
 * shows which rule refused it.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include "chain.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/codecs.h"
#include "platform/crypto/digest.h"
#include "releases/releases.h"
#include "releases/settings.h"
#include "releases/target.h"
#include "support/loopback_server.h"

using namespace update_test;

namespace {

std::string bytes(std::size_t n, char fill = 'x') { return std::string(n, fill); }

api::Result<std::string> fetch(const std::string& url, std::uint64_t limit) {
    const platform::http::Agent agent(releases::client_settings());
    platform::http::Request request;
    request.url = url;
    return releases::get(agent, request, limit);
}

// A successful result has no error to read, so it becomes a fixed text that equals none of the
// expected failures and shows up in the test's message.
std::string error_of(const api::Result<std::string>& result) {
    return result ? std::string("(no failure)") : result.error().text();
}

}  // namespace

TEST(ReleaseVersion, ReadsThreeCanonicalNumbers) {
    struct Case {
        const char* text;
        std::optional<releases::Version> version;
        const char* failure;
    };
    // An empty component breaks the digit rule, so "" does too, while "1.2" simply runs out of
    // components. 9999 and 10000 lie on either side of the four digits allowed. For a leading zero
    // the message sets the canonical "1" against the given "01".
    const Case cases[] = {
        {"0.0.16", releases::Version{0, 0, 16}, ""},
        {"9999.0.0", releases::Version{9999, 0, 0}, ""},
        {"0.10.0", releases::Version{0, 10, 0}, ""},
        {"1.2", std::nullopt, "missing version component"},
        {"01.2.3", std::nullopt, "Condition failed: canonical version component (\"1\" vs \"01\")"},
        {"1.2.3.4", std::nullopt, "Condition failed: three version components"},
        {"1.2.3.", std::nullopt, "Condition failed: three version components"},
        {"10000.0.0", std::nullopt, "Condition failed: version component of 1 to 4 digits"},
        {"1..3", std::nullopt, "Condition failed: version component of 1 to 4 digits"},
        {"1.+2.3", std::nullopt, "Condition failed: version component of 1 to 4 digits"},
        {"", std::nullopt, "Condition failed: version component of 1 to 4 digits"},
    };
    for (const auto& c : cases) {
        const auto got = releases::version(c.text);
        if (c.version) {
            ASSERT_TRUE(got) << c.text << ": " << got.error();
            EXPECT_EQ(*got, *c.version) << c.text;
        } else {
            ASSERT_FALSE(got) << c.text;
            EXPECT_EQ(got.error().text(), c.failure) << c.text;
        }
    }
    // Components compare as numbers. Compared as text, "0.0.9" would come after "0.0.10".
    EXPECT_LT(*releases::version("0.0.9"), *releases::version("0.0.10"));
    EXPECT_LT(*releases::version("0.9.9"), *releases::version("1.0.0"));
}

TEST(ReleaseCid, NamesPublishedBlocks) {
    // The DAG-CBOR empty map (one byte, 0xa0) and the empty raw block.
    EXPECT_EQ(releases::cid(0x71, platform::sha256(platform::bytes_of("\xa0"))),
              "bafyreigbtj4x7ip5legnfznufuopl4sg4knzc2cof6duas4b3q2fy6swua");
    // The codec is part of the identifier: 0x71 stands for DAG-CBOR, which the record tests below
    // use too, and 0x55 for raw bytes.
    EXPECT_EQ(releases::cid(0x55, platform::sha256({})),
              "bafkreihdwdcefgh4dqkjv67uzcmw7ojee6xedzdetojuzjevtenxquvyku");
}

TEST(ReleaseGet, BoundsTheAnswerBeforeAndWhileReading) {
    testing_support::LoopbackServer server;
    // A chunked answer carries no Content-Length, so the limit can only act while the body is
    // read. The lambdas copy n because they run after this call has returned.
    const auto chunked = [](std::size_t n) {
        return [n](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/json",
                                             [n](size_t, httplib::DataSink& sink) {
                                                 const std::string body(n, 'x');
                                                 sink.write(body.data(), body.size());
                                                 sink.done();
                                                 return true;
                                             });
        };
    };
    server.on("GET", "/fits", chunked(65536));
    server.on("GET", "/over", chunked(65537));
    server.on("GET", "/far-over", chunked(200000));
    server.answer("GET", "/announced", 200, bytes(65537));
    server.answer("GET", "/announced-far", 200, bytes(200000));
    server.answer("GET", "/exact", 200, bytes(65536));
    server.answer("GET", "/missing", 404, "{}");
    server.answer("GET", "/empty", 204, "");
    server.on("GET", "/moved", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/exact");
    });
    server.on("GET", "/packed", [](const httplib::Request&, httplib::Response& res) {
        // The body is not gzip at all, so the header alone must lead to the refusal.
        res.set_header("Content-Encoding", "gzip");
        res.set_content("x", "application/json");
    });
    server.on("GET", "/plain", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "identity");
        res.set_content("x", "application/json");
    });
    server.on("GET", "/short", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(100, "application/zip",
                                 [](size_t, size_t, httplib::DataSink& sink) {
                                     sink.write("abc", 3);
                                     return false;  // the connection ends 97 bytes early
                                 });
    });

    struct Case {
        const char* path;
        std::size_t length;
        const char* failure;
    };
    // /over and /far-over both report 65537, because the count goes no further than one byte past
    // the limit. An announced length is known in full, so /announced-far reports 200000. /moved
    // must not be followed, or it would end as the 65536 bytes of /exact.
    const Case cases[] = {
        {"/fits", 65536, nullptr},
        {"/exact", 65536, nullptr},
        {"/plain", 1, nullptr},
        {"/over", 0, "Condition failed: body within the limit (65537 vs 65536)"},
        {"/far-over", 0, "Condition failed: body within the limit (65537 vs 65536)"},
        {"/announced", 0, "Condition failed: Content-Length within the limit (65537 vs 65536)"},
        {"/announced-far", 0,
         "Condition failed: Content-Length within the limit (200000 vs 65536)"},
        {"/missing", 0, "HTTP status 404"},
        {"/empty", 0, "Condition failed: answer is 200 in identity encoding"},
        {"/moved", 0, "Condition failed: answer is 200 in identity encoding"},
        {"/packed", 0, "Condition failed: answer is 200 in identity encoding"},
    };
    for (const auto& c : cases) {
        const auto got = fetch(server.url() + c.path, 65536);
        if (!c.failure) {
            ASSERT_TRUE(got) << c.path << ": " << got.error();
            EXPECT_EQ(got->size(), c.length) << c.path;
        } else {
            EXPECT_EQ(error_of(got), c.failure) << c.path;
        }
    }
    // A body cut short is the HTTP client's failure, not a shorter body.
    EXPECT_FALSE(fetch(server.url() + "/short", 65536));
    // The request asks for the one encoding that get() accepts; /packed shows what happens to
    // another.
    EXPECT_EQ(server.last().header("Accept-Encoding"), "identity");
    EXPECT_EQ(server.last().header("User-Agent"), "velmora-desktop/" VELMORA_VERSION);
}

// The archive is 26 bytes of plain text, so neither the lookup nor the download can depend on its
// being a real ZIP.
class Releases : public ::testing::Test {
protected:
    ReleaseServer server;
    const std::string archive = "PK archive bytes of 0.0.17";
};

TEST_F(Releases, FindsAndDownloadsTheSignedNewerRelease) {
    Release release("0.0.17", archive);
    release.publish(server.url());
    const auto found = releases::latest("0.0.16");
    ASSERT_TRUE(found) << found.error();
    // The outer result tells whether the lookup worked, the inner optional whether there is an
    // offer, hence the double dereference below.
    ASSERT_TRUE(*found);
    const releases::Artifact& artifact = **found;
    EXPECT_EQ(artifact.version, "0.0.17");
    EXPECT_EQ(artifact.url, server.url() + "/desktop/files/" + file_name("0.0.17"));
    EXPECT_EQ(artifact.size, archive.size());
    EXPECT_EQ(artifact.sha256, platform::sha256(platform::bytes_of(archive)));
    const auto downloaded = artifact.download();
    ASSERT_TRUE(downloaded) << downloaded.error();
    EXPECT_EQ(*downloaded, archive);
}

TEST_F(Releases, AReleaseThatIsNotNewerIsNoOffer) {
    struct Case {
        const char* release;
        const char* running;
    };
    const Case cases[] = {{"0.0.16", "0.0.16"}, {"0.0.9", "0.0.10"}, {"0.0.15", "0.0.16"}};
    for (const auto& c : cases) {
        // The temporary Release is gone at the end of this statement, before latest() asks the
        // server, so the published answers must not refer to it. Each round also has to replace
        // the answers of the round before.
        Release(c.release, archive).publish(server.url());
        const auto found = releases::latest(c.running);
        ASSERT_TRUE(found) << c.release << ": " << found.error();
        EXPECT_FALSE(*found) << c.release;
    }
}

TEST_F(Releases, EveryTamperingIsRefusedWithItsText) {
    // Well-formed Base64, so the case that uses it gets past decoding and fails at the signature
    // check.
    const std::string bigger = platform::base64_encode(platform::bytes_of(std::string(64, 'y')));
    struct Case {
        const char* name;
        std::function<void(Release&)> tamper;
        std::string failure;
    };
    // The edits act at different depths. No case that uses value_edits expects "wrong record or
    // CID", so the CID goes along with the edited value and a later rule has to object.
    // answer_edits changes the uri, cid or value of the answer itself, and text_edits changes
    // serialized text.
    const std::vector<Case> cases = {
        {"bad signature",
         [](Release& r) {
             Json& meta = r.artifact["metadata"][0];
             auto signature = platform::base64_decode(meta["signature"].get<std::string>()).bytes;
             // One flipped bit keeps the length and the encoding valid, so only the signature
             // check can notice.
             signature[10] ^= 1;
             meta["signature"] = platform::base64_encode(signature);
         },
         "bad Desktop release signature"},
        {"another key",
         [](Release& r) {
             r.seed = other_seed();
             // Signing again is what brings the new seed into the artifact: the signature is sound
             // in itself but made with another key.
             r.sign();
         },
         "bad Desktop release signature"},
        {"a CID that does not match",
         [](Release& r) {
             r.answer_edits["version"] = [](Json& a) {
                 a["cid"] = releases::cid(0x71, platform::sha256(platform::bytes_of("other")));
             };
         },
         "wrong record or CID"},
        {"a float where an integer stands",
         [](Release& r) {
             r.text_edits["manifest"] = [size = std::to_string(r.archive.size())](std::string& t) {
                 // Turns "size":26 into "size":26.0. The number is equal, but a float has other
                 // DAG-CBOR bytes and so another hash. Were the text not found, replace() would
                 // throw, so the case cannot pass by changing nothing. The later case that puts a
                 // float in the artifact itself fails on the size instead.
                 const std::string from = "\"size\":" + size;
                 t.replace(t.find(from), from.size(), from + ".0");
             };
         },
         "wrong record or CID"},
        {"another record's address",
         [](Release& r) {
             r.answer_edits["project"] = [](Json& a) {
                 a["uri"] = releases::record_uri("project", "other");
             };
         },
         "wrong record or CID"},
        {"wrong $type",
         [](Release& r) {
             r.value_edits["project"] = [](Json& v) { v["$type"] = "software.release.channel"; };
         },
         "Condition failed: record type (\"software.release.channel\" vs "
         "\"software.release.project\")"},
        {"no record",
         [](Release& r) { r.answer_edits["channel"] = [](Json& a) { a.erase("value"); }; },
         "missing record"},
        {"a renamed project",
         [](Release& r) {
             // The presence of the key is what counts: the next case sets it to null and expects
             // the same refusal.
             r.value_edits["project"] = [](Json& v) { v["renamedTo"] = "velmora-desktop-2"; };
         },
         "Condition failed: project is velmora-desktop and not renamed"},
        {"renamedTo null",
         [](Release& r) { r.value_edits["project"] = [](Json& v) { v["renamedTo"] = nullptr; }; },
         "Condition failed: project is velmora-desktop and not renamed"},
        {"a foreign release",
         [](Release& r) {
             r.value_edits["channel"] = [](Json& v) {
                 v["version"]["uri"] =
                     "at://did:plc:someoneelse/software.release.version/velmora-desktop:0.0.17";
             };
         },
         "foreign release"},
        {"a broken reference",
         [](Release& r) {
             // A well-formed CID, but of other bytes than the version record that the reference
             // names.
             r.value_edits["channel"] = [](Json& v) {
                 v["version"]["cid"] =
                     releases::cid(0x71, platform::sha256(platform::bytes_of("x")));
             };
         },
         "broken release reference"},
        {"non-canonical version", [](Release& r) { r.channel_version = "01.0.0"; },
         "Condition failed: canonical version component (\"1\" vs \"01\")"},
        {"a manifest key that is no TID", [](Release& r) { r.manifest_key = "k3kq2b7xyzabc"; },
         "Condition failed: manifest key is a TID"},
        {"too large",
         [](Release& r) {
             // One byte over LIMIT. Signing again makes the artifact describe the big archive, so
             // that the size rule is reached. The served body can stay small, because latest()
             // refuses before any download.
             r.archive = std::string(releases::LIMIT + 1, '\0');
             r.sign();
             r.served = "small";
         },
         "Condition failed: archive size of 1 byte to 64 MiB"},
        {"a record over 64 KiB",
         [](Release& r) {
             // The notes alone exceed 65536 bytes. The expected text stops before the numbers,
             // which depend on the length of the rest of the answer.
             r.value_edits["manifest"] = [](Json& v) { v["notes"] = std::string(70000, 'n'); };
         },
         "Condition failed: Content-Length within the limit"},
        {"no download for this system", [](Release& r) { r.artifact["target"]["os"] = "windows"; },
         std::string(releases::target().no_download)},
        {"two downloads for this system, the second malformed",
         [](Release& r) {
             // This entry names an OS and nothing more, yet the expected failure is the ambiguity,
             // so matching downloads are counted before a malformed one is refused.
             r.more_artifacts.push_back({{"target", {{"os", std::string(releases::target().os)}}}});
         },
         std::string(releases::target().ambiguous)},
        {"an extra key", [](Release& r) { r.artifact["note"] = "hello"; }, "unexpected artifact"},
        {"metadata as a bare object",
         [](Release& r) { r.artifact["metadata"] = r.artifact["metadata"][0]; }, "missing digest"},
        {"size as 1.0", [](Release& r) { r.artifact["size"] = 1.0 * r.archive.size(); },
         "missing size"},
        {"upper-case digest",
         [](Release& r) {
             std::string sha = r.artifact["metadata"][0]["sha256"].get<std::string>();
             for (char& c : sha) c = static_cast<char>(std::toupper(c));
             // The digest may begin with a decimal digit, which toupper leaves alone. Setting an A
             // puts a refused character at offset 0 for certain.
             sha[0] = 'A';
             r.artifact["metadata"][0]["sha256"] = sha;
         },
         "invalid hexadecimal digit at offset 0"},
        {"a signature without padding",
         [](Release& r) {
             std::string s = r.artifact["metadata"][0]["signature"].get<std::string>();
             // Padded Base64 has a length divisible by 4, so cutting two characters leaves a
             // remainder of 2, as in 88 to 86.
             r.artifact["metadata"][0]["signature"] = s.substr(0, s.size() - 2);
         },
         "Base64 text length is not a multiple of 4"},
        {"an unsigned longer signature",
         [bigger](Release& r) { r.artifact["metadata"][0]["signature"] = bigger; },
         "bad Desktop release signature"},
    };
    for (const auto& c : cases) {
        // A new Release in each round keeps one case's tampering out of the next.
        Release release("0.0.17", archive);
        c.tamper(release);
        release.publish(server.url());
        const auto found = releases::latest("0.0.16");
        ASSERT_FALSE(found) << c.name;
        EXPECT_TRUE(found.error().text().starts_with(c.failure))
            << c.name << ": " << found.error().text();
    }
}

TEST_F(Releases, TheDownloadMustBeTheSignedArchive) {
    struct Case {
        const char* name;
        std::string served;
        std::string failure;
    };
    std::string changed = archive;
    changed[3] ^= 1;
    // The records stay untouched, so latest() still makes its offer and the fault shows only in
    // download(). The signed size of 26 is also the read limit: 27 bytes are refused by their
    // Content-Length, while 25 bytes, or 26 with one changed, are read and then fail the
    // comparison with the signed archive.
    const Case cases[] = {
        {"one byte short", archive.substr(1), "wrong Desktop archive"},
        {"a changed byte", changed, "wrong Desktop archive"},
        {"one byte longer", archive + "!",
         "Condition failed: Content-Length within the limit (" +
             std::to_string(archive.size() + 1) + " vs " + std::to_string(archive.size()) + ")"},
    };
    for (const auto& c : cases) {
        Release release("0.0.17", archive);
        release.served = c.served;
        release.publish(server.url());
        const auto found = releases::latest("0.0.16");
        ASSERT_TRUE(found && *found) << c.name;
        const auto downloaded = (*found)->download();
        ASSERT_FALSE(downloaded) << c.name;
        EXPECT_EQ(downloaded.error().text(), c.failure) << c.name;
    }
}
