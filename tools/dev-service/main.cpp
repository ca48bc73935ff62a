// velmora-dev-service: the local stand-in of the Velmora service, on 127.0.0.1.
// The first line on standard output is the base URL; requests are logged to standard error.
#include "long_thread.h"
#include "service.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Printed to standard output for --help and to standard error after a mistake. A new option needs
// both a line here and a branch in the loop of main, as nothing ties the two together.
const char kUsage[] =
    "usage: velmora-dev-service [options]\n"
    "  --port N               port on 127.0.0.1 (0, the default: any free one)\n"
    "  --key KEY              a development key accepted as bearer token\n"
    "  --time-scale F         multiply every delay of a run by F (0.05: twenty times faster)\n"
    "  --per-poll N           each poll of a run moves it on N steps, whatever the time\n"
    "  --fixture PATH         the world as JSON (default: the built-in one)\n"
    "  --second-fixture PATH  the second account's world as JSON\n"
    "  --long-thread N        put a generated thread of N turns first in the first agent's list\n"
    "  --auto-approve N       the Nth poll of a device sign-in approves it by itself\n"
    "  --deny-sign-in         device sign-ins are turned down\n"
    "  --expire-sign-in       device sign-ins answer that the link expired\n"
    "  --sign-in-expires S    seconds a device sign-in link lives (default 600)\n"
    "  --offer-update         offer the fixture's update on /desktop/release.json\n"
    "  --bluesky-disconnected the Bluesky feed asks to reconnect the account\n"
    "  --latency MS           wait that long before every answer\n"
    "  --share-503 P          answer that share of requests (0 to 1) with 503\n"
    "  --faults JSON          any faults, as POST /dev/faults takes them\n";

// Ends the process with status 2, while a service that can't start gives 1. Being noreturn, it
// lets callers use a checked value straight afterwards without another branch.
[[noreturn]] void usage_error(const std::string& text) {
    std::fprintf(stderr, "velmora-dev-service: %s\n%s", text.c_str(), kUsage);
    std::exit(2);
}

// The whole text has to be consumed: "12" passes, while "12ms" and an empty argument end in the
// usage error. Ranges are left to the callers, which also cut off fractions when they convert to
// int.
double number(const std::string& flag, const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (!*text || *end) usage_error(flag + " takes a number");
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    using devservice::Json;
    devservice::Options options;
    int port = 0;
    int long_thread = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Takes the argument after the flag and moves i past it, so the loop doesn't read the
        // value as a flag. Call it once for each value an option needs, and only for options that
        // take one.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usage_error(flag + " needs a value");
            return argv[++i];
        };
        if (flag == "--help" || flag == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (flag == "--port") {
            port = static_cast<int>(number(flag, value()));
        } else if (flag == "--key") {
            options.key = value();
        } else if (flag == "--time-scale") {
            options.pacing.time_scale = number(flag, value());
            // Zero is accepted.
            if (options.pacing.time_scale < 0) usage_error("--time-scale can't be negative");
        } else if (flag == "--per-poll") {
            const double steps = number(flag, value());
            // The range is checked while the number is still a double, because converting a
            // negative or too large one to unsigned is undefined. A fraction is dropped
            // afterwards, so 2.7 becomes 2.
            if (steps < 0 || steps > 1000) usage_error("--per-poll takes 0 to 1000");
            options.pacing.per_poll = static_cast<unsigned>(steps);
        } else if (flag == "--fixture") {
            const std::string path = value();
            // Read in binary so that the bytes arrive unchanged. Only opening the file is checked
            // here, not whether it holds JSON.
            std::ifstream in(path, std::ios::binary);
            if (!in) usage_error("can't read " + path);
            std::ostringstream text;
            text << in.rdbuf();
            options.fixture = text.str();
        } else if (flag == "--second-fixture") {
            const std::string path = value();
            std::ifstream in(path, std::ios::binary);
            if (!in) usage_error("can't read " + path);
            std::ostringstream text;
            text << in.rdbuf();
            options.second_fixture = text.str();
        } else if (flag == "--long-thread") {
            const double turns = number(flag, value());
            if (turns < 1 || turns > 100000) usage_error("--long-thread takes 1 to 100000");
            long_thread = static_cast<int>(turns);
        } else if (flag == "--auto-approve") {
            options.sign_in.auto_approve_after = static_cast<int>(number(flag, value()));
        } else if (flag == "--deny-sign-in") {
            options.sign_in.deny = true;
        } else if (flag == "--expire-sign-in") {
            options.sign_in.expire = true;
        } else if (flag == "--sign-in-expires") {
            options.sign_in.expires_in = number(flag, value());
        } else if (flag == "--offer-update") {
            options.offer_update = true;
        } else if (flag == "--bluesky-disconnected") {
            options.bluesky_disconnected = true;
        } else if (flag == "--latency") {
            options.faults.latency_ms = static_cast<int>(number(flag, value()));
        } else if (flag == "--share-503") {
            options.faults.share_503 = number(flag, value());
        } else if (flag == "--faults") {
            // This text is what the user sees when the argument isn't JSON at all, since
            // faults_from_json isn't called then. Otherwise that function gets the string to put
            // its own reason in.
            std::string error = "--faults takes a JSON object";
            const Json json = Json::parse(value(), nullptr, false);
            auto faults =
                json.is_discarded() ? std::nullopt : devservice::faults_from_json(json, &error);
            if (!faults) usage_error(error);
            // Replaces the whole set, so a --latency or --share-503 given earlier is lost, while
            // one given later is applied on top.
            options.faults = *faults;
        } else {
            usage_error("unknown option " + flag);
        }
    }

    // Done after the loop so that --fixture and --long-thread work in either order. An empty
    // fixture stands for the built-in one, which has to be fetched here because the thread is
    // added to its text.
    if (long_thread > 0) {
        std::string error;
        auto world = devservice::with_long_thread(
            options.fixture.empty() ? devservice::builtin_fixture() : options.fixture, long_thread,
            &error);
        if (!world) usage_error(error);
        options.fixture = std::move(*world);
    }

    // Block the stop signals before any thread starts, then wait for one here.
    sigset_t stops;
    // A new thread inherits the signal mask of the one that creates it. Blocking here, before the
    // service exists, keeps SIGINT and SIGTERM pending for sigwait; with a thread that left them
    // unblocked, the default action could end the process without service.stop().
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    devservice::Service service(std::move(options));
    std::string error;
    if (!service.start(port, &error)) {
        std::fprintf(stderr, "velmora-dev-service: %s\n", error.c_str());
        return 1;
    }
    // Printed only once start has succeeded, so a line on standard output means the service is up.
    // std::endl flushes it, which matters when the output is a pipe: the program blocks next, and
    // a buffered line would stay unseen.
    std::cout << service.base_url() << std::endl;

    int signal = 0;
    // The main thread sleeps here until a stop signal arrives. Shutdown then runs as ordinary code
    // rather than inside a signal handler, so stop may take locks and join threads.
    sigwait(&stops, &signal);
    service.stop();
    return 0;
}
