/*
 * Checks the HTTP agent over real sockets on loopback: what it sends, how it reads answers, and
 * when it reuses, retries, redirects or refuses. LoopbackServer plays a well-behaved server,
 * RawServer sends exact bytes for malformed answers and broken connections, and TinyProxy forwards
 * or tunnels requests while keeping their heads. Agent::perform gives back either a Response,
 * whatever its status, or a TransportError that holds a status only if the answer's head had
 * arrived. Proxy variables are read when an agent is made, so those tests build the agent inside a
 * short scope with the environment set. Agents have to go before the servers they hold connections
 * to, which fixes the order of many declarations and scopes below.
 */
#include "platform/http/agent.h"
#include "platform/http/proxy.h"
#include "support/loopback_server.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Sets only the URL. Tests change the method, body, headers or limits afterwards, and everything
// else keeps its default.
Request get(std::string url) {
    Request request;
    request.url = std::move(url);
    return request;
}

// A server on loopback that answers with the bytes it is given, exactly as given: for answers
// no HTTP server library would write. By default each connection carries one request and is
// closed after its answer.
class RawServer {
public:
    struct Reply {
        std::string bytes;  // none: the connection is closed without an answer
        bool close = true;
    };
    using Script = std::function<Reply(int connection, int request)>;

    // For tests that care only about the connection number. The request number is dropped, and
    // since `close` stays true each connection ends after one answer.
    explicit RawServer(std::function<std::string(int connection)> answer)
        : RawServer(Script([answer](int connection, int) { return Reply{answer(connection)}; })) {}
    // The port is left at zero, so the system picks a free one and getsockname reads it back. The
    // socket is listening before the constructor returns, so a client may connect at once. The
    // thread starts last because serve() uses the script and the listening socket.
    explicit RawServer(Script script) : script_(std::move(script)) {
        listening_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        ::bind(listening_, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(listening_, 16);
        ::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The shutdown wakes the thread from a blocked accept, which a close alone need not do on
    // Linux. The join also waits for the connection being served, and that one ends only when the
    // client closes its side. An agent with a kept connection must therefore be destroyed first,
    // as it is when declared after the server.
    ~RawServer() {
        ::shutdown(listening_, SHUT_RDWR);
        ::close(listening_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int connections() const { return connections_; }
    int requests() const { return requests_; }

private:
    // One whole request (head and the body its length announces), or false at the end.
    static bool read_request(int fd, std::string& pending) {
        // `pending` belongs to the connection and outlives the call. A recv may bring the end of
        // one request together with the start of the next, and those extra bytes have to be there
        // for the next call.
        char buffer[4096];
        for (;;) {
            const auto end = pending.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::size_t length = 0;
                const auto at = pending.find("Content-Length: ");
                // The header counts only if it stands before the blank line, so the same words
                // inside a body are ignored. 16 is the length of "Content-Length: ", and stoul
                // stops at the line end after the digits.
                if (at != std::string::npos && at < end)
                    length = std::stoul(pending.substr(at + 16));
                // With the blank line at 40 and a body of 7, the request is whole at 40 + 4 + 7 =
                // 51 bytes. Exactly those are removed, and until they are there the loop reads on.
                if (pending.size() >= end + 4 + length) {
                    pending.erase(0, end + 4 + length);
                    return true;
                }
            }
            const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
            if (got <= 0) return false;
            pending.append(buffer, static_cast<std::size_t>(got));
        }
    }

    // Connections are served one at a time, and another waits in the listen queue meanwhile. `n`
    // numbers the connections and `request` the requests within one, both from 0, and the script
    // chooses its answer by the pair. The counters go up before the answer is sent, so a test that
    // has its answer already sees its own request counted. A failed accept, caused by the
    // destructor, ends the thread.
    void serve() {
        for (int n = 0;; ++n) {
            const int fd = ::accept(listening_, nullptr, nullptr);
            if (fd < 0) return;
            ++connections_;
            std::string pending;
            for (int request = 0; read_request(fd, pending); ++request) {
                ++requests_;
                const Reply reply = script_(n, request);
                ::send(fd, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
                // An empty answer ends the connection even when `close` is false, since the client
                // would otherwise wait for bytes that don't come.
                if (reply.close || reply.bytes.empty()) break;
            }
            ::shutdown(fd, SHUT_WR);
            // Only the sending side is shut at first, which gives the client a clean end of the
            // answer. Closing while unread bytes are left could reset the connection and destroy
            // the answer on its way, so input is read off until the client closes.
            char buffer[4096];
            while (::recv(fd, buffer, sizeof(buffer), 0) > 0) {
            }
            ::close(fd);
        }
    }

    Script script_;
    int listening_ = -1;
    int port_ = 0;
    // Counted on the serving thread and read by the test's thread, hence atomic.
    std::atomic<int> connections_ = 0;
    std::atomic<int> requests_ = 0;
    std::thread thread_;
};

// Unwraps a reply that should be an answer. A transport failure is recorded as a test failure but
// doesn't end the test: the caller gets an empty Response, and its own expectations then run on
// that.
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
    // The pairs are a list, not a map: order, repeated keys and empty values must all survive.
    // Names and values are encoded apart, so "&" and "=" inside a value can't be read as
    // separators. A blank becomes %20, not "+", and é is sent as its two UTF-8 bytes, C3 A9.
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
    // The blanks bring the body to 3015 bytes. Some HTTP clients announce a body of more than
    // about a thousand bytes with "Expect: 100-continue" and wait for leave to send it, which the
    // last check of this test rules out.
    request.body = std::string(R"({"b":1,"a":"x"})") + std::string(3000, ' ');
    request.headers = {{"Authorization", "Bearer t"}};
    const auto response = response_of(agent.perform(request));
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, R"({"ok":true})");
    const auto seen = server.last();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, request.body);
    // The request sets no content type of its own, so this value comes from the agent.
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.header("Authorization"), "Bearer t");
    EXPECT_FALSE(seen.has_header("Expect"));
}

