/*
 * Finds the newest release for this system by walking linked records over HTTP, and downloads its
 * archive on request. latest goes from project to channel, version and manifest; resolve fetches
 * each record through get and recomputes its content identifier. From the version record on, the
 * reference held by the preceding record must match too. The chosen manifest entry must equal a
 * description rebuilt here, and the text from signed_text must carry a valid signature, before an
 * Artifact comes out. Artifact::download then checks the archive against the size and digest
 * stored in it.
 */
#include "releases/releases.h"

#include <charconv>

#include "platform/crypto/codecs.h"
#include "platform/crypto/dag_cbor.h"
#include "platform/crypto/digest.h"
#include "releases/settings.h"
#include "releases/target.h"

namespace releases {

namespace {

using api::Json;
using api::unexpected;

// Caps the whole getRecord answer, not just the record inside it; archives are bounded by their
// own size instead.
constexpr std::uint64_t kRecordLimit = 0x10000;

api::Failure failure(std::string text) { return api::Failure(std::move(text)); }

// The result is a view into `text`, so it lives no longer than the caller's buffer; a text of
// blanks alone becomes empty.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The type is tested first because get_ref throws on a value that isn't a string; such a value
// simply doesn't match.
bool starts_with(const Json& value, std::string_view prefix) {
    return value.is_string() && value.get_ref<const std::string&>().starts_with(prefix);
}

// A TID: 13 characters of the sortable base32 alphabet, the first one not above "j".
bool tid(std::string_view key) {
    // Thirteen characters of 5 bits make 65 bits; "j" has the value 15 in this alphabet, so a
    // first character up to "j" keeps the number within 64 bits. Digits sort below letters in
    // ASCII and pass this test as well.
    if (key.size() != 13 || key[0] > 'j') return false;
    for (const char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= '2' && c <= '7'))) return false;
    return true;
}

// The channel, version and manifest records must each name this URI as their project, and it is
// also one of the signed lines.
std::string project_uri() { return record_uri("project", NAME); }

bool is_text(const Json& value, std::string_view text) {
    return value.is_string() && value.get_ref<const std::string&>() == text;
}

// The eleven lines the release key signs.
std::string signed_text(const Target& here, std::string_view version, std::string_view file,
                        std::string_view url, std::uint64_t size, std::string_view archive_cid,
                        std::string_view sha256) {
    // Both strings are named locals because the list below holds views into them; temporaries
    // would be gone before the loop reads them.
    const std::string project = project_uri(), decimal = std::to_string(size);
    std::string text;
    // The order and spelling of these lines are part of the signature: changing one makes existing
    // signatures fail. The values come from the caller's own computation, except the digest text,
    // which is the record's.
    for (const std::string_view line :
         {std::string_view("velmora-desktop-release-v1"), std::string_view(project),
          std::string_view("latest"), version, here.os, here.architecture, file, url,
          std::string_view(decimal), archive_cid, sha256}) {
        text += line;
        // The last line ends in a newline too, so the signed bytes finish with one.
        text += '\n';
    }
    return text;
}

}  // namespace

std::string shown(std::uint64_t number) { return std::to_string(number); }
std::string shown_text(std::string_view text) { return "\"" + std::string(text) + "\""; }
std::string shown(const Json& value) {
    // A string is quoted as it stands, without the JSON escapes that dump would add.
    if (value.is_string()) return shown_text(value.get_ref<const std::string&>());
    return value.dump();
}

api::Failure condition(std::string_view check) {
    return failure("Condition failed: " + std::string(check));
}

api::Failure condition(std::string_view check, std::string_view left, std::string_view right) {
    // Values with a space or newline, or longer than 40 bytes, would blur the message, so one such
    // value leaves out the pair. A body of 65537 bytes against a limit of 65536 gives "(65537 vs
    // 65536)".
    const auto fits = [](std::string_view v) {
        return v.size() <= 40 && v.find_first_of(" \n") == std::string_view::npos;
    };
    std::string text = "Condition failed: " + std::string(check);
    if (fits(left) && fits(right))
        text += " (" + std::string(left) + " vs " + std::string(right) + ")";
    return failure(std::move(text));
}

