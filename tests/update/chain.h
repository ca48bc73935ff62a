#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "api/json.h"
#include "service.h"

namespace update_test {

using api::Json;

// The stand-in service on the test build's fixed release port. The port is shared by every
// test process on the machine, so a lock file keeps one holder at a time.
class ReleaseServer {
public:
    // The development key the service takes as a sign-in.
    static constexpr const char* kKey = "release-test-key";

    ReleaseServer();
    ~ReleaseServer();
    const std::string& url() const { return service_->base_url(); }
    devservice::Service& service() { return *service_; }

private:
    int lock_ = -1;
    std::unique_ptr<devservice::Service> service_;
};

// The seed of the test build's release key.
std::array<std::uint8_t, 32> release_seed();
// A fresh seed of some other key.
std::array<std::uint8_t, 32> other_seed();

// A signed release chain (project, channel, version, manifest) of one archive, as the publisher
// would put it on the record server, with places to tamper with it at each stage.
struct Release {
    Release(std::string version, std::string archive);

    std::string version;
    std::string archive;                // what the artifact describes and is signed over
    std::optional<std::string> served;  // the bytes served instead of `archive`, when set
    std::string manifest_key = "3kq2b7xyzabcd";
    std::array<std::uint8_t, 32> seed = release_seed();
    // The download description, filled by `sign` from the fields above.
    Json artifact;
    // Extra elements after the artifact in the manifest's `artifacts`.
    Json more_artifacts = Json::array();

    // Changes to a record's value (by kind) after its links are filled in, before its CID is
    // taken; to the whole answer after that; and to the answer's text last.
    std::map<std::string, std::function<void(Json&)>> value_edits;
    std::map<std::string, std::function<void(Json&)>> answer_edits;
    std::map<std::string, std::function<void(std::string&)>> text_edits;

    // Describes and signs the archive anew with `seed`.
    void sign();
    // The channel's version text; another one than `version` points the channel elsewhere.
    std::optional<std::string> channel_version;

    // Puts the chain and the archive on the server's shelf, replacing what was there.
    void publish(const std::string& server) const;
};

// "velmora-desktop-", the version and this system's archive suffix.
std::string file_name(const std::string& version);

}  // namespace update_test