TEST(HttpAgent, GivesEveryStatusWithItsHeadersAndBody) {
    LoopbackServer server;
    Agent agent(settings());
    // An error status is still an answer: 4xx and 5xx must arrive as a Response with headers and
    // body, not as a TransportError. 204 is the exception on the body, as it can't have one.
    for (const int status : {200, 204, 400, 401, 404, 409, 429, 500, 503}) {
        server.answer("GET", "/s", status, status == 204 ? "" : "{\"n\":1}", "7");
        const auto response = response_of(agent.perform(get(server.url() + "/s")));
        EXPECT_EQ(response.status, status);
        // Header names match in any case, and a header that isn't there gives nullopt, which
        // differs from an empty value.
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
    // With a bound of 1000, exactly 1000 bytes are accepted and 1001 are not. Both ways of framing
    // are tried: a length can be refused as soon as the head is read, while a chunked body shows
    // its size only as it comes in. The five million bytes make the agent stop while most of the
    // body is still unsent.
    const Case cases[] = {
        {0, false, true},         {1000, false, true}, {1001, false, false},
        {1000, true, true},       {1001, true, false}, {5'000'000, false, false},
        {5'000'000, true, false},
    };
    for (const Case& c : cases) {
        // The server may still be sending when the client has given up: it owns what it sends.
        const auto body = std::make_shared<const std::string>(c.size, 'x');
        // Copied so that the handler holds its own value. It can still be running on the server's
        // thread after this turn of the loop is over.
        const bool chunked = c.chunked;
        server.on(
            "GET", "/b", [body, chunked](const httplib::Request&, httplib::Response& response) {
                if (!chunked) return response.set_content(*body, "application/octet-stream");
                response.set_chunked_content_provider(
                    "application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
                        // Sends pieces of at most 4096 bytes. For 5,000,000 bytes the last call
                        // starts at 4,997,120 and sends 2,880, which reaches the full size and
                        // ends the body. With an empty rest nothing is written, since an empty
                        // chunk would itself mean the end.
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
            // The head was read before the body grew too long, so the failure still tells the
            // status.
            EXPECT_EQ(std::get<TransportError>(reply).status, 200) << c.size;
        }
    }
}

TEST(HttpAgent, NoAnswerIsATransportFailure) {
    Agent agent(settings());
    // Nothing listens on that port, so the connection is refused and there is no status to report.
    const auto reply = agent.perform(
        get("http://127.0.0.1:" + std::to_string(testing_support::closed_port()) + "/x"));
    const auto* error = std::get_if<TransportError>(&reply);
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(error->text.empty());
    EXPECT_EQ(error->status, std::nullopt);
}

TEST(HttpAgent, TimeOutsTellWhetherTheAnswerHadBegun) {
    LoopbackServer server;
    // Sleeps before anything is sent, so the client's 200 ms run out with no head received.
    server.on("GET", "/slow", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(600ms);
        response.set_content("{}", "application/json");
    });
    server.on("GET", "/stall", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json",
                                              [](size_t offset, httplib::DataSink& sink) {
                                                  // The offset is the number of body bytes sent so
                                                  // far, so it is 0 only on the first call. The head
                                                  // and "[1," go out at once, and the next call stalls
                                                  // for 600 ms: the time-out then falls in the middle
                                                  // of the body, with the status already known.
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

TEST(HttpAgent, AServerThatNeverTakesTheConnectionMeetsTheConnectTimeOut) {
    // A listener whose queue is full, one connection waiting in it: no other is taken up.
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), size), 0);
    ::listen(listening, 0);
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size);
    const int queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // This succeeds although nobody calls accept: the system completes the handshake and parks the
    // connection, which fills the queue.
    ASSERT_EQ(::connect(queued, reinterpret_cast<sockaddr*>(&address), size), 0);

    auto patient = settings();
    // The two limits lie far apart so that the elapsed time tells which one ended the request. The
    // bound of 15 s checked below leaves room for a slow machine and is still only half of the 30
    // s.
    patient.connect_timeout = 300ms;
    patient.timeout = 30s;
    Agent agent(patient);
    const auto start = std::chrono::steady_clock::now();
    const auto reply =
        agent.perform(get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x"));
    const auto* error = std::get_if<TransportError>(&reply);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->status, std::nullopt);
    // Given up on by the connect time-out, long before the request's own.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    ::close(queued);
    ::close(listening);
}

TEST(HttpAgent, CopiesReuseConnectionsAcrossCallsAndThreads) {
    LoopbackServer server;
    server.answer("GET", "/r", 200, "{}");
    const Agent agent(settings());
    // Each turn uses a new copy and drops it again. Ten calls over one connection show that copies
    // share the pool, and that dropping a copy doesn't close what the pool holds.
    for (int i = 0; i < 10; ++i) {
        const Agent copy = agent;
        EXPECT_EQ(response_of(copy.perform(get(server.url() + "/r"))).status, 200);
    }
    EXPECT_EQ(server.connections(), 1u);
    EXPECT_EQ(agent.idle_connections(), 1u);

    std::vector<std::thread> threads;
    std::atomic<int> ok = 0;
    for (int t = 0; t < 4; ++t) {
        // Every thread owns its copy. Four threads with one request each at a time never need more
        // than four connections, and the one left from the loop above is among those they may use.
        threads.emplace_back([copy = agent, &server, &ok] {
            for (int i = 0; i < 25; ++i) {
                const auto reply = copy.perform(get(server.url() + "/r"));
                // The threads only count successes, and the expectation is made once after the
                // joins: 4 threads of 25 calls give 100.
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
    // All requests go to one host, so both limits apply and the smaller one decides: 5 of 32 and
    // 12 allow 12, 5 and 12 allow 5, and a total of 0 keeps none.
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
            // The last of the sixteen to arrive lets all of them go. The wait is limited to ten
            // seconds so that a missing request makes the test slow, not endless.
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
        // The limits apply to idle connections, not to open ones: all sixteen requests run at
        // once, and only when they are handed back does the pool keep some and close the rest.
        EXPECT_EQ(server.connections(), 16u);
        EXPECT_EQ(agent.idle_connections(), c.expected) << c.max_idle << "/" << c.per_host;
    }
}

TEST(HttpAgent, RedirectsKeepTheAuthorizationOnTheSameHostOnly) {
    LoopbackServer server;
    LoopbackServer other;
    server.answer("GET", "/land", 200, "{}");
    other.answer("GET", "/land", 200, "{}");
    // Both lead to the `other` server, once by its own URL and once by the name localhost. Neither
    // matches the host and port the request was first sent to, so the token must not go along.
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

    // The handler for "/go" is replaced on each turn while the request object stays the same. The
    // agent must therefore drop the header for the redirected request only, not from the caller's
    // request.
    for (const auto& target : elsewhere) {
        server.on("GET", "/go", [&](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(target + "/land");
        });
        EXPECT_EQ(response_of(agent.perform(request)).status, 200) << target;
        EXPECT_EQ(other.last().path, "/land");
        EXPECT_FALSE(other.last().has_header("Authorization")) << target;
    }

    // "/go" still has the handler from the last turn, so its target is elsewhere[1]. With
    // redirects off, the 302 itself is the result. The captured `target` refers to an element of
    // the array, which is still alive here.
    request.follow_redirects = false;
    const auto response = response_of(agent.perform(request));
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.header("location"), elsewhere[1] + "/land");
}

TEST(HttpAgent, ReadsEachAnswerByItsFraming) {
    struct Case {
        const char* answer;
        int status;  // 0: a transport failure without a status
        const char* body;
        bool whole;
    };
    // A body may end by its length, by the zero chunk or, in HTTP/1.0 without a length, by the
    // close. The second row has chunks of 5 and 6 bytes, with an extension and a trailer to be
    // skipped, giving the 11 bytes "hello world". An interim 103 is passed over for the answer
    // after it, and bare line feeds are accepted. A body that is cut short, or whose length or
    // chunk size is malformed or contradictory, is a failure, never a shorter body.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello", true},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n6\r\n world\r\n"
         "0\r\nX-Trailer: 1\r\n\r\n",
         200, "hello world", true},
        {"HTTP/1.0 200 OK\r\n\r\nuntil the end", 200, "until the end", true},
        {"HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: "
         "2\r\n\r\nok",
         201, "ok", true},
        {"HTTP/1.1 200 OK\nContent-Length: 2\n\nok", 200, "ok", true},
        {"HTTP/1.1 204 No Content\r\n\r\n", 204, "", true},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 200, "", false},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", 200, "", false},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 200, "", false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello", 200, "", false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok", 200, "", false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", 0, "", false},
        {"HTP/1.1 200 OK\r\n\r\n", 0, "", false},
        {"", 0, "", false},
    };
    for (const Case& c : cases) {
        // The lambda takes one argument and returns a string, which selects the constructor that
        // closes after one answer. That close is the end of the body in the HTTP/1.0 row and cuts
        // off the incomplete ones.
        RawServer server([&](int) { return std::string(c.answer); });
        Agent agent(settings());
        const auto reply = agent.perform(get(server.url() + "/"));
        if (c.whole) {
            const auto response = response_of(reply);
            EXPECT_EQ(response.status, c.status) << c.answer;
            EXPECT_EQ(response.body, c.body) << c.answer;
            continue;
        }
        const auto* error = std::get_if<TransportError>(&reply);
        ASSERT_NE(error, nullptr) << c.answer;
        EXPECT_FALSE(error->text.empty());
        // Once the head is complete its status is kept in the failure, even though the body is
        // unusable. The rows with 0 never yield a valid head, so the error must hold nullopt, not
        // zero.
        EXPECT_EQ(error->status, c.status ? std::optional<std::uint16_t>(c.status) : std::nullopt)
            << c.answer;
    }
}

