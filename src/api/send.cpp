// Sending a message with its retries, answering an approval, and the words of a failed send.
#include "api/client.h"
#include "api/white_space.h"
#include "platform/text/case.h"

#include <algorithm>

namespace api {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Counted from the start of the send. It limits when another try may begin and does not cut off a
// request under way.
constexpr auto kWindow = seconds(45);
constexpr auto kOfflineWait = seconds(2);
constexpr auto kDefaultWait = seconds(2);
constexpr std::uint64_t kLongestWait = 15;
// In seconds, like kLongestWait, but a rate limit above it ends the send instead of being
// shortened.
constexpr std::uint64_t kLongestRateLimit = 10;

// A retry-after of the service, limited to 1-15 s; none waits the default.
milliseconds limited(const std::optional<std::uint64_t>& after) {
    // In numbers: none waits 2 s, 0 becomes 1 s, 7 stays 7 s and 60 becomes 15 s.
    if (!after) return kDefaultWait;
    return seconds(std::clamp<std::uint64_t>(*after, 1, kLongestWait));
}

// How long to wait before trying the same message again, or none to give up at once.
std::optional<milliseconds> wait_after(const Failure& failure) {
    if (failure.is<Unauthorized>()) return std::nullopt;
    if (failure.is<Offline>()) return kOfflineWait;
    const Refused* refused = failure.find<Refused>();
    if (!refused) return std::nullopt;
    // Both the error and the words "is being sent" must match: a conflict over the id for another
    // reason falls through to the end and is not tried again.
    if (refused->status == 409 && refused->error == "ClientMessageConflict" &&
        refused->message.find("is being sent") != std::string::npos) {
        return limited(refused->retry_after);
    }
    if (refused->status == 429 && refused->error == "PdsRateLimited") {
        // A rate limit of 10 waits 10 s and 0 waits 1 s, while 11 or no figure gives up. `limited`
        // would not do here, as it would shorten a long limit and try too early.
        if (!refused->retry_after || *refused->retry_after > kLongestRateLimit) return std::nullopt;
        return seconds(std::max<std::uint64_t>(*refused->retry_after, 1));
    }
    // Covers 502, 503 and 504; a plain 500 is not repeated.
    if (refused->status >= 502 && refused->status <= 504) return limited(refused->retry_after);
    return std::nullopt;
}

// The length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
    // 0xc0, 0xc1 and bytes from 0xf5 up start no valid UTF-8 sequence, so they count as 1, like
    // continuation bytes. The bytes that follow are not looked at.
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    if (lead >= 0xe0 && lead < 0xf0) return 3;
    if (lead >= 0xc2 && lead < 0xe0) return 2;
    return 1;
}

}  // namespace

Result<Started> Client::send(const std::string& agent, const std::optional<std::string>& thread,
                             const std::string& prompt, const std::vector<Image>& images,
                             const std::string& client_message_id, const Pacing& pacing) const {
    // Built once, before the loop, so that each try carries the same clientMessageId and stays
    // recognisable as the same message.
    Json body = {{"agent", agent},
                 {"prompt", prompt},
                 {"clientMessageId", client_message_id},
                 {"via", "desktop"}};
    if (thread) body["thread"] = *thread;
    if (!images.empty()) {
        Json list = Json::array();
        for (const auto& image : images) {
            list.push_back({{"data", image.data}, {"mimeType", image.mime_type}});
        }
        body["images"] = std::move(list);
    }
    const auto deadline = pacing.now() + kWindow;
    while (true) {
        auto answer = post("ai.velmora.agent.run", body);
        if (answer) {
            auto started = read<Started>(*answer);
            // An answer that came but cannot be read ends the send: the post itself succeeded, so
            // it is not repeated.
            if (!started) return unexpected(Failure(std::move(started).error().text));
            return std::move(*started);
        }
        const auto wait = wait_after(answer.error());
        // The wait must end before the deadline. With a 2 s wait, a failure at 42 s is tried
        // again, but one at 43 s returns at once with that last failure.
        if (!wait || pacing.now() + *wait >= deadline) return unexpected(std::move(answer).error());
        pacing.sleep(*wait);
    }
}

Result<void> Client::answer(const std::string& agent, const std::string& request, bool approved,
                            bool always) const {
    Json body = {
        {"agent", agent}, {"request", request}, {"approved", approved}, {"via", "desktop"}};
    if (always) body["always"] = true;
    auto answered = post("ai.velmora.approval.answer", body);
    if (answered) return {};
    Failure failure = std::move(answered).error();
    // A refusal below 500 is a definite reply, so the list of approvals need not be asked.
    // NotWaiting counts as success because the request is already settled.
    if (const Refused* refused = failure.find<Refused>(); refused && refused->status < 500) {
        if (refused->status == 409 && refused->error == "NotWaiting") return {};
        return unexpected(std::move(failure));
    }
    // The answer may or may not have arrived: it did when the request no longer waits.
    auto listed = approvals(agent);
    // When the list fails too, its failure is returned in place of the first one.
    if (!listed) return unexpected(std::move(listed).error());
    const bool waiting = std::any_of(listed->begin(), listed->end(), [&](const Approval& approval) {
        return approval.uri == request;
    });
    if (waiting) return unexpected(std::move(failure));
    return {};
}

std::string send_failure(const Failure& failure) {
    if (failure.is<Unauthorized>()) return "Sign in to Velmora again.";
    if (failure.is<Offline>()) return "Couldn't reach Velmora.";
    // A refusal up to 499 is shown in its own words. A higher status, or an empty message, gets
    // the general line below.
    if (const Refused* refused = failure.find<Refused>();
        refused && refused->status <= 499 && !refused->message.empty()) {
        return sentence(refused->message);
    }
    return "Velmora couldn't take your message.";
}

std::string sentence(std::string_view text) {
    const std::string_view trimmed = trim_white(text);
    std::string out;
    if (!trimmed.empty()) {
        const auto lead = static_cast<unsigned char>(trimmed[0]);
        // The min keeps a sequence cut off by the end of the text within bounds. For "élan" the
        // first 2 bytes are put in upper case together.
        const std::size_t first = std::min(sequence_length(lead), trimmed.size());
        // A stray byte is left as it is rather than replaced.
        out = lead < 0x80 || first > 1 ? platform::to_upper(trimmed.substr(0, first))
                                       : std::string(trimmed.substr(0, 1));
        out.append(trimmed.substr(first));
    }
    // "no such thread" becomes "No such thread." and "Really?" keeps its mark; text of white space
    // alone gives just ".".
    if (out.empty() || (out.back() != '.' && out.back() != '!' && out.back() != '?')) {
        out.push_back('.');
    }
    return out;
}

}  // namespace api
