/*
 * Plays out scripted agent runs. A sent message is filed in its thread and starts a Run, whose
 * script of delayed acts adds events, steps and partial text until finish files the reply in the
 * same thread. No command is executed; the outputs are fixed texts. Nothing moves in the
 * background: a script advances when a request comes in, either by the clock through advance or,
 * with pacing_.per_poll above zero, by that many entries per status poll through step. A request
 * for approval pauses the script until answer hands the decision to decide. The request methods
 * take mutex_, and the helpers they call rely on it being held.
 */
#include "world.h"

#include <thread>

namespace devservice {
namespace {

using std::chrono::milliseconds;

// The limit counts bytes, and the ellipsis comes on top of it: with a limit of 40, a 50-byte line
// becomes its first 40 bytes plus the ellipsis. Text without a newline is taken whole, because
// find then gives npos.
std::string first_line(const std::string& text, size_t limit) {
    std::string line = text.substr(0, text.find('\n'));
    if (line.size() > limit) line = line.substr(0, limit) + "\u2026";
    return line;
}

// The reply a run writes, in the Markdown the thread view draws.
std::string reply_for(const std::string& prompt) {
    return "You asked: \u201c" + first_line(prompt, 120) +
           "\u201d.\n\nI looked at the project first:\n\n```sh\nls\n```\n\n"
           "| File | Kind |\n|---|---|\n| README.md | text |\n| src | folder |\n\n"
           "That's everything for now.";
}

// Pieces of at least a few words, so the partial reply visibly grows.
std::vector<std::string> chunks(const std::string& text) {
    std::vector<std::string> out;
    std::string piece;
    for (char c : text) {
        piece += c;
        if ((c == ' ' || c == '\n') && piece.size() >= 24) {
            out.push_back(piece);
            piece.clear();
        }
    }
    // The rest may be shorter than 24 bytes. Joined together the pieces give back exactly the
    // text, so the partial reply grows into the same reply that finish files.
    if (!piece.empty()) out.push_back(piece);
    return out;
}

Json tool_arguments(const std::string& intention, const std::string& command) {
    return Json{{"call_intention", intention}, {"command", command}};
}

// Builds a step as the thread shows it. Its status is rewritten in place later: "running" or
// "awaiting" becomes "done" or "failed".
Json step_of(const std::string& what, const std::string& call, const std::string& status) {
    return Json{{"what", what}, {"call", call}, {"where", "bash on devbox"}, {"status", status}};
}

const char* const kPushCommand = "git push origin HEAD";

}  // namespace

// Starts a run at most once per agent and clientMessageId. The hold keeps a message in the "being
// sent" state for a while: a repeat during it gets 409, and a repeat after it gets the first
// answer again, marked "duplicate", with the same run id.
Answer World::send(const Json& body, milliseconds hold) {
    for (const char* key : {"agent", "prompt", "clientMessageId"})
        if (!body.contains(key) || !body[key].is_string())
            return refuse(400, "InvalidRequest", std::string("\"") + key + "\" must be a string");
    if (body.contains("thread") && !body["thread"].is_string())
        return refuse(400, "InvalidRequest", "\"thread\" must be a string");
    if (body.contains("images") && !body["images"].is_array())
        return refuse(400, "InvalidRequest", "\"images\" must be a list");
    const std::string id = body["clientMessageId"];
    if (id.empty()) return refuse(400, "InvalidRequest", "\"clientMessageId\" is empty");
    // The agent is part of the key, so the same clientMessageId sent to two agents counts as two
    // messages.
    const std::string key = body["agent"].get<std::string>() + "/" + id;

    std::unique_lock lock(mutex_);
    // This check comes before the sending_ check and the agent lookup, so a repeat of an accepted
    // message neither waits again nor adds a second entry to the thread.
    if (auto sent = sent_.find(key); sent != sent_.end()) {
        Json again = sent->second;
        again["accepted"] = "duplicate";
        return ok(again);
    }
    if (sending_.count(key)) {
        Answer busy = refuse(409, "ClientMessageConflict", "That message is being sent.");
        busy.headers.emplace_back("retry-after", "1");
        return busy;
    }
    // The lock is released while sleeping so that other requests, repeats of this one included,
    // are answered meanwhile. The key goes into sending_ before the unlock; otherwise a repeat
    // could slip through and start a second run.
    if (hold.count() > 0) {
        sending_.insert(key);
        lock.unlock();
        std::this_thread::sleep_for(hold);
        lock.lock();
        sending_.erase(key);
    }
    // Looked up only now, with the lock held again, since the world's data may change during the
    // hold.
    Json* a = agent(body["agent"]);
    if (!a)
        return refuse(404, "AgentNotFound",
                      "There is no agent \"" + body["agent"].get<std::string>() + "\".");
    Answer started = start_run(*a, body);
    // Only accepted messages are remembered. After a 404 the client can send the same
    // clientMessageId again and have it treated as new.
    if (started.status == 200) sent_[key] = started.body;
    return started;
}

// Files the message, moves its thread to the front of the list and registers a run for it. An
// unknown thread is refused before the thread list is changed.
Answer World::start_run(Json& agent, const Json& body) {
    // Runs that are due move first, so a reply that is already due lands in its thread ahead of
    // the new message.
    advance_runs();
    Json& threads = agent["threads"];
    const std::string prompt = body["prompt"];
    // An index equal to the size means "not found"; the loop below replaces it when the rkey
    // matches.
    size_t index = threads.size();
    if (body.contains("thread")) {
        for (size_t i = 0; i < threads.size(); ++i)
            if (threads[i]["rkey"] == body["thread"]) index = i;
        if (index == threads.size())
            return refuse(404, "ThreadNotFound",
                          "There is no thread \"" + body["thread"].get<std::string>() + "\".");
    } else {
        threads.push_back(Json{{"rkey", new_key()},
                               {"name", first_line(prompt, 40)},
                               {"when", "Today"},
                               {"excerpt", first_line(prompt, 80)},
                               {"items", Json::array()},
                               {"kilnJobs", Json::array()}});
        index = threads.size() - 1;
    }
    // The thread just written to leads the list.
    Json thread = threads[index];
    // The thread was copied out above because erase destroys the original; the changed copy is
    // inserted at the front below.
    threads.erase(threads.begin() + static_cast<std::ptrdiff_t>(index));
    thread["when"] = "Today";
    Json you{{"kind", "you"}, {"text", prompt}, {"clientMessageId", body["clientMessageId"]}};
    // The desktop's own messages carry no sender: a "from" marks one written elsewhere.
    if (body.contains("via") && body["via"] != "desktop") you["from"] = body["via"];
    // Only the number of images is kept in the thread, not their content.
    if (body.contains("images")) you["images"] = body["images"].size();
    thread["items"].push_back(you);
    threads.insert(threads.begin(), thread);

    Run run;
    run.id = "run-" + new_key();
    run.agent = agent["id"];
    run.thread = thread["rkey"];
    run.prompt = prompt;
    run.reply = reply_for(prompt);
    // Delays count from here: the first script entry is due 100 ms after this moment at a time
    // scale of 1.
    run.last = Clock::now();
    // An agent without an "approval" setting asks. An earlier "always" answer, kept in always_ as
    // the agent's id plus "/git", turns the question off. The choice is fixed for the whole run
    // when its script is built.
    const bool ask =
        agent.value("approval", std::string("ask")) == "ask" && !always_.count(run.agent + "/git");
    script(run, ask);
    // The id is copied because run is moved into the map before the answer is built.
    const std::string run_id = run.id;
    runs_.emplace(run_id, std::move(run));
    return ok(Json{{"accepted", "new"}, {"run", run_id}, {"thread", thread["rkey"]}, {"since", 0}});
}

// Fills the run's script; each delay counts from the entry before it. Without a question a run
// lasts 2000 ms plus 200 ms per reply piece at a time scale of 1. The acts receive the Run as a
// parameter instead of capturing it, because start_run moves the run into runs_ afterwards and a
// captured reference would dangle.
void World::script(Run& run, bool ask) {
    // decide builds the "-2" id again by itself, so the two suffixes must stay the same.
    const std::string first = run.id + "-1", second = run.id + "-2";
    auto& s = run.script;
    s.push_back({milliseconds(100), [](World&, Run& r) {
                     r.events.push_back(Json{{"type", "started"}, {"id", r.id}});
                 }});
    s.push_back({milliseconds(300), [first](World&, Run& r) {
                     r.events.push_back(
                         Json{{"type", "tool_call"},
                              {"id", first},
                              {"tool", "bash"},
                              {"arguments", tool_arguments("List the project files", "ls").dump()},
                              {"computer", "devbox"}});
                     r.steps.push_back(step_of("List the project files", "ls", "running"));
                 }});
    s.push_back({milliseconds(500), [first](World&, Run& r) {
                     r.events.push_back(Json{{"type", "tool_result"},
                                             {"id", first},
                                             {"tool", "bash"},
                                             {"output", "README.md\nsrc"},
                                             {"isError", false}});
                     r.steps.back()["status"] = "done";
                     r.steps.back()["output"] = "README.md\nsrc";
                 }});
    const std::vector<std::string> pieces = chunks(run.reply);
    // The first half of the reply is written before the push and the rest after it: of 5 pieces, 2
    // come before and 3 after. A stop in between therefore leaves a truly partial reply.
    const size_t half = pieces.size() / 2;
    auto write = [](std::string piece) { return [piece](World&, Run& r) { r.partial += piece; }; };
    for (size_t i = 0; i < half; ++i) s.push_back({milliseconds(200), write(pieces[i])});

    const Json arguments = tool_arguments("Push the branch", kPushCommand);
    if (ask) {
        s.push_back({milliseconds(300), [second, arguments](World& w, Run& r) {
                         Json step = step_of("Push the branch", kPushCommand, "awaiting");
                         r.events.push_back(Json{{"type", "approval"},
                                                 {"id", second},
                                                 {"tool", "bash"},
                                                 {"arguments", arguments.dump()},
                                                 {"computer", "devbox"},
                                                 {"step", step}});
                         r.steps.push_back(step);
                         // Stops advance and step after this entry. The awaiting step stays the
                         // last one in steps until the decision, which decide counts on when it
                         // changes steps.back().
                         r.awaiting = true;
                         // This URI ties the run to its entry in the agent's approvals: answer
                         // finds the run by it, and finish uses it to remove the entry when the
                         // run is stopped first.
                         r.approval = "at://" + w.data_["account"]["did"].get<std::string>() +
                                      "/ai.velmora.approval/" + second;
                         Json* a = w.agent(r.agent);
                         (*a)["approvals"].push_back(
                             Json{{"uri", r.approval},
                                  {"thread", r.thread},
                                  {"question", "Allow " + (*a).value("label", r.agent) +
                                                   " to run " + kPushCommand + "?"},
                                  {"sub", "bash on devbox"},
                                  {"details", kPushCommand},
                                  {"alwaysLabel", "Always allow git"}});
                     }});
    } else {
        s.push_back({milliseconds(300), [second, arguments](World&, Run& r) {
                         r.events.push_back(Json{{"type", "tool_call"},
                                                 {"id", second},
                                                 {"tool", "bash"},
                                                 {"arguments", arguments.dump()},
                                                 {"computer", "devbox"}});
                         r.steps.push_back(step_of("Push the branch", kPushCommand, "running"));
                     }});
        s.push_back({milliseconds(500), [second](World&, Run& r) {
                         r.events.push_back(Json{{"type", "tool_result"},
                                                 {"id", second},
                                                 {"tool", "bash"},
                                                 {"output", "Everything up-to-date"},
                                                 {"isError", false}});
                         r.steps.back()["status"] = "done";
                         r.steps.back()["output"] = "Everything up-to-date";
                     }});
    }
    for (size_t i = half; i < pieces.size(); ++i)
        s.push_back({milliseconds(200), write(pieces[i])});
    s.push_back({milliseconds(300), [](World& w, Run& r) { w.finish(r, "quiet", std::nullopt); }});
}

// Resumes a paused run by adding the decision and the tool result as events and closing the
// awaiting step. A denial marks the step "failed" but does not end the run: the rest of the reply
// still follows.
void World::decide(Run& run, bool approved) {
    const std::string id = run.id + "-2";
    run.events.push_back(Json{{"type", "decision"}, {"id", id}, {"approved", approved}});
    const std::string output = approved ? "Everything up-to-date" : "Denied by the user.";
    run.events.push_back(Json{{"type", "tool_result"},
                              {"id", id},
                              {"tool", "bash"},
                              {"output", output},
                              {"isError", !approved}});
    run.steps.back()["status"] = approved ? "done" : "failed";
    run.steps.back()["output"] = output;
    run.awaiting = false;
    run.approval.clear();
    // The clock restarts at the decision. Otherwise the time spent waiting would count towards the
    // following delays, and the rest of the reply could appear all at once.
    run.last = Clock::now();
}

// Ends a run, whether its script is complete or it is stopped midway, and files the reply in its
// thread. With an error the text is what was written so far; without one it is the full reply.
void World::finish(Run& run, const std::string& status, std::optional<std::string> error) {
    // Still set only when the run ends while waiting; decide clears it. The open question is
    // withdrawn so that nobody can answer it for a finished run.
    if (!run.approval.empty()) {
        if (Json* a = agent(run.agent)) {
            Json& list = (*a)["approvals"];
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i]["uri"] == run.approval) list.erase(i--);
        }
        run.approval.clear();
    }
    run.awaiting = false;
    for (auto& step : run.steps)
        if (step["status"] == "running" || step["status"] == "awaiting") step["status"] = "failed";
    // A stopped run keeps only its partial text, which may be empty, and the reply carries the
    // error next to it.
    const std::string text = error ? run.partial : run.reply;
    run.partial = text;
    Json reply{
        {"kind", "reply"}, {"text", text}, {"steps", run.steps}, {"calls", run.steps.size()}};
    if (error) {
        reply["error"] = *error;
        reply["errorTone"] = "muted";
    }
    if (Json* a = agent(run.agent)) {
        if (Json* t = thread(*a, run.thread)) {
            (*t)["items"].push_back(reply);
            (*t)["excerpt"] = first_line(text, 80);
        }
    }
    run.events.push_back(Json{{"type", "text"}, {"id", run.id + "-text"}});
    run.status = status;
}