TEST(HttpAgent, AConnectionTheServerClosedIsNotUsedAgain) {
    // Each answer claims to keep the connection, and the server closes it all the same.
    RawServer server([](int n) {
        // The connection number is the body, which shows the client which connection answered. The
        // remainder keeps it to one digit, as the announced length of 1 requires.
        return "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n" + std::to_string(n % 10);
    });
    Agent agent(settings());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(response_of(agent.perform(get(server.url() + "/"))).body, std::to_string(i));
    }
    // One connection for each request: had the agent tried to reuse a closed one without noticing,
    // a call in the loop would have failed.
    EXPECT_EQ(server.connections(), 5);
}

TEST(HttpAgent, OnlyARequestThatCantHaveBeenCarriedOutIsAskedAgainOnANewConnection) {
    // The first connection answers once, then takes the next request and closes unanswered.
    const auto script = [](int connection, int request) {
        // An empty reply makes RawServer close after it has read the request, so to the client a
        // kept connection simply dies. On any other connection every request is answered and the
        // connection stays open.
        if (connection == 0 && request == 1) return RawServer::Reply{"", true};
        return RawServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false};
    };
    for (const Method method : {Method::Get, Method::Post}) {
        // The braces matter: with round brackets the line would declare a function that has a
        // parameter named `script`.
        RawServer server{RawServer::Script(script)};
        Agent agent(settings());
        Request request = get(server.url() + "/");
        request.method = method;
        EXPECT_EQ(response_of(agent.perform(request)).body, "ok");
        const auto again = agent.perform(request);
        if (method == Method::Get) {
            EXPECT_EQ(response_of(again).body, "ok");
            // Three requests reach the server: the one answered, the one dropped, and the repeat
            // on a second connection, where it is request 0 and gets its answer.
            EXPECT_EQ(server.requests(), 3);
        } else {
            // The server may have carried it out: sending it again could do it twice.
            EXPECT_TRUE(std::holds_alternative<TransportError>(again));
            EXPECT_EQ(server.requests(), 2);
        }
    }
}

