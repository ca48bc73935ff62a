#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "window_fixture.h"

namespace pane_test {

// A signed-in pane in a window on the agent "juniper" (whose runs ask nothing), against a
// service whose runs move on a fixed number of steps per poll, so each poll brings the same
// batch every time.
class FlowTest : public PaneWindowTest {
protected:
    static constexpr const char* kAgent = "juniper";
    static constexpr const char* kThread = "3kzjunip0001";

    void begin(unsigned steps_per_poll = 1) {
        devservice::Options options;
        options.pacing.per_poll = steps_per_poll;
        start_service(options);
        input::bind_keys(cx);
        signed_in_pane();
        with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.choose_agent(kAgent, c); });
        open();
        draw();
    }

    // A GET of the service with the key, read as JSON (null when it fails).
    api::Json service_get(const std::string& method, const httplib::Params& query) {
        httplib::Client http("127.0.0.1", port());
        http.set_bearer_token_auth(kKey);
        auto got = http.Get("/xrpc/" + method, query, httplib::Headers{});
        if (!got || got->status != 200) return nullptr;
        return api::Json::parse(got->body, nullptr, false);
    }
    api::Json service_post(const std::string& method, const api::Json& body) {
        httplib::Client http("127.0.0.1", port());
        http.set_bearer_token_auth(kKey);
        auto got = http.Post("/xrpc/" + method, body.dump(), "application/json");
        if (!got || got->status != 200) return nullptr;
        return api::Json::parse(got->body, nullptr, false);
    }
    void service_control(const std::string& path) {
        httplib::Client http("127.0.0.1", port());
        ASSERT_TRUE(http.Post(path, "{}", "application/json"));
    }

    // Requests the service answered whose line holds `fragment`, once no more lines come: the
    // service writes a line just after its answer, which the pane may have seen already.
    std::size_t logged(const std::string& fragment) {
        std::size_t seen = requests(fragment);
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const std::size_t now = requests(fragment);
            if (now == seen) break;
            seen = now;
        }
        return seen;
    }

    // The messages of a thread as the service keeps them, in order.
    std::vector<std::string> said(const std::string& thread, const std::string& agent = kAgent) {
        std::vector<std::string> out;
        const api::Json items =
            service_get("ai.velmora.thread.getItems", {{"agent", agent}, {"thread", thread}});
        if (!items.is_object()) return out;
        for (const auto& item : items["items"])
            if (item["kind"] == "you") out.push_back(item["text"]);
        return out;
    }

    // Lets the clock run in poll-sized steps until the followed run is over (or lost).
    void follow_to_end(int polls = 200) {
        for (int i = 0; i < polls && read().following.run(); ++i) {
            cx.advance_clock(std::chrono::milliseconds(400));
        }
        draw();
    }

    // The pane's own turns that are messages of the user, by text.
    std::vector<std::string> shown_messages() {
        std::vector<std::string> out;
        for (const auto& turn : read().turns)
            if (const auto* you = turn.you()) out.push_back(you->text);
        return out;
    }
    std::size_t turns_with_id(const std::string& id) {
        std::size_t n = 0;
        for (const auto& turn : read().turns)
            if (const auto* you = turn.you(); you && you->client_message_id == id) ++n;
        return n;
    }

    workspace::Address here() const { return {kAgent, workspace::Thread{kThread}}; }
};

}  // namespace pane_test
