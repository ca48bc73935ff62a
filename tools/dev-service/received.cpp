/*
 * Keeps a ledger of sent messages in which repeats of one message share an entry. The map turns
 * account, agent and message id into an index into the vector, which keeps arrival order for the
 * report. One mutex guards both, and they must change together.
 */
#include "received.h"

#include <sodium.h>

namespace devservice {

std::string base64_digest(const std::string& base64, size_t* size) {
    if (sodium_init() < 0) return {};
    // Four characters stand for three bytes, and the extra three cover a remainder: "TWFu" gets
    // room for 6 and fills 3.
    std::vector<unsigned char> bytes(base64.size() / 4 * 3 + 3);
    size_t length = 0;
    // No characters are set to be ignored, and without an end pointer the whole text has to
    // decode, so a line break or trailing text fails. The caller's size is left untouched then.
    if (sodium_base642bin(bytes.data(), bytes.size(), base64.data(), base64.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return {};
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), length);
    char hex[2 * sizeof digest + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    if (size) *size = length;
    return hex;
}

void Received::note(int account, const Json& body, const Answer& answer) {
    // A request without a string id and agent can't be keyed, so it leaves no entry.
    if (!body.is_object() || !body.value("clientMessageId", Json()).is_string() ||
        !body.value("agent", Json()).is_string())
        return;
    const std::string id = body["clientMessageId"], agent = body["agent"];
    std::lock_guard lock(mutex_);
    const std::string key = std::to_string(account) + "/" + agent + "/" + id;
    // The index offered is the one the next message will get. For a known key nothing is inserted
    // and found points at the first attempt's entry.
    auto [found, added] = by_key_.try_emplace(key, messages_.size());
    // Text and pictures come from the first attempt only; a repeat with other content changes just
    // the counters and perhaps the thread.
    if (added) {
        Message message;
        message.account = account;
        message.id = id;
        message.agent = agent;
        message.text = body.value("prompt", Json()).is_string() ? body["prompt"] : "";
        for (const Json& image : body.value("images", Json::array())) {
            const Json data = image.is_object() ? image.value("data", Json()) : Json();
            size_t size = 0;
            // Data that isn't a string or doesn't decode is still listed, with an empty digest and
            // 0 bytes, so the number of pictures stays right.
            const std::string digest =
                data.is_string() ? base64_digest(data.get<std::string>(), &size) : "";
            message.pictures.push_back(Json{{"sha256", digest},
                                            {"bytes", size},
                                            {"mimeType", image.value("mimeType", Json())}});
        }
        messages_.push_back(std::move(message));
    }
    Message& message = messages_[found->second];
    ++message.attempts;
    // Attempts count whatever the answer was, including refusals. If a message is refused once,
    // then taken as new, then repeated, it ends with 3 attempts and 1 taken.
    if (answer.status == 200 && answer.body.value("accepted", Json()) == "new") {
        ++message.taken;
        message.thread = answer.body.value("thread", std::string());
    }
}

Json Received::report() const {
    std::lock_guard lock(mutex_);
    Json messages = Json::array();
    for (const Message& m : messages_) {
        // Accounts are counted from 0 inside and from 1 in the report.
        messages.push_back(Json{{"account", m.account + 1},
                                {"clientMessageId", m.id},
                                {"agent", m.agent},
                                {"thread", m.thread},
                                {"text", m.text},
                                {"pictures", m.pictures},
                                {"attempts", m.attempts},
                                {"taken", m.taken}});
    }
    return Json{{"messages", std::move(messages)}};
}

void Received::clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
    // The indexes refer to the vector just emptied, so they have to go with it.
    by_key_.clear();
}

}  // namespace devservice