TEST(HttpAgent, RedirectsResolveTheirLocationAndTurnAPostIntoAGet) {
    LoopbackServer server;
    // The target answers both methods with 200. A redirect followed with the wrong method would
    // thus not fail by its status, and the comparison of the method seen by the server has to
    // catch it.
    server.answer("GET", "/a/land", 200, R"({"where":"get"})");
    server.answer("POST", "/a/land", 200, R"({"where":"post"})");
    struct Case {
        int status;
        const char* location;
        const char* method;  // that reaches "/a/land"
    };
    // Locations are resolved against "/a/go": "land" replaces the last part and gives "/a/land",
    // while "./b/../land" goes down and up again to the same place. 301, 302 and 303 turn the POST
    // into a GET without a body, whereas 307 and 308 repeat method and body. The query of the last
    // row isn't part of the path that is compared.
    const Case cases[] = {
        {303, "land", "GET"},       {302, "/a/land", "GET"},   {301, "./b/../land", "GET"},
        {307, "/a/./land", "POST"}, {308, "land?x=1", "POST"},
    };
    Agent agent(settings());
    for (const Case& c : cases) {
        server.on("POST", "/a/go", [&](const httplib::Request&, httplib::Response& response) {
            response.status = c.status;
            response.set_header("Location", c.location);
        });
        // Clears the log so that last() below can't return a request of the row before.
        server.forget_requests();
        Request request = get(server.url() + "/a/go");
        request.method = Method::Post;
        request.body = R"({"n":1})";
        EXPECT_EQ(response_of(agent.perform(request)).status, 200) << c.location;
        const auto seen = server.last();
        EXPECT_EQ(seen.path, "/a/land") << c.location;
        EXPECT_EQ(seen.method, c.method) << c.location;
        EXPECT_EQ(seen.body, std::string(c.method) == "POST" ? request.body : "") << c.location;
    }

    server.on("GET", "/loop", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/loop");
    });
    server.forget_requests();
    const auto looped = agent.perform(get(server.url() + "/loop"));
    ASSERT_TRUE(std::holds_alternative<TransportError>(looped));
    // The first request plus ten redirects that are followed. The next redirect isn't followed,
    // and the call ends as a failure instead of handing back the 302.
    EXPECT_EQ(server.requests().size(), 1u + 10u);
}

TEST(HttpAgent, RefusesHeadersThatWouldSplitTheRequest) {
    LoopbackServer server;
    server.answer("GET", "/h", 200, "{}");
    Agent agent(settings());
    Request request = get(server.url() + "/h");
    // Sent as it stands, this value would end its line and start a second header. The agent must
    // refuse it before sending, so the server may not have seen any request, not even one with the
    // value altered.
    request.headers = {{"X-Note", "a\r\nX-Injected: 1"}};
    EXPECT_TRUE(std::holds_alternative<TransportError>(agent.perform(request)));
    EXPECT_TRUE(server.requests().empty());
}