platform::http::Settings client_settings() {
    platform::http::Settings settings;
    settings.connect_timeout = std::chrono::seconds(8);
    settings.timeout = std::chrono::seconds(45);
    settings.user_agent = "velmora-desktop/" + std::string(RUNNING);
    return settings;
}

api::Result<std::string> get(const platform::http::Agent& agent, platform::http::Request request,
                             std::uint64_t limit) {
    request.method = platform::http::Method::Get;
    // A redirect therefore comes back as a 3xx answer and is refused by the status check below.
    request.follow_redirects = false;
    request.headers.emplace_back("Accept-Encoding", "identity");
    // One byte past the limit is read, so that a longer body is told apart from one that fits.
    request.max_body = static_cast<std::size_t>(limit) + 1;
    platform::http::Reply reply = agent.perform(request);
    // A body stopped one byte past the limit still has its status and headers to be judged by.
    platform::http::Response response;
    bool cut_at_limit = false;
    if (auto* broken = std::get_if<platform::http::TransportError>(&reply)) {
        // Going over the body limit is let through only when a status arrived with it; other
        // transport errors end here with their own text.
        if (!(broken->over_max_body && broken->status))
            return unexpected(failure(std::move(broken->text)));
        response.status = *broken->status;
        response.headers = std::move(broken->headers);
        // The partial body isn't kept, so this flag has to stand in for its length further down.
        cut_at_limit = true;
    } else {
        response = std::move(std::get<platform::http::Response>(reply));
    }
    // Status comes before length, so a 404 with an oversized error page is reported as a 404 and
    // not as a body that is too long.
    if (response.status >= 400)
        return unexpected(failure("HTTP status " + std::to_string(response.status)));
    // A missing Content-Encoding counts as identity. Other encodings are refused because sizes and
    // digests are checked on the bytes as received.
    const std::optional<std::string> encoding = response.header("content-encoding");
    if (response.status != 200 || (encoding && *encoding != "identity"))
        return unexpected(condition("answer is 200 in identity encoding"));
    // The header is optional; when present it lets an oversized body be reported by its announced
    // length.
    if (const std::optional<std::string> length = response.header("content-length")) {
        std::uint64_t announced = 0;
        const char* end = length->data() + length->size();
        const auto [at, error] = std::from_chars(length->data(), end, announced);
        // The number must fill the whole header: "12a" stops before the end, and a value past 64
        // bits sets the error.
        if (error != std::errc() || at != end || length->empty())
            return unexpected(failure("invalid Content-Length " + shown_text(*length)));
        if (announced > limit)
            return unexpected(
                condition("Content-Length within the limit", shown(announced), shown(limit)));
    }
    // A cut body counts as limit + 1 because response.body is empty in that case; without this it
    // would pass as a body of 0 bytes.
    const std::uint64_t read = cut_at_limit ? limit + 1 : response.body.size();
    if (read > limit)
        return unexpected(condition("body within the limit", shown(read), shown(limit)));
    return std::move(response.body);
}

std::string record_uri(std::string_view kind, std::string_view rkey) {
    return "at://" + std::string(PUBLISHER) + "/software.release." + std::string(kind) + "/" +
           std::string(rkey);
}

std::string cid(std::uint8_t codec, const std::array<std::uint8_t, 32>& digest) {
    // The four leading bytes are the CID version, the codec, the code for SHA-256 and the digest
    // length of 32. With the digest that makes 36 bytes, or 58 base32 characters after the "b".
    std::array<std::uint8_t, 36> binary{0x01, codec, 0x12, 0x20};
    std::copy(digest.begin(), digest.end(), binary.begin() + 4);
    return "b" + platform::base32_lower(binary);
}

