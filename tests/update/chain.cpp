/*
 * Runs a local release service and fills it with signed release chains. A Release signs its
 * archive when constructed, and publish then puts up the manifest, version, channel and project
 * records and the archive itself. The order matters because the version holds the manifest's CID
 * and the channel holds the version's. A test that changes `version`, `archive` or `seed`
 * afterwards must call sign again, while the edit maps and `served` take effect in publish.
 */
#include "chain.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/crypto/base64.h"
#include "platform/crypto/codecs.h"
#include "platform/crypto/dag_cbor.h"
#include "platform/crypto/digest.h"
#include "releases/releases.h"
#include "releases/settings.h"
#include "releases/target.h"

namespace release_test {
// Without extern, a const at namespace scope would be private to this file and would need its
// value here.
extern const std::string_view SEED;
extern const int PORT;
}  // namespace release_test

namespace update_test {

// Takes the machine-wide lock first and only then the port, so two test processes never compete
// for the port itself.
ReleaseServer::ReleaseServer() {
    const std::string lock_path = "/tmp/velmora-release-port-" + std::to_string(release_test::PORT);
    // O_CLOEXEC matters because a flock lasts while any copy of the descriptor is open: a child
    // process that inherited it would keep the lock.
    lock_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // LOCK_EX waits until the present holder is done. A failure is recorded as a test failure, and
    // construction goes on.
    if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) ADD_FAILURE() << "couldn't lock " << lock_path;
    devservice::Options options;
    options.key = kKey;
    options.log = [](const std::string&) {};
    service_ = std::make_unique<devservice::Service>(options);
    std::string error;
    // A previous holder's socket may linger for a moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Up to 50 tries with 100 ms between them, so about five seconds before the last error is
        // reported.
        if (service_->start(release_test::PORT, &error)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << error;
}

ReleaseServer::~ReleaseServer() {
    // The service goes before the lock, so the port is free by the time the next process gets its
    // turn. Closing the descriptor releases the lock.
    service_.reset();
    if (lock_ >= 0) ::close(lock_);
}

// SEED must be lowercase hex for 32 bytes, so 64 digits; the copy goes by the decoded length and
// does not check it against the array.
std::array<std::uint8_t, 32> release_seed() {
    const platform::Decoded seed = platform::hex_decode_lower(release_test::SEED);
    std::array<std::uint8_t, 32> out{};
    std::copy(seed.bytes.begin(), seed.bytes.end(), out.begin());
    return out;
}

// Random for each call, so a signature made with it won't verify under the release key.
std::array<std::uint8_t, 32> other_seed() {
    std::array<std::uint8_t, 32> seed{};
    randombytes_buf(seed.data(), seed.size());
    return seed;
}

std::string file_name(const std::string& version) {
    return "velmora-desktop-" + version + std::string(releases::target().archive_suffix);
}

// `seed` has its default before the body runs, so a new Release is signed with the test release
// key unless a test sets another seed and signs again.
Release::Release(std::string v, std::string bytes)
    : version(std::move(v)), archive(std::move(bytes)) {
    sign();
}

void Release::sign() {
    const releases::Target& here = releases::target();
    // One digest serves both the hex text and the CID, so the two agree about the archive.
    const platform::Sha256 digest = platform::sha256(platform::bytes_of(archive));
    const std::string sha = platform::hex_encode(digest);
    const std::string file = file_name(version);
    const std::string url = std::string(releases::PRODUCTION) + "/desktop/files/" + file;
    const std::string archive_cid = releases::cid(0x55, digest);
    std::string text;
    // The signed text is eleven lines in a fixed order, each ended by a newline, the last one too.
    // The verifier has to rebuild the same bytes, so any change in order, spelling or line ends
    // breaks every signature.
    for (const std::string& line :
         {std::string("velmora-desktop-release-v1"),
          releases::record_uri("project", "velmora-desktop"), std::string("latest"), version,
          std::string(here.os), std::string(here.architecture), file, url,
          std::to_string(archive.size()), archive_cid, sha})
        text += line + "\n";
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    // The key pair follows from the seed alone, so the same seed gives the same public key in
    // every run.
    crypto_sign_seed_keypair(pk, sk, seed.data());
    unsigned char signature[crypto_sign_BYTES];
    // The length output is left null because a detached signature has the fixed size
    // crypto_sign_BYTES.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.data()),
                         text.size(), sk);
    // Repeats the signed values as fields. Altering one of them later without signing again leaves
    // a description that its signature no longer covers.
    artifact = {
        {"$type", "software.release.defs#httpArtifact"},
        {"fileName", file},
        {"url", url},
        {"target",
         {{"os", std::string(here.os)},
          {"architectures", Json::array({std::string(here.architecture)})}}},
        {"cid", archive_cid},
        {"size", archive.size()},
        {"metadata",
         Json::array({{{"$type", "ai.velmora.desktop.signature"},
                       {"sha256", sha},
                       {"signature", platform::base64_encode({signature, sizeof signature})}}})},
    };
}