// The certificates of a test authority, and of a server named "localhost" signed by it, made
// with the openssl tool in a fresh folder; plus one the server signed itself. The authority is
// also in a folder "trusted", under its hashed name as a system's trust store keeps it.
class Certificates {
public:
    Certificates() {
        // A local array, because mkdtemp writes the chosen name over the X's and so can't be given
        // a literal.
        char folder[] = "/tmp/velmora-tls-XXXXXX";
        dir_ = ::mkdtemp(folder);
        std::ofstream(dir_ / "names.ext") << "subjectAltName=DNS:localhost,DNS:origin.test\n";
        const std::string d = dir_.string();
        // -nodes leaves the private keys unencrypted, so a server can load them without asking for
        // a pass phrase.
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
        // Each step needs files from the ones before: the authority must exist before it can sign
        // the server's request, and the trust folder gets a copy of its certificate, which rehash
        // then links under the hashed name. The chain stops at the first command that fails, for
        // instance when openssl isn't installed, and ok() reports it.
        ok_ = run("openssl req -x509 " + key + " -keyout " + d + "/ca.key -out " + d +
                  "/ca.pem -days 2 -subj /CN=Test-Authority") &&
              run("openssl req " + key + " -keyout " + d + "/server.key -out " + d +
                  "/server.csr -subj /CN=localhost") &&
              run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
                  "/ca.key -CAcreateserial -days 2 -extfile " + d + "/names.ext -out " + d +
                  "/server.pem") &&
              run("openssl req -x509 " + key + " -keyout " + d + "/self.key -out " + d +
                  "/self.pem -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost") &&
              run("mkdir " + d + "/trusted && cp " + d + "/ca.pem " + d +
                  "/trusted/ && openssl rehash " + d + "/trusted");
    }
    ~Certificates() { std::filesystem::remove_all(dir_); }
    bool ok() const { return ok_; }
    std::string path(const char* name) const { return (dir_ / name).string(); }

private:
    static bool run(const std::string& command) {
        // The tool's output is thrown away and only the exit status counts, where 0 is success.
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }
    std::filesystem::path dir_;
    bool ok_ = false;
};

// One set for the whole process: the agent reads where its authorities are at its first https
// request, and keeps reading that folder.
const Certificates& certificates_for_tls() {
    // Made at the first call and kept until the process ends, when the destructor removes the
    // folder. Every test that uses https has to call this before its first such request, since the
    // variables must be in place by then.
    static const Certificates certificates;
    // A static, so the environment is changed once, on the first call, and after the certificates
    // exist. The file variable is removed so that no authorities named there are taken in addition
    // to the folder.
    static const bool trusted = [] {
        ::unsetenv("SSL_CERT_FILE");
        ::setenv("SSL_CERT_DIR", certificates.path("trusted").c_str(), 1);
        return true;
    }();
    (void)trusted;
    return certificates;
}

// Binds before starting the thread so that the port is known, and returns only once the server is
// running, so a client can connect straight away. The caller has to stop the server and join the
// thread: a std::thread destroyed while joinable ends the program.
std::string serve_tls(httplib::SSLServer& server, std::thread& thread) {
    server.Get("/t", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"tls":true})", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(1ms);
    return std::to_string(port);
}

TEST(HttpAgent, HttpsVerifiesThePeerAndItsName) {
    const Certificates& certificates = certificates_for_tls();
    ASSERT_TRUE(certificates.ok()) << "the openssl tool couldn't make the test certificates";
    const auto serve = serve_tls;
    // Both certificates name localhost. They differ in who signed them, so the second server can
    // fail only because its signer isn't trusted.
    httplib::SSLServer trusted(certificates.path("server.pem").c_str(),
                               certificates.path("server.key").c_str());
    httplib::SSLServer self_signed(certificates.path("self.pem").c_str(),
                                   certificates.path("self.key").c_str());
    std::thread a, b;
    const std::string port = serve(trusted, a);
    const std::string self_port = serve(self_signed, b);

    auto agent = std::make_unique<Agent>(settings());
    const auto good = response_of(agent->perform(get("https://localhost:" + port + "/t")));
    EXPECT_EQ(good.status, 200);
    EXPECT_EQ(good.body, R"({"tls":true})");
    EXPECT_EQ(response_of(agent->perform(get("https://localhost:" + port + "/t"))).status, 200);
    // The second request went over the first one's connection, so a single idle one remains.
    EXPECT_EQ(agent->idle_connections(), 1u);
    // The right authority, but not the name asked for; then a name no authority vouches for.
    for (const std::string& url :
         {"https://127.0.0.1:" + port + "/t", "https://localhost:" + self_port + "/t"}) {
        const auto reply = agent->perform(get(url));
        const auto* error = std::get_if<TransportError>(&reply);
        ASSERT_NE(error, nullptr) << url;
        // The word in the text shows that verification failed, and not something unrelated such as
        // a refused connection.
        EXPECT_NE(error->text.find("certificate"), std::string::npos) << error->text;
    }
    agent.reset();  // its idle connection would hold the server's worker until it times out
    trusted.stop();
    self_signed.stop();
    a.join();
    b.join();
}

