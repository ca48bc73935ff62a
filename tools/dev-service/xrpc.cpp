/*
 * Answers one service call by looking its method id up in a table and running that row's lambda
 * against the World. The lambdas read their arguments through need, maybe, flag and count, which
 * throw a Refusal at the first argument they can't accept. answer_call catches it and returns the
 * answer inside, so the rows carry no error paths of their own. Arguments are read before the
 * World call they feed, so such a refusal leaves the world untouched.
 */
#include "xrpc.h"

#include <charconv>
#include <functional>

namespace devservice {
namespace {

// A refused argument ends the call with its answer; it never leaves this file.
struct Refusal {
    Answer answer;
};

// Because this never returns, a caller can go on as if its check had passed: need dereferences its
// optional right after.
[[noreturn]] void bad(std::string message) {
    throw Refusal{refuse(400, "InvalidRequest", std::move(message))};
}

// Takes the argument from the query for a GET and from the body for any other verb. Absence gives
// nullopt, but an empty string counts as present.
std::optional<std::string> maybe(const Call& call, const char* key) {
    if (call.verb == "GET") {
        // The query is a multimap, so a repeated key yields one of its values, with no promise as
        // to which.
        auto found = call.query.find(key);
        if (found == call.query.end()) return std::nullopt;
        return found->second;
    }
    // A key that holds null is present, so it goes on to the string check and is refused there,
    // not treated as absent.
    if (!call.body.contains(key)) return std::nullopt;
    if (!call.body[key].is_string()) bad(std::string("\"") + key + "\" must be a string");
    return call.body[key].get<std::string>();
}

// Refuses absence alone: an empty value, as in "agent=", passes.
std::string need(const Call& call, const char* key) {
    auto value = maybe(call, key);
    if (!value) bad(std::string("\"") + key + "\" is missing");
    return *value;
}

// Looks in the body whatever the verb, so it suits POST rows. The string "true" is refused like a
// missing key.
bool flag(const Call& call, const char* key) {
    if (!call.body.contains(key) || !call.body[key].is_boolean())
        bad(std::string("\"") + key + "\" must be true or false");
    return call.body[key].get<bool>();
}

// An absent key counts as 0, so getRun without "since" asks from the start value 0.
uint64_t count(const Call& call, const char* key) {
    const std::string text = maybe(call, key).value_or("0");
    uint64_t n = 0;
    // Both tests are needed. "12x" parses without an error as 12 but stops at the x, which the end
    // pointer shows; "", "-1" and a number over 64 bits set ec.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size())
        bad(std::string("\"") + key + "\" must be a whole number");
    return n;
}

using Handler = std::function<Answer(World&, const Call&, const CallSettings&)>;

struct Method {
    const char* verb;
    Handler handle;
};

// Built on the first call and shared after that. A row's verb also settles where maybe and need
// look, since answer_call lets no other verb through to the handler.
const std::map<std::string, Method>& methods() {
    static const std::map<std::string, Method> table = {
        {"ai.velmora.session.get",
         {"GET", [](World& w, const Call&, auto&) { return w.session(); }}},
        {"ai.velmora.home.get",
         {"GET", [](World& w, const Call& c, auto&) { return w.home(need(c, "agent")); }}},
        {"ai.velmora.thread.list",
         {"GET", [](World& w, const Call& c,
                    auto&) { return w.threads(need(c, "agent"), maybe(c, "q")); }}},
        {"ai.velmora.thread.getItems",
         {"GET", [](World& w, const Call& c,
                    auto&) { return w.items(need(c, "agent"), need(c, "thread")); }}},
        {"ai.velmora.agent.describe",
         {"GET", [](World& w, const Call& c, auto&) { return w.describe(need(c, "agent")); }}},
        {"ai.velmora.agent.setApproval",
         {"POST", [](World& w, const Call& c,
                     auto&) { return w.set_approval(need(c, "agent"), need(c, "approval")); }}},
        {"ai.velmora.agent.setModel",
         {"POST",
          [](World& w, const Call& c, auto&) {
              // Both or neither: with "provider" alone this is true against false and is refused,
              // while with neither it is false against false and passes.
              const bool provider = maybe(c, "provider").has_value();
              if (provider != maybe(c, "model").has_value())
                  bad("\"provider\" and \"model\" come together");
              // Called for its check alone: "reasoning" may be absent but must be a string,
              // because set_model receives the whole body.
              maybe(c, "reasoning");
              return w.set_model(need(c, "agent"), c.body);
          }}},
        {"ai.velmora.model.picker",
         {"GET", [](World& w, const Call& c, auto&) { return w.picker(need(c, "agent")); }}},
        {"ai.velmora.approval.list",
         {"GET", [](World& w, const Call& c, auto&) { return w.approvals(need(c, "agent")); }}},
        {"ai.velmora.approval.answer",
         {"POST",
          [](World& w, const Call& c, auto&) {
              // Optional, with false as the default, but once present it must be a boolean.
              const bool always = c.body.contains("always") && flag(c, "always");
              // C++ leaves the order of these argument reads open, so with several bad arguments
              // the one named in the refusal may vary.
              return w.answer(need(c, "agent"), need(c, "request"), flag(c, "approved"), always);
          }}},
        {"ai.velmora.routines.list",
         {"GET", [](World& w, const Call& c, auto&) { return w.routines(need(c, "agent")); }}},
        {"ai.velmora.routines.update",
         {"POST",
          [](World& w, const Call& c, auto&) {
              return w.set_routine(need(c, "agent"), need(c, "rkey"), flag(c, "enabled"));
          }}},
        {"ai.velmora.thread.openKiln",
         {"POST",
          [](World& w, const Call& c, auto&) {
              return w.open_kiln(need(c, "agent"), need(c, "thread"), need(c, "job"));
          }}},
        {"ai.velmora.voice.transcribe",
         {"POST",
          [](World& w, const Call& c, auto&) {
              // A missing key falls back to a null Json, which is not a number, so absence and a
              // wrong type share one refusal.
              if (!c.body.value("seconds", Json()).is_number()) bad("\"seconds\" must be a number");
              return w.transcribe(need(c, "agent"), need(c, "audio"),
                                  c.body.value("seconds", Json()));
          }}},
        {"ai.velmora.messenger.get",
         {"GET", [](World& w, const Call&, auto&) { return w.messenger(); }}},
        {"ai.velmora.tile.get",
         {"GET",
          [](World& w, const Call& c, auto&) { return w.tile(need(c, "agent"), need(c, "uri")); }}},
        {"ai.velmora.bluesky.getFeed",
         {"GET", [](World& w, const Call& c,
                    auto&) { return w.feed(need(c, "view"), maybe(c, "cursor")); }}},
        {"ai.velmora.bluesky.act",
         {"POST", [](World& w, const Call& c, auto&) { return w.act(c.body); }}},
        {"ai.velmora.agent.run",
         {"POST", [](World& w, const Call& c,
                     const CallSettings& s) { return w.send(c.body, s.send_hold); }}},
        {"ai.velmora.agent.getRun",
         {"GET", [](World& w, const Call& c,
                    auto&) { return w.run_status(need(c, "run"), count(c, "since")); }}},
        {"ai.velmora.agent.stopRun",
         {"POST", [](World& w, const Call& c, auto&) { return w.stop_run(need(c, "run")); }}},
    };
    return table;
}

}  // namespace

// Checks run from the outside in: unknown id 404, wrong verb 405, then bad arguments 400 from
// within the handler.
Answer answer_call(World& world, const Call& call, const CallSettings& settings) {
    const auto& table = methods();
    auto found = table.find(call.method);
    if (found == table.end())
        return refuse(404, "MethodNotFound", "There is no method \"" + call.method + "\".");
    if (call.verb != found->second.verb)
        return refuse(405, "InvalidMethod",
                      call.method + " takes " + found->second.verb + ", not " + call.verb);
    try {
        // Refusal alone becomes an answer here; other exceptions pass on to the caller.
        return found->second.handle(world, call, settings);
    } catch (const Refusal& refusal) {
        return refusal.answer;
    }
}

}  // namespace devservice
