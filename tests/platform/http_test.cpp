#include "platform/http/agent.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform::http::Agent;
using platform::http::Method;
using platform::http::Request;
using platform::http::Response;
using platform::http::TransportError;
using testing_support::LoopbackServer;

platform::http::Settings settings() {
    platform::http::Settings s;
    s.user_agent = "velmora-desktop/0.0.16";
    return s;
}

Request get(std::string url) {
    Request request;
    request.url = std::move(url);
    return request;
}

Response response_of(const platform::http::Reply& reply) {
    if (const auto* error = std::get_if<TransportError>(&reply)) {
        ADD_FAILURE() << "transport failure: " << error->text;
        return {};
    }
    return std::get<Response>(reply);
}

TEST(HttpAgent, SendsQueryPairsInOrderAndEncodesEachPart) {
    LoopbackServer server;
    server.answer("GET", "/q", 200, "{}");
    Agent agent(settings());
    struct Case {
        platform::http::Pairs pairs;
        const char* raw;
    };
    const Case cases[] = {
        {{{"b", "2"}, {"a", "1"}}, "b=2&a=1"},
        {{{"agent", "a b"}, {"zone", "Europe/Paris"}}, "agent=a%20b&zone=Europe%2FParis"},
        {{{"q", "é&=?#+"}}, "q=%C3%A9%26%3D%3F%23%2B"},
        {{{"k", ""}, {"k", "x"}}, "k=&k=x"},
    };
    for (const auto& c : cases) {
        Request request = get(server.url() + "/q");
        request.query = c.pairs;
        EXPECT_EQ(response_of(agent.perform(request)).status, 200);
        EXPECT_EQ(server.last().query, c.raw);
    }
    EXPECT_EQ(server.last().header("User-Agent"), "velmora-desktop/0.0.16");
}

TEST(HttpAgent, PostsTheBodyBytesWithItsContentType) {
    LoopbackServer server;
    server.answer("POST", "/p", 201, R"({"ok":true})");
    Agent agent(settings());
    Request request = get(server.url() + "/p");
    request.method = Method::Post;
    request.body = std::string(R"({"b":1,"a":"x"})") + std::string(3000, ' ');
    request.headers = {{"Authorization", "Bearer t"}};
    const auto response = response_of(agent.perform(request));
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, R"({"ok":true})");
    const auto seen = server.last();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, request.body);
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.header("Authorization"), "Bearer t");
    EXPECT_FALSE(seen.has_header("Expect"));
}

TEST(HttpAgent, GivesEveryStatusWithItsHeadersAndBody) {
    LoopbackServer server;
    Agent agent(settings());
    for (const int status : {200, 204, 400, 401, 404, 409, 429, 500, 503}) {
        server.answer("GET", "/s", status, status == 204 ? "" : "{\"n\":1}", "7");
        const auto response = response_of(agent.perform(get(server.url() + "/s")));
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.header("retry-after"), "7") << status;
        EXPECT_EQ(response.header("Retry-After"), "7") << status;
        EXPECT_EQ(response.header("x-missing"), std::nullopt);
        EXPECT_EQ(response.body, status == 204 ? "" : "{\"n\":1}");
    }
}

TEST(HttpAgent, ABodyBeyondItsBoundEndsTheRequest) {
    LoopbackServer server;
    Agent agent(settings());
    struct Case {
        std::size_t size;
        bool chunked;  // sent without a length
        bool whole;
    };
    const Case cases[] = {
        {0, false, true},         {1000, false, true}, {1001, false, false},
        {1000, true, true},       {1001, true, false}, {5'000'000, false, false},
        {5'000'000, true, false},
    };
    for (const Case& c : cases) {
        // The server may still be sending when the client has given up: it owns what it sends.
        const auto body = std::make_shared<const std::string>(c.size, 'x');
        const bool chunked = c.chunked;
        server.on(
            "GET", "/b", [body, chunked](const httplib::Request&, httplib::Response& response) {
                if (!chunked) return response.set_content(*body, "application/octet-stream");
                response.set_chunked_content_provider(
                    "application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
                        const size_t n = std::min<size_t>(body->size() - offset, 4096);
                        if (n > 0) sink.write(body->data() + offset, n);
                        if (offset + n == body->size()) sink.done();
                        return true;
                    });
            });
        Request request = get(server.url() + "/b");
        request.max_body = 1000;
        const auto reply = agent.perform(request);
        if (c.whole) {
            EXPECT_EQ(response_of(reply).body, *body) << c.size;
        } else {
            ASSERT_TRUE(std::holds_alternative<TransportError>(reply)) << c.size;
            EXPECT_EQ(std::get<TransportError>(reply).status, 200) << c.size;
        }
    }
}

