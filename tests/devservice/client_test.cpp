// The client's own service calls against the stand-in service: sign-in,
// reading, runs, approvals and every fault the service can inject.
#include "api/client.h"
#include "api/device_login.h"
#include "api/each.h"
#include "harness.h"
#include "platform/audio/audio.h"

#include <future>

namespace devservice_test {
namespace {

using api::Client;
using api::Failure;

// Keeps the client's usual connection settings apart from the two limits, so that a stuck request
// fails a test within seconds. The 5 seconds must stay well above the longest hold a test asks of
// the service, which is 1.5 seconds for two sends of one message.
platform::http::Settings quick() {
    auto settings = api::connection_settings();
    settings.connect_timeout = std::chrono::seconds(2);
    settings.timeout = std::chrono::seconds(5);
    return settings;
}

// Builds a client from the service's fixed key, which saves the tests that aren't about signing in
// from going through the device login.
Client key_client(Running& service) {
    return Client(api::Login{service.url(), "", Running::kKey, "", ""}, quick());
}

// A clock that only moves when the sender sleeps, so retries take no real time.
struct FakeTime {
    // Starts at the real time once and from then on moves only by the waits asked for.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    std::vector<std::chrono::milliseconds> sleeps;

    // Both functions hold a pointer to this object, so it must outlive the send that uses them and
    // stay where it is. Each wait is written down in `sleeps` and added to `now` at once, so a
    // sender that measures how long it has waited sees the time pass.
    api::Pacing pacing() {
        return {[this] { return now; },
                [this](std::chrono::milliseconds wait) {
                    sleeps.push_back(wait);
                    now += wait;
                }};
    }
};

// Polls a run until it is no longer running, adding its events to `events` in order, and returns
// the last status read. With `until`, it returns at the first event that matches; that event is
// the last one added, and later ones from the same answer are left out. On a failed poll or too
// many rounds it records a test failure and returns an empty status, since the fatal ASSERT macros
// can't be used in a function that returns a value.
api::RunStatus follow(const Client& client, const api::Started& started,
                      std::vector<api::RunEvent>* events,
                      const std::function<bool(const api::RunEvent&)>& until = {}) {
    std::uint64_t since = started.since;
    // Bounds the wait so that a run which never ends fails the test instead of hanging it: 4000
    // rounds with a 5 ms pause come to at least 20 seconds.
    for (int i = 0; i < 4000; ++i) {
        auto status = client.run(started.run, since);
        if (!status) {
            ADD_FAILURE() << status.error();
            return {};
        }
        for (const auto& event : status->events) {
            events->push_back(event);
            if (until && until(event)) return *status;
        }
        // The next poll starts where this answer ended; without this step the same events would be
        // added again in every round. It comes before the status check but after the events, so
        // those of the final answer are kept too.
        since = status->next;
        if (status->status != state::Activity::Running) return *status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the run didn't end";
    return {};
}

// Walks the whole device login: a poll before approval is pending, opening the link approves the
// attempt, and the next poll hands over the login. The client made from it then reads each kind of
// data the account has, so the seeded counts below must change along with the service's data.
TEST(DevServiceClient, SignsInByDeviceLoginAndReadsTheAccount) {
    Running service;
    auto start = api::login_start(service.url());
    ASSERT_TRUE(start) << start.error();
    // `rfind` with position 0 only matches at the start, so this checks that the link begins with
    // the service's own address. The `substr` below relies on that to cut the address off and
    // leave the path.
    EXPECT_EQ(start->url.rfind(service.url() + "/", 0), 0u);
    ASSERT_TRUE(start->expires_in.has_value());

    auto pending = api::login_poll(service.url(), *start);
    ASSERT_TRUE(pending) << pending.error();
    EXPECT_TRUE(std::holds_alternative<api::LoginPoll::Pending>(pending->outcome));

    // The browser opens the link.
    EXPECT_EQ(service.get_path(start->url.substr(service.url().size())).status, 200);
    auto done = api::login_poll(service.url(), *start);
    ASSERT_TRUE(done) << done.error();
    // `get_if` gives null for any other outcome, so the check after it has to be fatal before the
    // pointer is used.
    const auto* signed_in = std::get_if<api::LoginPoll::Done>(&done->outcome);
    ASSERT_NE(signed_in, nullptr);
    EXPECT_EQ(signed_in->login.url, service.url());
    EXPECT_EQ(signed_in->login.handle, "dev.velmora.test");
    EXPECT_FALSE(signed_in->login.expires_at.empty());

    const Client client(signed_in->login, quick());
    auto session = client.session();
    ASSERT_TRUE(session) << session.error();
    EXPECT_EQ(session->did, signed_in->login.did);
    ASSERT_EQ(session->agents.size(), 3u);

    auto threads = client.threads(session->agents[0]);
    ASSERT_TRUE(threads) << threads.error();
    ASSERT_EQ(threads->size(), 10u);
    for (const auto& thread : *threads) {
        auto items = client.get("ai.velmora.thread.getItems",
                                {{"agent", session->agents[0]}, {"thread", thread.rkey}});
        ASSERT_TRUE(items) << items.error();
        // Having the items isn't enough: each seeded thread must also pass the client's own
        // reader, which would report a member it can't make sense of.
        auto history = api::read<api::History>(*items);
        ASSERT_TRUE(history) << history.error().text;
        EXPECT_FALSE(history->items.empty());
    }
    auto home = client.home("atlas");
    ASSERT_TRUE(home) << home.error();
    EXPECT_EQ(home->agents.size(), 3u);
    auto memory = client.memory("atlas");
    ASSERT_TRUE(memory) << memory.error();
    EXPECT_EQ(memory->size(), 3u);
    auto routines = client.routines("atlas");
    ASSERT_TRUE(routines) << routines.error();
    EXPECT_EQ(routines->size(), 2u);  // the draft without a trigger is left out
    auto permissions = client.permissions("juniper");
    ASSERT_TRUE(permissions) << permissions.error();
    EXPECT_EQ(*permissions, state::Permissions::Auto);
}

TEST(DevServiceClient, SignInEndsDeniedOrExpired) {
    devservice::Options options;
    // The sign-in is decided on the first poll, without a visit to the link. With `deny` also set,
    // that decision is a refusal.
    options.sign_in.auto_approve_after = 1;
    options.sign_in.deny = true;
    Running denying(options);
    auto start = api::login_start(denying.url());
    ASSERT_TRUE(start) << start.error();
    auto denied = api::login_poll(denying.url(), *start);
    ASSERT_TRUE(denied) << denied.error();
    ASSERT_TRUE(std::holds_alternative<api::LoginPoll::Denied>(denied->outcome));
    EXPECT_FALSE(std::get<api::LoginPoll::Denied>(denied->outcome).message.empty());

    devservice::Options expiring;
    expiring.sign_in.expire = true;
    Running gone(expiring);
    start = api::login_start(gone.url());
    ASSERT_TRUE(start) << start.error();
    auto expired = api::login_poll(gone.url(), *start);
    ASSERT_TRUE(expired) << expired.error();
    // Expiry is an outcome of a poll that worked, like a denial, and not a failure of the call;
    // that is why `expired` itself is checked first.
    EXPECT_TRUE(std::holds_alternative<api::LoginPoll::Expired>(expired->outcome));
}

TEST(DevServiceClient, SendsAndFollowsARunToItsEnd) {
    Running service;
    const Client client = key_client(service);
    // With no thread named, the service opens a new one and `started->thread` tells which. It
    // therefore holds exactly two items afterwards, the prompt and its reply.
    auto started = client.send("juniper", std::nullopt, "Plan my week", {}, message_id());
    ASSERT_TRUE(started) << started.error();
    std::vector<api::RunEvent> events;
    const auto end = follow(client, *started, &events);
    EXPECT_EQ(end.status, state::Activity::Quiet);
    ASSERT_TRUE(end.partial.has_value());
    EXPECT_NE(end.partial->find("Plan my week"), std::string::npos);

    auto items = client.get("ai.velmora.thread.getItems",
                            {{"agent", "juniper"}, {"thread", started->thread}});
    ASSERT_TRUE(items) << items.error();
    auto history = api::read<api::History>(*items);
    ASSERT_TRUE(history) << history.error().text;
    ASSERT_EQ(history->items.size(), 2u);
    ASSERT_NE(history->items[1].reply(), nullptr);
    // The text gathered while following the run and the text stored in the thread must be the
    // same, or a reply would change in front of the user once the history is read again.
    EXPECT_EQ(history->items[1].reply()->text, *end.partial);
    // A finished run is no longer listed in the history, so a client opening the thread has
    // nothing to follow.
    EXPECT_FALSE(history->run.has_value());

    // Sending the same message again gives the same run and adds nothing.
    auto again = client.send("juniper", started->thread, "Plan my week", {}, "repeat-id");
    ASSERT_TRUE(again) << again.error();
    auto repeat = client.send("juniper", started->thread, "Plan my week", {}, "repeat-id");
    ASSERT_TRUE(repeat) << repeat.error();
    EXPECT_EQ(repeat->run, again->run);

    EXPECT_TRUE(client.stop(again->run));
    // A run the service doesn't know has its own kind of failure, so callers can tell it from a
    // service that couldn't be reached.
    auto lost = client.run("run-unknown", 0);
    ASSERT_FALSE(lost);
    EXPECT_TRUE(lost.error().is<api::RunNotFound>());
}

TEST(DevServiceClient, AnswersAnApprovalAndTheRunGoesOn) {
    Running service;
    const Client client = key_client(service);
    auto started =
        client.send("atlas", std::string("3kzatlas0001"), "Push my branch", {}, message_id());
    ASSERT_TRUE(started) << started.error();
    std::vector<api::RunEvent> events;
    // Stops following at the request for approval, which makes it the last event in the list. The
    // run can't go on until the answer is sent further down.
    follow(client, *started, &events, [](const api::RunEvent& e) { return e.type == "approval"; });
    ASSERT_FALSE(events.empty());
    ASSERT_EQ(events.back().type, "approval");

    auto approvals = client.approvals("atlas");
    ASSERT_TRUE(approvals) << approvals.error();
    // Points into `approvals`, so it is only good while that list lives. The list can hold
    // approvals from other threads, hence the search by thread.
    const api::Approval* mine = nullptr;
    for (const auto& a : *approvals)
        if (a.thread == started->thread) mine = &a;
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->agent, "atlas");
    EXPECT_TRUE(mine->always_label.has_value());

    // An answer the service never took (503) is still waiting, so it fails; the next goes through.
    const std::string uri = mine->uri;
    // One 503, aimed at the answer call alone, so that reading approvals or polling the run can't
    // use it up.
    ASSERT_EQ(
        service.post_path("/dev/faults", {{"unavailable", 1}, {"only", "approval.answer"}}).status,
        200);
    auto lost = client.answer("atlas", uri, true, false);
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error().find<api::Refused>()->status, 503);
    ASSERT_TRUE(client.answer("atlas", uri, true, false));
    // Answered twice: the service says it no longer waits, which counts as done.
    EXPECT_TRUE(client.answer("atlas", uri, true, false));
    // This starts again from `started.since`, so events from before the approval are added a
    // second time. That does no harm here, because the loop below only asks whether a decision is
    // among them.
    const auto end = follow(client, *started, &events);
    EXPECT_EQ(end.status, state::Activity::Quiet);
    bool decided = false;
    for (const auto& e : events) decided |= e.type == "decision";
    EXPECT_TRUE(decided);
}

// Makes each write through the client and, where the service offers a way, reads the value back,
// so that a write which is accepted but ignored is noticed as well.
TEST(DevServiceClient, EveryWriteTheClientMakesIsTaken) {
    Running service;
    const Client client = key_client(service);
    ASSERT_TRUE(client.set_permissions("quill", state::Permissions::Ask));
    auto mode = client.permissions("quill");
    ASSERT_TRUE(mode) << mode.error();
    EXPECT_EQ(*mode, state::Permissions::Ask);

    ASSERT_TRUE(
        client.set_model("atlas", api::ModelChoice{"anthropic", "opus-4"}, std::string("low")));
    // Sending neither a model nor a reasoning level is accepted and changes nothing: the picker
    // still shows the "opus-4" and "low" set just before.
    ASSERT_TRUE(client.set_model("atlas", std::nullopt, std::nullopt));
    auto picker = client.get("ai.velmora.model.picker", {{"agent", "atlas"}});
    ASSERT_TRUE(picker) << picker.error();
    auto read = api::read<api::Picker>(*picker);
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(read->current.id, "opus-4");
    EXPECT_EQ(read->current.reasoning, "low");

    ASSERT_TRUE(client.set_routine_enabled("atlas", "3kzroutine02", true));
    auto routines = client.routines("atlas");
    ASSERT_TRUE(routines) << routines.error();
    EXPECT_TRUE((*routines)[1].value.enabled);

    auto items =
        client.get("ai.velmora.thread.getItems", {{"agent", "atlas"}, {"thread", "3kzatlas0001"}});
    ASSERT_TRUE(items) << items.error();
    auto history = api::read<api::History>(*items);
    ASSERT_TRUE(history) << history.error().text;
    ASSERT_FALSE(history->kiln_jobs.empty());
    // A session can only be opened for a job the thread really has, so the job is taken from the
    // history and the list is checked for being empty first.
    auto session = client.open_kiln("atlas", "3kzatlas0001", history->kiln_jobs[0]);
    ASSERT_TRUE(session) << session.error();
    EXPECT_EQ(session->rfind("velmora-", 0), 0u);

    // 24000 samples at 16000 a second last 1.5 seconds, which is the "1.50 s" in the words
    // expected below.
    std::vector<std::int16_t> sound(24000);
    // A square wave: 20 samples up and 20 down, or 400 cycles a second. It needs to be loud
    // because all-zero samples are answered with "No speech came through", as the second call
    // shows.
    for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = i % 40 < 20 ? 5000 : -5000;
    auto words = client.transcribe("atlas", platform::audio::wav(sound, 16000), 2);
    ASSERT_TRUE(words) << words.error();
    EXPECT_EQ(*words, "Summarise the notes from this morning (1.50 s of audio)");
    auto silence = client.transcribe(
        "atlas", platform::audio::wav(std::vector<std::int16_t>(16000, 0), 16000), 1);
    ASSERT_FALSE(silence);
    EXPECT_EQ(silence.error().text(), "No speech came through. Try again.");

    auto feed = client.bluesky_feed("following", std::nullopt);
    ASSERT_TRUE(feed) << feed.error();
    // The cursor is passed back just as the first page gave it. Reading it as a string also
    // requires that the first page had one.
    auto more = client.bluesky_feed("following", (*feed)["cursor"].get<std::string>());
    ASSERT_TRUE(more) << more.error();
    EXPECT_FALSE((*more)["posts"].empty());
}

// Asks for the same data for many agents while a run is under way. Four rounds of three names give
// 12 calls to each function, and the results must line up by position with `agents` for the checks
// by index to hold.
TEST(DevServiceClient, FansOutOverAgentsWhileARunGoesOn) {
    Running service;
    const Client client = key_client(service);
    auto started = client.send("atlas", std::nullopt, "Push", {}, message_id());
    ASSERT_TRUE(started) << started.error();
    std::vector<std::string> agents;
    for (int round = 0; round < 4; ++round)
        for (const char* agent : {"atlas", "juniper", "quill"}) agents.push_back(agent);

    const auto approvals =
        api::each(agents, [&](const std::string& agent) { return client.approvals(agent); });
    const auto modes =
        api::each(agents, [&](const std::string& agent) { return client.permissions(agent); });
    ASSERT_EQ(approvals.size(), agents.size());
    for (size_t i = 0; i < agents.size(); ++i) {
        ASSERT_TRUE(approvals[i]) << agents[i] << ": " << approvals[i].error();
        // Each approval must name the agent that was asked about, so answers can't have been
        // swapped between calls.
        for (const auto& approval : *approvals[i]) EXPECT_EQ(approval.agent, agents[i]);
        ASSERT_TRUE(modes[i]) << agents[i] << ": " << modes[i].error();
    }
    // The first three entries are the first round, in the order atlas, juniper, quill.
    EXPECT_EQ(*modes[0], state::Permissions::Ask);
    EXPECT_EQ(*modes[1], state::Permissions::Auto);
    EXPECT_EQ(*modes[2], state::Permissions::Allow);
    EXPECT_TRUE(client.stop(started->run));
}

TEST(DevServiceClient, FaultsReachTheClientAsTheirKinds) {
    // The three flags are the kinds a failure must and must not have, and one failure can have
    // several. `status` is only compared when the failure is a refusal, so the rows with 0 don't
    // use it.
    struct Case {
        const char* name;
        Json faults;
        bool post;  // a POST instead of a GET
        bool offline, unauthorized, refused;
        std::uint16_t status;
    };
    // The same 503 means different things: on a GET it counts as being offline as well as refused,
    // on a POST only as refused. A dropped connection is offline with no refusal, since no answer
    // came, and an unreadable body is none of the three.
    const Case cases[] = {
        {"503 on a GET", {{"unavailable", 1}}, false, true, false, true, 503},
        {"503 on a POST", {{"unavailable", 1}}, true, false, false, true, 503},
        {"401", {{"unauthorized", 1}}, false, false, true, true, 401},
        {"429", {{"rateLimited", 1}, {"retryAfter", 4}}, false, false, false, true, 429},
        {"dropped", {{"dropped", 1}}, false, true, false, false, 0},
        {"malformed", {{"malformed", 1}}, false, false, false, false, 0},
    };
    for (const auto& c : cases) {
        Running service;
        const Client client = key_client(service);
        ASSERT_EQ(service.post_path("/dev/faults", c.faults).status, 200) << c.name;
        // The run needn't exist, because the fault is answered before the request is acted on.
        auto got = c.post ? client.post("ai.velmora.agent.stopRun", Json{{"run", "run-x"}})
                          : client.get("ai.velmora.session.get");
        ASSERT_FALSE(got) << c.name;
        const Failure& failure = got.error();
        EXPECT_EQ(failure.is<api::Offline>(), c.offline) << c.name << ": " << failure;
        EXPECT_EQ(failure.is<api::Unauthorized>(), c.unauthorized) << c.name << ": " << failure;
        EXPECT_EQ(failure.is<api::Refused>(), c.refused) << c.name << ": " << failure;
        if (const auto* refused = failure.find<api::Refused>()) {
            EXPECT_EQ(refused->status, c.status) << c.name;
            EXPECT_FALSE(refused->error.empty()) << c.name;
        }
        if (c.unauthorized) {
            // The failure carries the id of the client whose sign-in was turned down, so a caller
            // holding several can tell which one it was.
            EXPECT_EQ(failure.find<api::Unauthorized>()->client, client.id()) << c.name;
        }
        if (std::string(c.name) == "429") {
            EXPECT_EQ(failure.find<api::Refused>()->retry_after, 4u);
        }
        if (std::string(c.name) == "malformed") {
            EXPECT_EQ(failure.text().rfind("Failed to read JSON: ", 0), 0u) << failure;
        }
        // Each count was 1, so the same client works again, even after a 401: one failure doesn't
        // shut it.
        EXPECT_TRUE(client.session()) << c.name << ": the fault runs out";
    }
}

TEST(DevServiceClient, AnExpiredSignInIsUnauthorized) {
    Running service;
    // Approves the attempt on its first poll, so this test needs no visit to the link.
    ASSERT_EQ(service.post_path("/dev/sign-in", {{"autoApproveAfter", 1}}).status, 200);
    auto start = api::login_start(service.url());
    ASSERT_TRUE(start) << start.error();
    auto done = api::login_poll(service.url(), *start);
    ASSERT_TRUE(done) << done.error();
    const Client client(std::get<api::LoginPoll::Done>(done->outcome).login, quick());
    ASSERT_TRUE(client.session());
    // Ends the tokens handed out so far. The client is kept as it is, so the next call shows how a
    // sign-in that worked a moment ago fails.
    ASSERT_EQ(service.post_path("/dev/expire", Json::object()).status, 200);
    auto session = client.session();
    ASSERT_FALSE(session);
    ASSERT_TRUE(session.error().is<api::Unauthorized>());
    EXPECT_EQ(session.error().find<api::Unauthorized>()->client, client.id());
}

TEST(DevServiceClient, SendingWaitsOutABusyService) {
    struct Case {
        const char* name;
        Json faults;
        // The exact waits expected between tries; the length of the list is the number of retries.
        std::vector<std::chrono::milliseconds> waits;
    };
    using std::chrono::milliseconds;
    // Two 503s cost two waits of 2 seconds and the third try gets through. A 429 that asks for 0
    // seconds still waits 1 second, so the client never retries at once. A dropped connection
    // waits 2 seconds, like a 503.
    const Case cases[] = {
        {"restarting",
         {{"unavailable", 2}, {"only", "agent.run"}},
         {milliseconds(2000), milliseconds(2000)}},
        {"rate limited",
         {{"rateLimited", 1}, {"retryAfter", 0}, {"only", "agent.run"}},
         {milliseconds(1000)}},
        {"dropped", {{"dropped", 1}, {"only", "agent.run"}}, {milliseconds(2000)}},
    };
    for (const auto& c : cases) {
        Running service;
        const Client client = key_client(service);
        ASSERT_EQ(service.post_path("/dev/faults", c.faults).status, 200) << c.name;
        FakeTime time;
        auto started =
            client.send("juniper", std::nullopt, "hello", {}, message_id(), time.pacing());
        ASSERT_TRUE(started) << c.name << ": " << started.error();
        EXPECT_EQ(time.sleeps, c.waits) << c.name;
    }
}

TEST(DevServiceClient, ASecondSendOfTheSameMessageWaitsForTheFirst) {
    devservice::Options options;
    options.faults.send_hold_ms = 1500;  // long enough for the second send to meet it under load
    Running service(options);
    const Client client = key_client(service);
    const std::string id = message_id();
    // The launch policy matters: by default the call may be put off until `get`, and then the two
    // sends would never overlap. The lambda borrows `client` and `id`, which both outlive the
    // call.
    auto first = std::async(std::launch::async,
                            [&] { return client.send("juniper", std::nullopt, "Once", {}, id); });
    // Gives the first send time to arrive. The second then comes in about 1100 ms before the hold
    // of 1500 ms ends, while the first is still unanswered.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    auto second = client.send("juniper", std::nullopt, "Once", {}, id);
    auto taken = first.get();
    ASSERT_TRUE(taken) << taken.error();
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->run, taken->run);
    // Both callers learn of the same run, but only the later one is told that its message was a
    // repeat.
    EXPECT_EQ(second->accepted, "duplicate");
}

TEST(DevServiceClient, TheUpdateNoticeFollowsTheFlag) {
    devservice::Options options;
    options.offer_update = true;
    Running offering(options);
    auto offer = api::desktop_update(offering.url());
    ASSERT_TRUE(offer) << offer.error();
    // There are two layers: `offer` says whether the call worked, and its value whether there is
    // an update. Having nothing to offer is a success with an empty value, as the second service
    // shows.
    ASSERT_TRUE(offer->has_value());
    EXPECT_EQ((*offer)->version, "0.0.17");

    Running quiet;
    auto none = api::desktop_update(quiet.url());
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(none->has_value());
}

}  // namespace
}  // namespace devservice_test
