// The typed operations of the service: one request each, its answer read as a record.
#include "api/client.h"
#include "api/white_space.h"
#include "platform/clock/time_zone.h"
#include "platform/crypto/base64.h"

namespace api {

namespace {

// Read anew on every call, so a change of the system's zone shows at once.
std::string zone() { return platform::time_zone_name().value_or("UTC"); }

// Turns a decoding error into a Failure with a single Message layer, so a caller asking with is()
// or find() sees none of the other kinds.
template <class T>
Result<T> decoded(Decoded<T> record) {
    if (!record) return unexpected(Failure(std::move(record).error().text));
    return std::move(*record);
}

// Holds the answer by value, so the reference that member returns stays valid while the list is
// read. A request failure is handed on with its layers intact; a missing key reaches read_list as
// null.
template <class T>
Result<std::vector<T>> list_member(Result<Json> answer, const char* key) {
    if (!answer) return unexpected(std::move(answer).error());
    return decoded(read_list<T>(member(*answer, key)));
}

template <class T>
Result<T> whole(Result<Json> answer) {
    if (!answer) return unexpected(std::move(answer).error());
    return decoded(read<T>(*answer));
}

// For calls whose answer carries no result: the body is dropped and only a failure is handed on.
Result<void> nothing(Result<Json> answer) {
    if (!answer) return unexpected(std::move(answer).error());
    return {};
}

bool is_kiln_session(const std::string& name) {
    static constexpr std::string_view kPrefix = "velmora-";
    // The prefix has 8 characters, so 12 to 72 leave 4 to 64 after it: "velmora-ab12" just passes,
    // "velmora-abc" with 11 does not.
    if (name.size() < 12 || name.size() > 72 || !name.starts_with(kPrefix)) return false;
    for (std::size_t i = kPrefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        // Explicit ranges keep the test independent of the locale; spaces, slashes, quotes and
        // non-ASCII bytes all fail it.
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

Result<Session> Client::session() const {
    auto session = whole<Session>(get("ai.velmora.session.get"));
    if (!session) return session;
    // The answer must name an account, and it must be the signed-in one. A login without a did has
    // nothing to compare, so any non-empty did passes.
    if (session->did.empty() || (!login_.did.empty() && session->did != login_.did)) {
        return unexpected(Failure("The account didn’t match. Sign in again."));
    }
    return session;
}

Result<Home> Client::home(const std::string& agent) const {
    return whole<Home>(get("ai.velmora.home.get", {{"agent", agent}, {"zone", zone()}}));
}

Result<std::vector<ThreadInfo>> Client::threads(const std::string& agent) const {
    return list_member<ThreadInfo>(
        get("ai.velmora.thread.list", {{"agent", agent}, {"zone", zone()}}), "threads");
}

Result<RunStatus> Client::run(const std::string& run, std::uint64_t since) const {
    return whole<RunStatus>(
        get("ai.velmora.agent.getRun", {{"run", run}, {"since", std::to_string(since)}}));
}

Result<void> Client::stop(const std::string& run) const {
    return nothing(post("ai.velmora.agent.stopRun", {{"run", run}}));
}

Result<state::Permissions> Client::permissions(const std::string& agent) const {
    auto answer = get("ai.velmora.agent.describe", {{"agent", agent}});
    if (!answer) return unexpected(std::move(answer).error());
    // The mode comes from the same describe call that memory() uses; a missing approval reaches
    // permissions_from as null.
    return state::permissions_from(member(*answer, "approval"));
}

Result<void> Client::set_permissions(const std::string& agent, state::Permissions mode) const {
    return nothing(post("ai.velmora.agent.setApproval",
                        {{"agent", agent}, {"approval", std::string(state::word(mode))}}));
}

Result<std::vector<MemoryBlock>> Client::memory(const std::string& agent) const {
    return list_member<MemoryBlock>(get("ai.velmora.agent.describe", {{"agent", agent}}), "blocks");
}

Result<void> Client::set_model(const std::string& agent, const std::optional<ModelChoice>& model,
                               const std::optional<std::string>& reasoning) const {
    // Only agent is sent in every case. A model sets provider and model together, and an absent
    // model or reasoning leaves its keys out of the body rather than sending null.
    Json body = {{"agent", agent}};
    if (model) {
        body["provider"] = model->provider;
        body["model"] = model->model;
    }
    if (reasoning) body["reasoning"] = *reasoning;
    return nothing(post("ai.velmora.agent.setModel", body));
}

Result<std::vector<Approval>> Client::approvals(const std::string& agent) const {
    auto approvals =
        list_member<Approval>(get("ai.velmora.approval.list", {{"agent", agent}}), "approvals");
    if (approvals) {
        // Each approval is stamped with the agent asked about, replacing whatever reading left in
        // the field, so it can still be matched to its agent outside this list.
        for (auto& approval : *approvals) approval.agent = agent;
    }
    return approvals;
}

Result<std::vector<Routine>> Client::routines(const std::string& agent) const {
    auto answer = get("ai.velmora.routines.list", {{"agent", agent}});
    if (!answer) return unexpected(std::move(answer).error());
    std::vector<Routine> routines;
    const Json& machines = member(*answer, "machines");
    // A missing or non-array machines member gives an empty list, not a failure.
    if (!machines.is_array()) return routines;
    // One broken routine must not hide the others.
    for (const auto& element : machines) {
        auto routine = read<Routine>(element);
        // Elements that fail to decode are dropped, and so are those without a trigger; a trigger
        // of false or 0 is kept, since only the optional's presence is tested.
        if (routine && routine->value.trigger) routines.push_back(std::move(*routine));
    }
    return routines;
}

Result<void> Client::set_routine_enabled(const std::string& agent, const std::string& rkey,
                                         bool enabled) const {
    return nothing(post("ai.velmora.routines.update",
                        {{"agent", agent}, {"rkey", rkey}, {"enabled", enabled}}));
}

Result<std::string> Client::open_kiln(const std::string& agent, const std::string& thread,
                                      const KilnJob& job) const {
    auto answer = post("ai.velmora.thread.openKiln",
                       {{"agent", agent}, {"thread", thread}, {"job", job.job}});
    if (!answer) return unexpected(std::move(answer).error());
    // The session name goes to Kiln's command line: only a name of the expected shape, for the
    // computer the job runs on, is ever passed on.
    const Json& computer = member(*answer, "computer");
    const std::string session = text_member(*answer, "session");
    // is_string comes first because get<std::string>() throws on any other type. A missing session
    // comes back from text_member as empty text, which is too short for is_kiln_session.
    if (!computer.is_string() || computer.get<std::string>() != job.computer ||
        !is_kiln_session(session)) {
        return unexpected(Failure("Missing or mismatched Kiln directions"));
    }
    return session;
}

Result<std::string> Client::transcribe(const std::string& agent,
                                       std::span<const std::uint8_t> recording,
                                       std::uint32_t seconds) const {
    auto answer =
        post("ai.velmora.voice.transcribe", {{"agent", agent},
                                             {"audio", platform::base64_encode(recording)},
                                             {"mimeType", "audio/wav"},
                                             {"seconds", seconds}});
    if (!answer) return unexpected(std::move(answer).error());
    const std::string text(trim_white(text_member(*answer, "text")));
    // A missing text, a non-string one and one of only white space all end here, so a caller that
    // gets a value has at least one character.
    if (text.empty()) return unexpected(Failure("No speech came through. Try again."));
    return text;
}

Result<Json> Client::bluesky_feed(const std::string& view,
                                  const std::optional<std::string>& cursor) const {
    Query query = {{"view", view}};
    // Without a cursor the key is left out of the query altogether, not sent empty.
    if (cursor) query.emplace_back("cursor", *cursor);
    // The answer is handed back as plain JSON, not decoded into a record.
    return get("ai.velmora.bluesky.getFeed", query);
}

}  // namespace api