api::Result<Json> resolve(const platform::http::Agent& agent, std::string_view kind,
                          std::string_view rkey, const std::optional<Json>& expected) {
    const std::string collection = "software.release." + std::string(kind);
    platform::http::Request request;
    request.url = std::string(RECORD_SERVER) + "/xrpc/com.atproto.repo.getRecord";
    request.query = {
        {"repo", std::string(PUBLISHER)}, {"collection", collection}, {"rkey", std::string(rkey)}};
    auto body = get(agent, std::move(request), kRecordLimit);
    if (!body) return unexpected(std::move(body).error());
    auto answer = api::parse_json(*body);
    if (!answer) return unexpected(failure(std::move(answer).error()));
    if (!answer->is_object() || !answer->contains("value"))
        return unexpected(failure("missing record"));
    // Only the record itself is moved out; the "uri" and "cid" members stay in the answer and are
    // read below.
    Json value = std::move((*answer)["value"]);
    const Json& type = api::member(value, "$type");
    if (!(type.is_string() && type.get_ref<const std::string&>() == collection))
        return unexpected(condition("record type", shown(type), shown_text(collection)));
    const Json& uri = api::member(*answer, "uri");
    if (!(uri.is_string() && uri.get_ref<const std::string&>() == record_uri(kind, rkey)))
        return unexpected(failure("wrong record or CID"));
    // The identifier is computed from the parsed record encoded anew, so the server's "cid" is
    // compared with the content and not taken at its word.
    const std::optional<std::string> encoded = platform::dag_cbor(value);
    if (!encoded) return unexpected(failure("record has no DAG-CBOR form"));
    const Json& found_cid = api::member(*answer, "cid");
    if (!(found_cid.is_string() && found_cid.get_ref<const std::string&>() ==
                                       cid(0x71, platform::sha256(platform::bytes_of(*encoded)))))
        return unexpected(failure("wrong record or CID"));
    // Both halves must match: the URI says which record was meant, the CID which content of it.
    // Project and channel are fetched by name, so they come without a reference.
    if (expected && !(same_json(api::member(*expected, "uri"), uri) &&
                      same_json(api::member(*expected, "cid"), found_cid)))
        return unexpected(failure("broken release reference"));
    return value;
}

api::Result<Version> version(std::string_view text) {
    std::uint16_t parts[3] = {};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        // After the last part `at` is one past the end, which tells a missing part from an empty
        // one: "1.2" fails here, while "1.2." reaches the digit check with an empty part.
        if (at > text.size()) return unexpected(failure("missing version component"));
        const std::size_t dot = text.find('.', at);
        const std::string_view part =
            text.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
        at = dot == std::string_view::npos ? text.size() + 1 : dot + 1;
        // Four digits give at most 9999, which fits 16 bits, so the conversion below can't
        // overflow.
        bool digits = !part.empty() && part.size() <= 4;
        for (const char c : part) digits = digits && c >= '0' && c <= '9';
        if (!digits) return unexpected(condition("version component of 1 to 4 digits"));
        std::from_chars(part.data(), part.data() + part.size(), parts[i]);
        // Writing the number back catches leading zeros: "01" reads as 1, is written "1" and is
        // refused. Each version thus has one spelling, as record keys and file names need.
        const std::string written = std::to_string(parts[i]);
        if (written != part)
            return unexpected(
                condition("canonical version component", shown_text(written), shown_text(part)));
    }
    if (at <= text.size()) return unexpected(condition("three version components"));
    return Version{parts[0], parts[1], parts[2]};
}

