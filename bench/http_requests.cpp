// Small service calls over loopback: one client whose copies share their connections, against a
// fresh agent (and with it a new connection) for every call.
#include "api/client.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <memory>
#include <thread>

namespace {

// Calls in one iteration. The item counts multiply by it, so rates are per call: 5 iterations
// report 5000 items.
constexpr int kCalls = 1000;

// One loopback server for the whole program.
class Server {
public:
    Server() {
        // The server closes a connection after this many requests; a low limit would force the
        // shared client to reconnect in the middle of a measurement.
        server_.set_keep_alive_max_count(1000000);
        server_.set_tcp_nodelay(true);
        server_.Get("/xrpc/ai.velmora.messenger.get",
                    [](const httplib::Request&, httplib::Response& response) {
                        response.set_content(R"({"on":true,"rows":[]})", "application/json");
                    });
        // The system picks a free port. Binding comes before the thread starts, so port_ is set
        // before url() can read it.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Server() {
        // Stopping makes listen_after_bind return; joining first would wait forever.
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

Server& server() {
    static Server instance;
    return instance;
}

void BM_SharedClient(benchmark::State& state) {
    const api::Client client({server().url(), "did:plc:b", "tok", "b", ""});
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            const api::Client copy = client;
            auto answer = copy.get("ai.velmora.messenger.get");
            if (!answer) {
                state.SkipWithError("call failed");
                return;
            }
            benchmark::DoNotOptimize(answer);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
// Wall time, because much of a call is spent waiting on the server's thread, which the CPU time of
// this thread leaves out.
BENCHMARK(BM_SharedClient)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FreshAgentPerCall(benchmark::State& state) {
    // The request is built once, outside the timed loop.
    platform::http::Request request;
    request.url = server().url() + "/xrpc/ai.velmora.messenger.get";
    request.headers = {{"Authorization", "Bearer tok"}};
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            // The agent dies at the end of each pass, so its setup and teardown are both timed.
            const platform::http::Agent agent(api::connection_settings());
            auto answer = api::exchange(agent, request);
            if (!answer) {
                state.SkipWithError("call failed");
                return;
            }
            // Parsing is timed along with the exchange.
            auto value = api::body_json(answer->body);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_FreshAgentPerCall)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