// Moves every run by the clock. With per_poll above zero it does nothing, so that only status
// polls move runs and a test gets the same progress on each poll, however long it takes.
void World::advance_runs() {
    if (pacing_.per_poll > 0) return;
    const auto now = Clock::now();
    for (auto& [id, run] : runs_) advance(run, now);
}

// Plays all entries that have come due, however long ago the last request was. With entries due at
// 100, 400 and 900 ms, a poll at 450 ms plays the first two and leaves the third.
void World::advance(Run& run, Clock::time_point now) {
    while (run.status == "running" && !run.awaiting && run.next < run.script.size()) {
        const auto delay = std::chrono::duration_cast<Clock::duration>(run.script[run.next].delay *
                                                                       pacing_.time_scale);
        if (now < run.last + delay) break;
        // Moves by the delay and not to the present, so late polls don't push later entries back:
        // after the poll at 450 ms, last stands at 400 and the third entry stays due at 900.
        run.last += delay;
        auto act = run.script[run.next++].act;
        act(*this, run);
    }
}

void World::step(Run& run, unsigned entries) {
    for (; entries > 0 && run.status == "running" && !run.awaiting && run.next < run.script.size();
         --entries) {
        // The index moves on before the act runs, so a run that pauses for approval resumes at the
        // following entry. Delays are ignored here: with 2 entries per poll, the first poll gives
        // "started" and the first tool call.
        auto act = run.script[run.next++].act;
        act(*this, run);
    }
}

