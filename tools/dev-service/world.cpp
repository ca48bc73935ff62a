/*
 * Loads a JSON fixture into one tree and answers the calls that read it or change its settings.
 * load fills in missing lists, so that the methods can index them without asking. A typical call
 * takes the lock, lets advance_runs move the runs on if their state shows in the answer, finds the
 * agent and perhaps the thread, and builds its answer from the tree. The lookups hand out pointers
 * into that tree, which hold only while the lock is held. The private helpers here don't lock: the
 * mutex isn't recursive, so they count on their caller having done it.
 */
#include "world.h"

#include "kiln.h"
#include "voice.h"

#include <algorithm>
#include <cctype>

namespace devservice {
namespace {

// Walks arrays and objects down to their strings; the keys of objects stay as they are.
void substitute(Json& value, const std::string& base) {
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        // The search goes on behind the inserted text, so a base that itself contained "{base}"
        // couldn't loop for ever. The 6 is the length of "{base}".
        for (size_t at = text.find("{base}"); at != std::string::npos;
             at = text.find("{base}", at + base.size()))
            text.replace(at, 6, base);
        value = text;
    } else if (value.is_structured()) {
        for (auto& element : value) substitute(element, base);
    }
}

std::string lower(std::string text) {
    // The unsigned char matters: tolower is undefined for the negative values that bytes above 127
    // may have as plain char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The needle must already be in lower case, as only the thread's side is lowered here. A field
// that is missing or isn't a string never matches.
bool mentions(const Json& thread, const std::string& needle) {
    auto has = [&](const Json& v) {
        return v.is_string() && lower(v.get<std::string>()).find(needle) != std::string::npos;
    };
    if (has(thread.value("name", Json())) || has(thread.value("excerpt", Json()))) return true;
    for (const auto& item : thread["items"])
        for (const char* key : {"text", "reply", "goal", "title"})
            if (has(item.value(key, Json()))) return true;
    return false;
}

// The limit counts bytes and leaves out the ellipsis, so a cut line is a little longer than the
// limit. Text without a line break is taken whole.
std::string first_line(const std::string& text, size_t limit) {
    std::string line = text.substr(0, text.find('\n'));
    if (line.size() > limit) line = line.substr(0, limit) + "\u2026";
    return line;
}

Answer no_agent(const std::string& id) {
    return refuse(404, "AgentNotFound", "There is no agent \"" + id + "\".");
}

Answer no_thread(const std::string& rkey) {
    return refuse(404, "ThreadNotFound", "There is no thread \"" + rkey + "\".");
}

}  // namespace

std::unique_ptr<World> World::load(std::string_view fixture, const std::string& base_url,
                                   RunPacing pacing, std::string* error) {
    // With exceptions turned off, broken JSON comes back as a discarded value, which the next test
    // catches along with a wrong shape.
    Json data = Json::parse(fixture, nullptr, false);
    if (data.is_discarded() || !data.is_object() || !data.contains("account") ||
        !data.contains("agents") || !data["agents"].is_array()) {
        if (error) *error = "the fixture is not a world (needs \"account\" and \"agents\")";
        return nullptr;
    }
    substitute(data, base_url);
    // Later code reads these lists through const references, where indexing a missing key isn't
    // allowed, so each one must exist from here on.
    for (auto& agent : data["agents"]) {
        for (const char* list : {"ideas", "memory", "routines", "approvals", "threads"})
            if (!agent.contains(list)) agent[list] = Json::array();
        for (auto& thread : agent["threads"]) {
            if (!thread.contains("items")) thread["items"] = Json::array();
            if (!thread.contains("kilnJobs")) thread["kilnJobs"] = Json::array();
        }
    }
    // The constructor is private, which std::make_unique couldn't reach.
    std::unique_ptr<World> world(new World());
    world->data_ = std::move(data);
    world->base_url_ = base_url;
    world->pacing_ = pacing;
    return world;
}

// A copy, so the caller can use it after the lock is gone.
Json World::account() const {
    std::lock_guard lock(mutex_);
    return data_["account"];
}

// Null when no agent has the id. The pointer leads into data_, so a change made through it lasts.
Json* World::agent(const std::string& id) {
    for (auto& agent : data_["agents"])
        if (agent["id"] == id) return &agent;
    return nullptr;
}

Json* World::thread(Json& agent, const std::string& rkey) {
    for (auto& thread : agent["threads"])
        if (thread["rkey"] == rkey) return &thread;
    return nullptr;
}

// A run still going overrides the state written in the fixture, which counts only when no such run
// belongs to the thread. With several, the first by key decides.
std::string World::activity(const Json& agent, const Json& thread) const {
    for (const auto& [id, run] : runs_)
        if (run.status == "running" && run.agent == agent["id"] && run.thread == thread["rkey"])
            return run.awaiting ? "waiting" : "running";
    return thread.value("state", std::string("quiet"));
}

// Running beats waiting, and waiting beats quiet: one waiting and one running thread make the
// agent running. Any other state a fixture gives a thread counts as quiet here.
std::string World::agent_activity(const Json& agent) const {
    std::string state = "quiet";
    for (const auto& thread : agent["threads"]) {
        const std::string s = activity(agent, thread);
        if (s == "running") return s;
        if (s == "waiting") state = s;
    }
    return state;
}

Json World::thread_info(const Json& agent, const Json& thread) const {
    Json info = Json::object();
    if (thread.contains("excerpt")) info["excerpt"] = thread["excerpt"];
    info["rkey"] = thread["rkey"];
    info["name"] = thread.value("name", std::string());
    info["state"] = activity(agent, thread);
    if (thread.contains("when")) info["when"] = thread["when"];
    return info;
}

// Counter 7 gives "3kzdev000007". The zeros make the keys sort as text in the order they were
// made, up to 999999. The size test keeps the unsigned subtraction from wrapping once there are
// more digits.
std::string World::new_key() {
    std::string digits = std::to_string(++counter_);
    return "3kzdev" + std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits;
}

Answer World::session() {
    std::lock_guard lock(mutex_);
    Json ids = Json::array(), handles = Json::object(), labels = Json::object();
    for (const auto& agent : data_["agents"]) {
        const std::string id = agent["id"];
        ids.push_back(id);
        handles[id] = agent.value("handle", std::string());
        // Without a label the agent goes by its id, so each id has an entry in both maps.
        labels[id] = agent.value("label", id);
    }
    const Json& account = data_["account"];
    return ok(Json{{"did", account["did"]},
                   {"handle", account["handle"]},
                   {"agents", ids},
                   {"agentHandles", handles},
                   {"agentLabels", labels}});
}

Answer World::home(const std::string& id) {
    std::lock_guard lock(mutex_);
    advance_runs();
    Json* a = agent(id);
    if (!a) return no_agent(id);
    // The states cover all agents, not just the one asked for, whose ideas alone are sent.
    Json states = Json::array();
    for (const auto& each : data_["agents"])
        states.push_back(Json{{"name", each["id"]}, {"state", agent_activity(each)}});
    return ok(Json{{"greeting", data_.value("greeting", std::string())},
                   {"ideas", (*a)["ideas"]},
                   {"agents", states}});
}

Answer World::threads(const std::string& id, const std::optional<std::string>& query) {
    std::lock_guard lock(mutex_);
    advance_runs();
    Json* a = agent(id);
    if (!a) return no_agent(id);
    Json list = Json::array();
    // A missing query and an empty one both leave the needle empty, which lists every thread.
    const std::string needle = query ? lower(*query) : std::string();
    for (const auto& thread : (*a)["threads"])
        if (needle.empty() || mentions(thread, needle)) list.push_back(thread_info(*a, thread));
    return ok(Json{{"threads", list}});
}

Answer World::items(const std::string& id, const std::string& rkey) {
    std::lock_guard lock(mutex_);
    advance_runs();
    Json* a = agent(id);
    if (!a) return no_agent(id);
    Json* t = thread(*a, rkey);
    if (!t) return no_thread(rkey);
    Json history{{"items", (*t)["items"]}};
    // The oldest run still going is the thread's run; the keys sort by age.
    for (const auto& [run_id, run] : runs_) {
        if (run.status != "running" || run.agent != id || run.thread != rkey) continue;
        history["run"] = run_id;
        if (run.awaiting)
            history["waiting"] = Json{{"label", "Waiting for your approval"}, {"tag", "approval"}};
        break;
    }
    // A run's own approval goes first; the fixture's "waiting" fills in only when the run found
    // above set none.
    if (!history.contains("waiting") && t->contains("waiting"))
        history["waiting"] = (*t)["waiting"];
    history["kilnJobs"] = kiln_jobs_answer((*t)["kilnJobs"]);
    return ok(history);
}

Answer World::describe(const std::string& id) {
    std::lock_guard lock(mutex_);
    Json* a = agent(id);
    if (!a) return no_agent(id);
    return ok(Json{{"agent", id},
                   {"label", (*a).value("label", id)},
                   {"handle", (*a).value("handle", std::string())},
                   {"approval", (*a).value("approval", std::string("ask"))},
                   {"blocks", (*a)["memory"]}});
}

Answer World::set_approval(const std::string& id, const std::string& mode) {
    std::lock_guard lock(mutex_);
    Json* a = agent(id);
    if (!a) return no_agent(id);
    // Checked after the agent, so an unknown agent gets 404 even with a bad mode. Nothing is
    // stored when the mode is refused.
    if (mode != "ask" && mode != "auto" && mode != "allow")
        return refuse(400, "InvalidRequest", "approval must be ask, auto or allow");
    (*a)["approval"] = mode;
    return ok();
}

Answer World::set_model(const std::string& id, const Json& body) {
    std::lock_guard lock(mutex_);
    Json* a = agent(id);
    if (!a) return no_agent(id);
    Json& current = (*a)["picker"]["current"];
    // A body with only "reasoning" skips the search and keeps the current model. If one of the two
    // keys is missing it compares as empty text, so a model matches only if it lacks that key too
    // or has it empty.
    if (body.contains("provider") || body.contains("model")) {
        const Json* found = nullptr;
        for (const auto& group : (*a)["picker"]["groups"])
            for (const auto& model : group["models"])
                if (model.value("provider", "") == body.value("provider", "") &&
                    model.value("id", "") == body.value("model", ""))
                    found = &model;
        if (!found) return refuse(400, "ModelNotFound", "That model isn't offered to this agent.");
        // The copy replaces the whole current entry, including its reasoning, so the body's
        // reasoning has to be set afterwards.
        current = *found;
    }
    if (body.contains("reasoning")) current["reasoning"] = body["reasoning"];
    return ok();
}

Answer World::picker(const std::string& id) {
    std::lock_guard lock(mutex_);
    Json* a = agent(id);
    if (!a) return no_agent(id);
    return ok((*a)["picker"]);
}

Answer World::approvals(const std::string& id) {
    std::lock_guard lock(mutex_);
    advance_runs();
    Json* a = agent(id);
    if (!a) return no_agent(id);
    return ok(Json{{"approvals", (*a)["approvals"]}});
}

Answer World::routines(const std::string& id) {
    std::lock_guard lock(mutex_);
    Json* a = agent(id);
    if (!a) return no_agent(id);
    return ok(Json{{"machines", (*a)["routines"]}});
}

Answer World::set_routine(const std::string& id, const std::string& rkey, bool enabled) {
    std::lock_guard lock(mutex_);
    Json* a = agent(id);
    if (!a) return no_agent(id);
    // The switch is written into the tree itself, so the next call of routines shows it.
    for (auto& routine : (*a)["routines"]) {
        if (routine["rkey"] != rkey) continue;
        routine["value"]["enabled"] = enabled;
        return ok();
    }
    return refuse(404, "RoutineNotFound", "There is no routine \"" + rkey + "\".");
}

// Agent, thread and job are looked up in turn, and the 404 names the first one that is missing.
Answer World::open_kiln(const std::string& id, const std::string& rkey, const std::string& job) {
    std::lock_guard lock(mutex_);
    Json* a = agent(id);
    if (!a) return no_agent(id);
    Json* t = thread(*a, rkey);
    if (!t) return no_thread(rkey);
    for (const auto& each : (*t)["kilnJobs"])
        if (each["job"] == job) return kiln_directions(each);
    return refuse(404, "JobNotFound", "That job isn't part of this thread.");
}

// The lock covers only the lookup and the copy of the transcript. Decoding and checking the audio
// needs nothing from the world, so other calls don't wait for it.
Answer World::transcribe(const std::string& id, const std::string& audio, const Json& seconds) {
    std::string transcript;
    {
        std::lock_guard lock(mutex_);
        if (!agent(id)) return no_agent(id);
        transcript = data_.value("transcript", std::string());
    }
    return hear(audio, seconds, transcript);
}

Answer World::messenger() {
    std::lock_guard lock(mutex_);
    advance_runs();
    Json rows = Json::array();
    for (const auto& a : data_["agents"]) {
        Json row{{"name", a["id"]},
                 {"label", a.value("label", std::string())},
                 {"handle", a.value("handle", std::string())},
                 {"state", agent_activity(a)},
                 {"line", "No threads yet"}};
        if (a.contains("did")) row["avatar"] = "/avatar/" + a["did"].get<std::string>();
        const Json& threads = a["threads"];
        if (!threads.empty()) {
            // The first thread in the list is taken as the latest; nothing is sorted here.
            const Json& latest = threads[0];
            const Json& items = latest["items"];
            std::string line = latest.value("name", std::string());
            if (!items.empty()) {
                const Json& last = items.back();
                // The first of the three that isn't empty wins: an item with an empty text and the
                // reply "Done" shows "Done". If none has words, the thread's name stays.
                for (const char* key : {"text", "reply", "goal"})
                    if (last.contains(key) && !last[key].get<std::string>().empty()) {
                        line = last[key].get<std::string>();
                        break;
                    }
            }
            row["line"] = first_line(line, 80);
            row["when"] = latest.value("when", std::string());
            row["thread"] = latest["rkey"];
            row["incoming"] = std::to_string(items.size());
        }
        Json recent = Json::array();
        // At most three threads, in the order of the fixture's list; an agent without threads gets
        // an empty array.
        for (size_t i = 0; i < threads.size() && i < 3; ++i)
            recent.push_back(Json{{"rkey", threads[i]["rkey"]},
                                  {"name", threads[i].value("name", std::string())},
                                  {"when", threads[i].value("when", std::string())}});
        row["threads"] = recent;
        rows.push_back(row);
    }
    return ok(Json{{"on", true}, {"rows", rows}});
}

Answer World::tile(const std::string& id, const std::string& uri) {
    std::lock_guard lock(mutex_);
    if (!agent(id)) return no_agent(id);
    // value returns a temporary, here a copy or the empty default, and binding it to a const
    // reference keeps it alive to the end of the method.
    const Json& tiles = data_.value("tiles", Json::object());
    if (!tiles.contains(uri)) return refuse(404, "TileNotFound", "There is no tile at " + uri);
    return ok(tiles[uri]);
}

// Nothing to offer is no error: the answer is then a plain ok, whether the caller offers no update
// or the fixture has none.
Answer World::update(bool offered) const {
    std::lock_guard lock(mutex_);
    if (!offered || !data_.contains("update")) return ok();
    return ok(Json{{"update", data_["update"]}});
}

}  // namespace devservice