// Returns void because the ASSERT macros leave the function with a plain return.
void Release::publish(const std::string& server) const {
    httplib::Client client(server);
    // Clears the shelf so that no record of an earlier release can be mistaken for part of this
    // one.
    ASSERT_TRUE(client.Post("/dev/releases/clear"));
    const std::string project = releases::record_uri("project", "velmora-desktop");
    Json reference;  // the strong reference to the record put last
    // The place of an edit decides what it breaks. A value edit comes before the CID is taken, so
    // the record stays consistent and later links point to the edited form. An answer edit leaves
    // the CID as computed, so a changed value no longer matches it. A text edit can even make the
    // JSON unreadable.
    const auto put = [&](const std::string& kind, const std::string& rkey, Json value) {
        if (auto edit = value_edits.find(kind); edit != value_edits.end()) edit->second(value);
        // The CID is taken over the record's DAG-CBOR encoding, not over the JSON text that is
        // sent.
        const std::string cid =
            releases::cid(0x71, platform::sha256(platform::bytes_of(*platform::dag_cbor(value))));
        const std::string uri = releases::record_uri(kind, rkey);
        Json answer = {{"uri", uri}, {"cid", cid}, {"value", value}};
        if (auto edit = answer_edits.find(kind); edit != answer_edits.end()) edit->second(answer);
        std::string text = answer.dump();
        if (auto edit = text_edits.find(kind); edit != text_edits.end()) edit->second(text);
        const auto sent =
            client.Put(("/dev/releases/records/software.release." + kind + "/" + rkey).c_str(),
                       text, "application/json");
        ASSERT_TRUE(sent && sent->status == 200) << kind;
        // The next record put is built with this, which is what links the chain.
        reference = {{"uri", uri}, {"cid", cid}};
    };
    Json artifacts = Json::array({artifact});
    for (const Json& more : more_artifacts) artifacts.push_back(more);
    put("manifest", manifest_key,
        {{"$type", "software.release.manifest"},
         {"project", project},
         {"artifacts", artifacts},
         {"createdAt", "2026-12-01T10:00:00.000Z"}});
    // With `channel_version` set, the version and channel records name that text, while the
    // artifact and its signature keep `version`.
    const std::string pointed = channel_version.value_or(version);
    // The value copies `reference`, still the manifest's, before put replaces it with this
    // record's own.
    put("version", "velmora-desktop:" + pointed,
        {{"$type", "software.release.version"},
         {"project", project},
         {"version", pointed},
         {"manifest", reference}});
    put("channel", "velmora-desktop:latest",
        {{"$type", "software.release.channel"},
         {"name", "latest"},
         {"project", project},
         {"version", reference}});
    // The other records name the project by URI without a CID, so it can be put last.
    put("project", "velmora-desktop",
        {{"$type", "software.release.project"}, {"name", "velmora-desktop"}});
    // The file is named after `version` even when the channel points elsewhere. `served` changes
    // only the body, leaving the signed description as it was.
    const auto file = client.Put(("/dev/releases/files/" + file_name(version)).c_str(),
                                 served.value_or(archive), "application/zip");
    ASSERT_TRUE(file && file->status == 200);
}

}  // namespace update_test