// Drops the runs but keeps threads, approvals and sent_. Polling an old run then gives 404, while
// a repeated message is still answered with its old run id.
void World::forget_runs() {
    std::lock_guard lock(mutex_);
    runs_.clear();
}

Answer World::run_status(const std::string& id, uint64_t since) {
    std::lock_guard lock(mutex_);
    advance_runs();
    auto found = runs_.find(id);
    if (found == runs_.end()) return refuse(404, "RunNotFound", "This run is no longer available.");
    step(found->second, pacing_.per_poll);
    const Run& run = found->second;
    Json events = Json::array();
    // With 5 events and since at 3, the answer holds events 3 and 4 and next is 5, which the
    // client passes as since next time. A since beyond the end gives an empty list. The partial
    // text is sent whole each time, not as a difference.
    for (uint64_t i = since; i < run.events.size(); ++i) events.push_back(run.events[i]);
    return ok(Json{{"status", run.status},
                   {"events", events},
                   {"next", run.events.size()},
                   {"partial", run.partial}});
}

Answer World::stop_run(const std::string& id) {
    std::lock_guard lock(mutex_);
    advance_runs();
    auto found = runs_.find(id);
    if (found == runs_.end()) return refuse(404, "RunNotFound", "This run is no longer available.");
    // Stopping a run that has already ended changes nothing and still answers ok. As due entries
    // were played above, a run that was complete by now keeps its full reply.
    if (found->second.status == "running") finish(found->second, "quiet", "You stopped this run.");
    return ok();
}

// Settles an approval request, either one raised by a run or one that came with the fixture. The
// request leaves the list first, so a second answer to it gets 409.
Answer World::answer(const std::string& id, const std::string& request, bool approved,
                     bool always) {
    std::lock_guard lock(mutex_);
    advance_runs();
    Json* a = agent(id);
    if (!a) return refuse(404, "AgentNotFound", "There is no agent \"" + id + "\".");
    Json& list = (*a)["approvals"];
    std::optional<Json> approval;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]["uri"] == request) {
            approval = list[i];
            list.erase(i);
            break;
        }
    if (!approval) return refuse(409, "NotWaiting", "That request isn't waiting for an answer.");
    // Remembered only together with an approval; a denial with "always" set counts once. It
    // affects runs started later, since scripts already built keep their question.
    if (always && approved) always_.insert(id + "/git");
    for (auto& [run_id, run] : runs_)
        if (run.awaiting && run.approval == request) {
            decide(run, approved);
            return ok();
        }
    // A standing request of the fixture: its thread stops waiting.
    if (approval->contains("thread"))
        if (Json* t = thread(*a, (*approval)["thread"])) {
            t->erase("waiting");
            (*t)["state"] = "quiet";
        }
    return ok();
}

}  // namespace devservice