bool same_json(const Json& a, const Json& b) {
    const bool a_integer = a.is_number_integer(), b_integer = b.is_number_integer();
    // Integers are settled before the types are compared, since the library stores signed and
    // unsigned ones as different types. A plain == would also take 1 and 1.0 as equal; here they
    // differ.
    if (a_integer || b_integer) return a_integer && b_integer && a == b;
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        // With equal sizes, finding every key of `a` in `b` proves that the key sets are the same.
        if (a.size() != b.size()) return false;
        for (const auto& [key, value] : a.items()) {
            const auto other = b.find(key);
            if (other == b.end() || !same_json(value, *other)) return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same_json(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

api::Result<std::optional<Artifact>> latest(std::string_view running) {
    // The key is decoded and measured before the first request, so a malformed one ends the call
    // without network traffic.
    const platform::Decoded key = platform::base64_decode(trimmed(RELEASE_KEY));
    if (!key) return unexpected(failure(key.error));
    if (key.bytes.size() != 32) return unexpected(failure("the release key is not 32 bytes"));
    const platform::http::Agent agent(client_settings());
    const Target& here = target();
    const std::string project = project_uri();

    auto project_record = resolve(agent, "project", NAME);
    if (!project_record) return unexpected(std::move(project_record).error());
    // The mere presence of "renamedTo" ends the walk, even if its value is null.
    if (!is_text(api::member(*project_record, "name"), NAME) ||
        project_record->contains("renamedTo"))
        return unexpected(condition("project is velmora-desktop and not renamed"));

    auto channel = resolve(agent, "channel", std::string(NAME) + ":latest");
    if (!channel) return unexpected(std::move(channel).error());
    if (!(is_text(api::member(*channel, "name"), "latest") &&
          is_text(api::member(*channel, "project"), project)))
        return unexpected(condition("channel is latest of the project"));

    // The whole reference is kept, since its URI names the next record and its CID is what resolve
    // compares that record with.
    const Json version_ref = api::member(*channel, "version");
    const std::string version_prefix = record_uri("version", std::string(NAME) + ":");
    const Json& version_uri = api::member(version_ref, "uri");
    if (!starts_with(version_uri, version_prefix)) return unexpected(failure("foreign release"));
    const std::string v = version_uri.get<std::string>().substr(version_prefix.size());

    // Parsing also restricts `v` to digits and two dots before it enters a record key, a file name
    // and a URL.
    auto candidate = version(v);
    if (!candidate) return unexpected(std::move(candidate).error());
    auto current = version(running);
    if (!current) return unexpected(std::move(current).error());
    // Equal or older is a success without a value, and the remaining two records aren't fetched.
    // Parts compare as numbers, so 0.0.17 is newer than 0.0.9 although it sorts lower as text.
    if (!(*candidate > *current)) return std::optional<Artifact>();

    auto version_record = resolve(agent, "version", std::string(NAME) + ":" + v, version_ref);
    if (!version_record) return unexpected(std::move(version_record).error());
    if (!(is_text(api::member(*version_record, "project"), project) &&
          is_text(api::member(*version_record, "version"), v)))
        return unexpected(condition("version record of the project and version"));

    const Json manifest_ref = api::member(*version_record, "manifest");
    // An empty record key gives the prefix up to and including the last "/", so what follows it is
    // the manifest's key.
    const std::string manifest_prefix = record_uri("manifest", "");
    const Json& manifest_uri = api::member(manifest_ref, "uri");
    if (!starts_with(manifest_uri, manifest_prefix)) return unexpected(failure("foreign manifest"));
    const std::string manifest_key = manifest_uri.get<std::string>().substr(manifest_prefix.size());
    if (!tid(manifest_key)) return unexpected(condition("manifest key is a TID"));

    auto manifest = resolve(agent, "manifest", manifest_key, manifest_ref);
    if (!manifest) return unexpected(std::move(manifest).error());
    if (!is_text(api::member(*manifest, "project"), project))
        return unexpected(condition("manifest of the project",
                                    shown(api::member(*manifest, "project")), shown_text(project)));

    const Json& artifacts = api::member(*manifest, "artifacts");
    if (!artifacts.is_array()) return unexpected(failure("missing artifacts"));
    const Json* chosen = nullptr;
    // The loop runs on after a match so that a second entry for the same system is refused instead
    // of the first one winning. Only the system is matched here; the architecture is settled by
    // the comparison with `description`.
    for (const Json& element : artifacts) {
        if (!is_text(api::member(api::member(element, "target"), "os"), here.os)) continue;
        if (chosen) return unexpected(failure(std::string(here.ambiguous)));
        chosen = &element;
    }
    if (!chosen) return unexpected(failure(std::string(here.no_download)));

    const Json& size_value = api::member(*chosen, "size");
    // Negative and fractional sizes fail this test, so the conversion below keeps the value.
    if (!size_value.is_number_unsigned()) return unexpected(failure("missing size"));
    const std::uint64_t size = size_value.get<std::uint64_t>();
    // The upper bound also keeps the limit + 1 in get from wrapping when download passes this
    // size.
    if (size == 0 || size > LIMIT) return unexpected(condition("archive size of 1 byte to 64 MiB"));

    // The name is built from checked parts, for example "velmora-desktop-0.0.17-macos-arm64.zip",
    // and the record must agree with it.
    const std::string file = std::string(NAME) + "-" + v + std::string(here.archive_suffix);
    const std::string url = std::string(PRODUCTION) + "/desktop/files/" + file;

    const Json& metadata_list = api::member(*chosen, "metadata");
    const Json metadata =
        metadata_list.is_array() && !metadata_list.empty() ? metadata_list[0] : Json::object();
    const Json& sha_text = api::member(metadata, "sha256");
    if (!sha_text.is_string()) return unexpected(failure("missing digest"));
    const platform::Decoded digest = platform::hex_decode_lower(sha_text.get<std::string>());
    if (!digest) return unexpected(failure(digest.error));
    // The copy below writes into an array of 32 bytes, so the length has to be settled first.
    if (digest.bytes.size() != 32)
        return unexpected(condition("digest of 32 bytes", shown(digest.bytes.size()), shown(32)));
    std::array<std::uint8_t, 32> sha256{};
    std::copy(digest.bytes.begin(), digest.bytes.end(), sha256.begin());
    const std::string archive_cid = cid(0x55, sha256);

    const Json& signature_text = api::member(metadata, "signature");
    if (!signature_text.is_string()) return unexpected(failure("missing signature"));

    // The digest and signature texts are copied from the record; the other values are fixed or
    // computed above. An added, missing or altered field, or a second metadata entry, therefore
    // makes the comparison fail.
    const Json description = {
        {"$type", "software.release.defs#httpArtifact"},
        {"fileName", file},
        {"url", url},
        {"target",
         {{"os", std::string(here.os)},
          {"architectures", Json::array({std::string(here.architecture)})}}},
        {"cid", archive_cid},
        {"size", size},
        {"metadata", Json::array({{{"$type", "ai.velmora.desktop.signature"},
                                   {"sha256", sha_text},
                                   {"signature", signature_text}}})},
    };
    if (!same_json(description, *chosen)) return unexpected(failure("unexpected artifact"));

    // Version, URL, size and digest are all in the signed text, so the Artifact returned below
    // holds nothing the signature doesn't cover.
    const std::string text =
        signed_text(here, v, file, url, size, archive_cid, sha_text.get_ref<const std::string&>());
    const platform::Decoded signature =
        platform::base64_decode(signature_text.get_ref<const std::string&>());
    if (!signature) return unexpected(failure(signature.error));
    // Stays empty when the signature simply doesn't match; text in it means the check itself
    // couldn't be carried out, which gets its own message.
    std::string unchecked;
    if (!platform::ed25519_verify(signature.bytes, platform::bytes_of(text), key.bytes, unchecked))
        return unexpected(failure(
            unchecked.empty() ? "bad Desktop release signature"
                              : "couldn't check the Desktop release signature: " + unchecked));
    return std::optional<Artifact>(Artifact{v, url, sha256, size});
}

api::Result<std::string> Artifact::download() const {
    const platform::http::Agent agent(client_settings());
    platform::http::Request request;
    request.url = url;
    // The expected size serves as the limit, so a longer body is refused in get; a shorter one is
    // caught by the comparison below.
    auto body = get(agent, std::move(request), size);
    if (!body) return unexpected(std::move(body).error());
    if (body->size() != size || platform::sha256(platform::bytes_of(*body)) != sha256)
        return unexpected(failure("wrong Desktop archive"));
    return body;
}

}  // namespace releases