// A proxy on loopback: it reads a request's head, keeps it, and either forwards a plain request
// given in absolute form or opens a CONNECT tunnel, both to the port asked for on 127.0.0.1
// whatever the host's name. A set `refusal` is the answer to every CONNECT instead.
class TinyProxy {
public:
    // Set up like RawServer: a port chosen by the system, and the thread started last, because
    // accept_all reads the listening socket.
    explicit TinyProxy(std::string refusal = "") : refusal_(std::move(refusal)) {
        listening_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        ::bind(listening_, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(listening_, 16);
        ::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        accepting_ = std::thread([this] { accept_all(); });
    }
    // The order matters. Accepting ends first, so no new entries are added. Shutting the client
    // sockets then wakes relays that wait for them, and the sockets are closed only after the
    // joins, since a closed descriptor's number could be given to another socket while a relay
    // still uses it. The mutex isn't held here, because a relay may need it to log a head before
    // it can finish.
    ~TinyProxy() {
        ::shutdown(listening_, SHUT_RDWR);
        ::close(listening_);
        accepting_.join();
        // No more are accepted: the lists stay as they are, and the relays may still log a head.
        for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
        for (auto& thread : relays_) thread.join();
        for (const int fd : open_) ::close(fd);
    }
    // Credentials are put in as given, so they must bring their own "@" at the end.
    std::string address(const std::string& credentials = "") const {
        return "http://" + credentials + "127.0.0.1:" + std::to_string(port_);
    }
    int connections() const { return connections_; }
    // The heads of the requests the proxy was given, in order.
    std::vector<std::string> heads() const {
        // Gives back a copy made under the lock, as relay threads may be adding heads at the same
        // time.
        std::lock_guard guard(mutex_);
        return heads_;
    }

private:
    static int connect_local(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        return fd;
    }
    static void send_all(int fd, std::string_view bytes) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    void accept_all() {
        for (;;) {
            const int fd = ::accept(listening_, nullptr, nullptr);
            if (fd < 0) return;
            // The new socket, its count and its thread are recorded as one step. The thread takes
            // the same lock before it logs a head, so no head appears before its connection has
            // been counted.
            std::lock_guard guard(mutex_);
            open_.push_back(fd);
            ++connections_;
            relays_.emplace_back([this, fd] { handle(fd); });
        }
    }

    // Runs on a thread of its own for each client. The head is read byte by byte so that nothing
    // after it is taken: in a tunnel the next bytes are the start of the TLS handshake and have to
    // be left for relay(). The head is logged before any decision, so refused requests are in the
    // list too.
    void handle(int client) {
        std::string head;
        char c = 0;
        while (!head.ends_with("\r\n\r\n") && ::recv(client, &c, 1, 0) == 1) head.push_back(c);
        {
            std::lock_guard guard(mutex_);
            heads_.push_back(head);
        }
        const std::string line = head.substr(0, head.find("\r\n"));
        const bool tunnel = line.starts_with("CONNECT ");
        const auto scheme = line.find("://");
        // A plain request must name the whole URL when it is sent to a proxy. One with only a path
        // is answered with 400, which makes an agent that sends the wrong form fail its test.
        if (!tunnel && scheme == std::string::npos)
            return send_all(client, "HTTP/1.1 400 No\r\n\r\n");
        if (tunnel && !refusal_.empty()) return send_all(client, refusal_);
        // "CONNECT host:port ..." or "GET http://host:port/path ..."
        const std::size_t host = tunnel ? 8 : scheme + 3;
        const std::size_t end = line.find_first_of("/ ", host);
        const std::string authority = line.substr(host, end - host);
        // Only the port is used, taken after the last colon, so the URL must name one. The origin
        // socket belongs to this function and is closed at its end, while the client's is in
        // `open_` and is left to the destructor.
        const int origin = connect_local(std::stoi(authority.substr(authority.rfind(':') + 1)));
        if (tunnel) {
            // Sent once the origin is connected. From here on the proxy only copies bytes and
            // doesn't look into them.
            send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n");
            relay(client, origin);
        } else {
            send_all(origin, origin_form(head));
            forward(client, origin);
        }
        ::close(origin);
    }

    // A plain request as the origin expects it: the path alone, the proxy's own header left out.
    static std::string origin_form(const std::string& head) {
        const std::string line = head.substr(0, head.find("\r\n"));
        const std::size_t path = line.find('/', line.find("://") + 3);
        std::string out = line.substr(0, line.find(' ') + 1) + line.substr(path) + "\r\n";
        std::string_view rest = std::string_view(head).substr(line.size() + 2);
        // Takes one line at a time together with its line end. The blank line that closes the head
        // is a line of two bytes here and is copied like the others, so the result is again a
        // complete head.
        while (!rest.empty()) {
            const std::string_view header = rest.substr(0, rest.find("\r\n") + 2);
            if (!header.starts_with("Proxy-Authorization:")) out += header;
            rest.remove_prefix(header.size());
        }
        return out;
    }

    // Answers back as they come, and each further request on the connection (heads only) on to
    // the same origin.
    void forward(int client, int origin) {
        // The head is gathered over many turns, one byte each, because it can arrive in pieces
        // while the origin is sending. It is passed on only when complete, since origin_form needs
        // the whole of it. Either side closing, or ten seconds without traffic, ends the loop.
        char buffer[16384];
        std::string head;
        for (;;) {
            pollfd both[2] = {{client, POLLIN, 0}, {origin, POLLIN, 0}};
            if (::poll(both, 2, 10000) <= 0) return;
            if (both[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(origin, buffer, sizeof(buffer), 0);
                if (got <= 0) return;
                send_all(client, std::string_view(buffer, static_cast<std::size_t>(got)));
            }
            if (both[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                char c = 0;
                if (::recv(client, &c, 1, 0) != 1) return;
                head.push_back(c);
                if (head.ends_with("\r\n\r\n")) {
                    {
                        std::lock_guard guard(mutex_);
                        heads_.push_back(head);
                    }
                    send_all(origin, origin_form(head));
                    head.clear();
                }
            }
        }
    }

    // Bytes each way until either side closes.
    static void relay(int a, int b) {
        char buffer[16384];
        for (;;) {
            pollfd both[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(both, 2, 10000) <= 0) return;
            for (int i = 0; i < 2; ++i) {
                // Hang-ups and errors are handled like data: recv then returns 0 or less and the
                // loop ends. If they were skipped, poll would return at once again and again.
                if (!(both[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t got = ::recv(both[i].fd, buffer, sizeof(buffer), 0);
                if (got <= 0) return;
                // The index 1 - i is the other side: what comes from 0 goes to 1 and the reverse.
                send_all(both[1 - i].fd, std::string_view(buffer, static_cast<std::size_t>(got)));
            }
        }
    }

    std::string refusal_;
    int listening_ = -1;
    int port_ = 0;
    std::thread accepting_;
    // Guards the three lists below while client threads run. It is mutable so that the const
    // heads() can lock it.
    mutable std::mutex mutex_;
    std::vector<int> open_;
    std::vector<std::thread> relays_;
    std::vector<std::string> heads_;
    std::atomic<int> connections_ = 0;
};

// One proxy variable set, every other one of them unset, for agents made meanwhile.
class ProxyEnv {
public:
    ProxyEnv(const std::string& name, const std::string& value) {
        // The loop's `name` hides the parameter only inside the loop, and the set() after it uses
        // the parameter. Clearing has to come first, because the variable to be set is usually one
        // of those cleared.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            env_.unset(name);
        env_.set(name, value);
    }

private:
    testing_support::ScopedEnv env_;
};

TEST(HttpProxy, APlainRequestGoesToTheProxyInAbsoluteFormWithItsCredentials) {
    LoopbackServer origin;
    origin.answer("GET", "/p", 200, R"({"via":"proxy"})");
    TinyProxy proxy;
    const std::string url = "http://origin.test:" + std::to_string(origin.port()) + "/p?x=1";
    std::optional<Agent> agent;
    {
        // The variable is gone again before the first request, so the agent must have read it when
        // it was made. In the credentials, "@" and ":" are percent-escaped, as they would
        // otherwise be taken for the separators of the URL.
        const ProxyEnv env("http_proxy", proxy.address("al%40ce:p%3Ass@"));
        agent.emplace(settings());
    }
    for (int i = 0; i < 2; ++i) {
        const auto response = response_of(agent->perform(get(url)));
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, R"({"via":"proxy"})");
    }
    EXPECT_EQ(proxy.connections(), 1) << "the second request reuses the connection to the proxy";
    for (const std::string& head : proxy.heads()) {
        EXPECT_TRUE(head.starts_with("GET " + url + " HTTP/1.1\r\n")) << head;
        // "al@ce:p:ss"
        EXPECT_NE(head.find("\r\nProxy-Authorization: Basic YWxAY2U6cDpzcw==\r\n"),
                  std::string::npos)
            << head;
    }
    EXPECT_EQ(proxy.heads().size(), 2u);
    EXPECT_EQ(origin.last().path, "/p");
    // The Host header names the origin, not the proxy that the connection goes to.
    EXPECT_EQ(origin.last().header("Host"), "origin.test:" + std::to_string(origin.port()));
    EXPECT_FALSE(origin.last().has_header("Proxy-Authorization"));
}

TEST(HttpProxy, HttpsTunnelsThroughConnectAndVerifiesTheOrigin) {
    const Certificates& certificates = certificates_for_tls();
    ASSERT_TRUE(certificates.ok()) << "the openssl tool couldn't make the test certificates";
    httplib::SSLServer server(certificates.path("server.pem").c_str(),
                              certificates.path("server.key").c_str());
    std::thread serving;
    const std::string port = serve_tls(server, serving);
    {
        // The inner scope orders the teardown: the agent is reset first, which closes its tunnels,
        // then the proxy ends its relays, and only after that is the server stopped. An open
        // tunnel would keep the server's worker waiting.
        TinyProxy proxy;
        std::optional<Agent> agent;
        {
            const ProxyEnv env("HTTPS_PROXY", proxy.address("u:secret@"));
            agent.emplace(settings());
        }
        const auto response =
            response_of(agent->perform(get("https://origin.test:" + port + "/t")));
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, R"({"tls":true})");
        // The tunnel ends at the origin, whose certificate names origin.test but not this one.
        const auto reply = agent->perform(get("https://other.test:" + port + "/t"));
        const auto* error = std::get_if<TransportError>(&reply);
        ASSERT_NE(error, nullptr);
        EXPECT_NE(error->text.find("certificate"), std::string::npos) << error->text;
        const auto heads = proxy.heads();
        // The failed request is in the list as well, because its tunnel was opened before the
        // certificate could be checked. It also shows that the tunnel to origin.test wasn't reused
        // for another name.
        ASSERT_EQ(heads.size(), 2u);
        // Compared as a whole, so that the proxy is shown the host and port but nothing of the
        // request itself, such as its method or path.
        EXPECT_EQ(heads[0], "CONNECT origin.test:" + port + " HTTP/1.1\r\nHost: origin.test:" +
                                port + "\r\nProxy-Authorization: Basic dTpzZWNyZXQ=\r\n\r\n");
        agent.reset();
    }
    server.stop();
    serving.join();
}

TEST(HttpProxy, ARefusedTunnelIsAFailureNamingTheStatusButNotTheCredentials) {
    TinyProxy proxy(
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n"
        "Content-Length: 0\r\n\r\n");
    std::optional<Agent> agent;
    {
        const ProxyEnv env("all_proxy", proxy.address("walter:hunter2@"));
        agent.emplace(settings());
    }
    // The proxy refuses before it connects anywhere, so nothing has to listen on this port. The
    // 407 is reported as a transport failure, because it comes from the proxy and isn't the
    // origin's answer.
    const auto reply = agent->perform(get("https://origin.test:9/t"));
    const auto* error = std::get_if<TransportError>(&reply);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->text.find("407"), std::string::npos) << error->text;
    for (const char* secret : {"walter", "hunter2", "d2KheYMqYgm1obPixvF="})
        EXPECT_EQ(error->text.find(secret), std::string::npos) << error->text;
    EXPECT_EQ(proxy.heads().size(), 1u);
}

TEST(HttpProxy, AProxyOfAnotherKindFailsRatherThanConnectingDirectly) {
    LoopbackServer origin;
    origin.answer("GET", "/p", 200, "{}");
    std::optional<Agent> agent;
    {
        // Making the agent doesn't fail with an unusable proxy setting. The error comes with each
        // request that would need the proxy, so no server has to run at this address.
        const ProxyEnv env("http_proxy", "socks5://u:pw@127.0.0.1:1080");
        agent.emplace(settings());
    }
    const auto reply = agent->perform(get("http://origin.test:" + std::to_string(origin.port())));
    const auto* error = std::get_if<TransportError>(&reply);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->text.find("not supported"), std::string::npos) << error->text;
    EXPECT_EQ(error->text.find("pw"), std::string::npos) << error->text;
    // Loopback is reached directly all the same.
    EXPECT_EQ(response_of(agent->perform(get(origin.url() + "/p"))).status, 200);
}

TEST(HttpProxy, EachSchemeTakesItsVariableAndNoProxyListsWhoIsReachedDirectly) {
    using platform::http::detail::Proxies;
    using Env = std::vector<std::pair<const char*, const char*>>;
    struct Case {
        Env env;
        const char* url;
        const char* proxy;  // host:port, or empty for a direct connection
    };
    const Case cases[] = {
        {{{"http_proxy", "p:1"}}, "http://a.example/", "p:1"},
        {{{"HTTP_PROXY", "p:1"}}, "http://a.example/", ""},
        {{{"http_proxy", "p:1"}}, "https://a.example/", ""},
        {{{"HTTPS_PROXY", "p:2"}}, "https://a.example/", "p:2"},
        {{{"https_proxy", "p:2"}, {"HTTPS_PROXY", "q:3"}}, "https://a.example/", "p:2"},
        {{{"ALL_PROXY", "p:4"}}, "http://a.example/", "p:4"},
        {{{"all_proxy", "http://p"}, {"https_proxy", "q:5"}}, "https://a.example/", "q:5"},
        {{{"all_proxy", "http://p"}}, "https://a.example/", "p:80"},
        {{{"all_proxy", "[::2]:8"}}, "https://a.example/", "[::2]:8"},
        {{{"all_proxy", ""}}, "https://a.example/", ""},
    };
    for (const Case& c : cases) {
        // The lookup is passed in, so the rows don't touch the real environment. It returns null
        // for a variable the row doesn't list, as getenv does, which keeps "unset" apart from "set
        // but empty".
        const Proxies proxies([&](const char* name) -> const char* {
            for (const auto& [key, value] : c.env)
                if (std::string_view(key) == name) return value;
            return nullptr;
        });
        std::string error;
        const auto url = platform::http::detail::parse_url(c.url, error);
        ASSERT_TRUE(url) << error;
        const auto choice = proxies.for_url(*url);
        EXPECT_EQ(choice.error, "") << c.url;
        EXPECT_EQ(choice.proxy ? choice.proxy->key() : "", c.proxy)
            << c.env[0].first << " " << c.url;
    }

    using platform::http::detail::bypasses_proxy;
    struct Bypass {
        const char* no_proxy;
        const char* host;
        bool direct;
    };
    const Bypass table[] = {
        {"", "velmora.example.com", false},
        {"velmora.example.com", "velmora.example.com", true},
        {"example.com", "velmora.example.com", true},
        {".example.com", "velmora.example.com", true},
        {".example.com", "example.com", true},
        {"example.com", "badexample.com", false},
        {"example.com", "example.com.evil", false},
        {"a.test, Example.COM ,b.test", "api.example.com", true},
        {"a.test,b.test", "c.test", false},
        {"*", "anything.example", true},
        {"10.0.0.1", "10.0.0.1", true},
        {"10.0.0.1", "10.0.0.2", false},
        {"", "localhost", true},
        {"", "127.0.0.1", true},
        {"", "127.8.9.10", true},
        {"", "::1", true},
        {"", "0:0::1", true},
        {"", "128.0.0.1", false},
    };
    for (const Bypass& b : table)
        EXPECT_EQ(bypasses_proxy(b.no_proxy, b.host), b.direct) << b.no_proxy << " / " << b.host;
}

}  // namespace
