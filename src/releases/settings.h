#pragma once

#include <string_view>

// The release settings fixed when the program is built. The program links the real ones; the
// test binaries link their own (a key pair made for the test build, a record server and
// production address on a loopback port), so the whole update path runs in tests.
namespace releases {

// The publisher's DID: the repository of every record fetch, the authority of every record URI.
extern const std::string_view PUBLISHER;
// The record server's base address, without a trailing "/".
extern const std::string_view RECORD_SERVER;
// The Ed25519 release public key as standard Base64 (blanks around it are ignored).
extern const std::string_view RELEASE_KEY;
// The production service address, without a trailing "/": the only address an updating copy
// talks to, and the one archives are downloaded from.
extern const std::string_view PRODUCTION;

}  // namespace releases