TEST(HttpAgent, NoAnswerIsATransportFailure) {
    Agent agent(settings());
    const auto reply = agent.perform(
        get("http://127.0.0.1:" + std::to_string(testing_support::closed_port()) + "/x"));
    const auto* error = std::get_if<TransportError>(&reply);
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(error->text.empty());
    EXPECT_EQ(error->status, std::nullopt);
}

TEST(HttpAgent, TimeOutsTellWhetherTheAnswerHadBegun) {
    LoopbackServer server;
    server.on("GET", "/slow", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(600ms);
        response.set_content("{}", "application/json");
    });
    server.on("GET", "/stall", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json",
                                              [](size_t offset, httplib::DataSink& sink) {
                                                  if (offset == 0) {
                                                      sink.write("[1,", 3);
                                                  } else {
                                                      std::this_thread::sleep_for(600ms);
                                                      sink.done();
                                                  }
                                                  return true;
                                              });
    });
    auto quick = settings();
    quick.timeout = 200ms;
    Agent agent(quick);

    const auto before = agent.perform(get(server.url() + "/slow"));
    ASSERT_TRUE(std::holds_alternative<TransportError>(before));
    EXPECT_EQ(std::get<TransportError>(before).status, std::nullopt);

    const auto during = agent.perform(get(server.url() + "/stall"));
    ASSERT_TRUE(std::holds_alternative<TransportError>(during));
    EXPECT_EQ(std::get<TransportError>(during).status, 200);
}

TEST(HttpAgent, CopiesReuseConnectionsAcrossCallsAndThreads) {
    LoopbackServer server;
    server.answer("GET", "/r", 200, "{}");
    const Agent agent(settings());
    for (int i = 0; i < 10; ++i) {
        const Agent copy = agent;
        EXPECT_EQ(response_of(copy.perform(get(server.url() + "/r"))).status, 200);
    }
    EXPECT_EQ(server.connections(), 1u);
    EXPECT_EQ(agent.idle_connections(), 1u);

    std::vector<std::thread> threads;
    std::atomic<int> ok = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([copy = agent, &server, &ok] {
            for (int i = 0; i < 25; ++i) {
                const auto reply = copy.perform(get(server.url() + "/r"));
                if (const auto* r = std::get_if<Response>(&reply); r && r->status == 200) ++ok;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(ok, 100);
    EXPECT_LE(server.connections(), 4u);
}

TEST(HttpAgent, KeepsNoMoreIdleConnectionsThanAllowed) {
    struct Case {
        std::size_t max_idle, per_host, expected;
    };
    for (const auto& c : {Case{32, 12, 12}, Case{5, 12, 5}, Case{32, 2, 2}, Case{0, 12, 0}}) {
        LoopbackServer server;
        // Every request is held until all sixteen are in, so each needs a connection of its own.
        std::mutex mutex;
        std::condition_variable arrived;
        int waiting = 0;
        server.on("GET", "/wait", [&](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex);
            ++waiting;
            arrived.notify_all();
            arrived.wait_for(lock, 10s, [&] { return waiting >= 16; });
            response.set_content("{}", "application/json");
        });
        auto limited = settings();
        limited.max_idle = c.max_idle;
        limited.max_idle_per_host = c.per_host;
        const Agent agent(limited);
        std::vector<std::thread> threads;
        for (int t = 0; t < 16; ++t) {
            threads.emplace_back([&] { agent.perform(get(server.url() + "/wait")); });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(server.connections(), 16u);
        EXPECT_EQ(agent.idle_connections(), c.expected) << c.max_idle << "/" << c.per_host;
    }
}

TEST(HttpAgent, RedirectsKeepTheAuthorizationOnTheSameHostOnly) {
    LoopbackServer server;
    LoopbackServer other;
    server.answer("GET", "/land", 200, "{}");
    other.answer("GET", "/land", 200, "{}");
    const std::string elsewhere[] = {other.url(),
                                     "http://localhost:" + std::to_string(other.port())};
    Agent agent(settings());
    Request request = get(server.url() + "/go");
    request.headers = {{"Authorization", "Bearer secret-token"}};

    server.on("GET", "/go", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(server.url() + "/land");
    });
    EXPECT_EQ(response_of(agent.perform(request)).status, 200);
    EXPECT_EQ(server.last().path, "/land");
    EXPECT_EQ(server.last().header("Authorization"), "Bearer secret-token");

    for (const auto& target : elsewhere) {
        server.on("GET", "/go", [&](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(target + "/land");
        });
        EXPECT_EQ(response_of(agent.perform(request)).status, 200) << target;
        EXPECT_EQ(other.last().path, "/land");
        EXPECT_FALSE(other.last().has_header("Authorization")) << target;
    }

    request.follow_redirects = false;
    const auto response = response_of(agent.perform(request));
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.header("location"), elsewhere[1] + "/land");
}

}  // namespace
