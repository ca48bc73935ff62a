#include "pane_fixture.h"

#include "preferences/preferences.h"

#include <chrono>
#include <thread>

namespace pane_test {

// The environment is set inside the initializer of pane, before the entity is created, so the pane
// starts with the temporary home and without settings from the machine running the tests. This
// relies on home, env and cx being declared before pane.
PaneTest::PaneTest()
    : pane((env.set("HOME", home.path().string())
                .unset("XDG_CONFIG_HOME")
                .unset("VELMORA_URL")
                .unset("VELMORA_API_KEY")
                .unset("VELMORA_AGENT"),
            cx.new_entity<Velmora>([](ui::Context<Velmora>& c) { return Velmora::blank(c); }))),
      log_(std::make_shared<std::vector<std::string>>()),
      log_mutex_(std::make_shared<std::mutex>()) {
    links_.push_back(
        cx.subscribe_entity(pane.id(), typeid(AccountAction), [this](ui::App&, const void* event) {
            // The cast holds because the subscription is for exactly this event type. The event is
            // copied, since the pointer is only known to be good during the call.
            events.push_back(*static_cast<const AccountAction*>(event));
            return true;
        }));
    links_.push_back(cx.observe_entity(pane.id(), [this](ui::App&) {
        ++redraws;
        return true;
    }));
}

PaneTest::~PaneTest() {
    // Answers still on their way land before the service goes, and no idle connection of the
    // pane's client keeps the service waiting when it stops.
    cx.run_until_parked();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        p.sign_out(c);  // finished tasks kept in the pane hold client copies too
        p.messenger.reset();
    });
    cx.run_until_parked();
    stop_service();
}

// The port is kept, so the service returns at the same address. Events are cleared last, which
// also drops those the sign-out emitted. The log is not cleared: requests() goes on counting
// across the restart.
void PaneTest::fresh_service(devservice::Options options) {
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        p.sign_out(c);
        p.messenger.reset();
    });
    cx.run_until_parked();
    stop_service();
    start_service(std::move(options));
    events.clear();
}

void PaneTest::start_service(devservice::Options options) {
    options.key = kKey;
    // The callback holds the log and its mutex by shared pointer and not through the fixture, so
    // both last as long as the service may write to them.
    options.log = [log = log_, mutex = log_mutex_](const std::string& line) {
        std::lock_guard lock(*mutex);
        log->push_back(line);
    };
    service_ = std::make_unique<devservice::Service>(std::move(options));
    std::string error;
    ASSERT_TRUE(service_->start(port_, &error)) << error;
    // port_ is 0 on the first start and then takes the port the service reports; later starts ask
    // for that same one.
    port_ = service_->port();
    url_ = service_->base_url();
    // Wait until it answers: a service stopped before it listens would never stop.
    httplib::Client http("127.0.0.1", port_);
    for (int i = 0; i < 200 && !http.Get("/dev/faults"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    with_pane([&](Velmora& p, ui::Context<Velmora>&) { p.base_url = url_; });
}

// Does nothing when no service is held, so a test may stop it early and the destructor can still
// call this.
void PaneTest::stop_service() {
    if (service_) service_->stop();
    service_.reset();
}

void PaneTest::faults(const api::Json& body) {
    httplib::Client http("127.0.0.1", port_);
    auto got = http.Post("/dev/faults", body.dump(), "application/json");
    ASSERT_TRUE(got && got->status == 200);
}

// Counts lines, not occurrences: a line that holds the fragment twice adds one.
std::size_t PaneTest::requests(const std::string& fragment) const {
    std::lock_guard lock(*log_mutex_);
    std::size_t n = 0;
    for (const auto& line : *log_) n += line.find(fragment) != std::string::npos;
    return n;
}

api::Login PaneTest::key_login() const { return api::Login{url_, "", kKey, "", ""}; }

// Replaces any earlier client but does not sign in. The default login uses the service's address,
// so start the service first.
void PaneTest::give_client(std::optional<api::Login> login) {
    with_pane(
        [&](Velmora& p, ui::Context<Velmora>&) { p.client.emplace(login.value_or(key_login())); });
}

void PaneTest::type_into_composer(const std::string& text) {
    read().composer.update(cx, [&](input::TextInput& input, ui::Context<input::TextInput>& icx) {
        // There is no window here, hence the null one. Running until parked afterwards lets the
        // pane handle the change event before the test goes on.
        input::ViewHost host(nullptr, icx);
        input.set_text(text, host);
    });
    cx.run_until_parked();
}

// The address is copied from the pane at this moment, so start the service before. The pane gets
// only a weak handle; root is what keeps the Desktop alive.
void PaneTest::own(accounts::Storage storage) {
    root = cx.new_entity<Desktop>([&](ui::Context<Desktop>&) {
        Desktop desktop;
        desktop.url = read().base_url;
        desktop.accounts.url = desktop.url;
        desktop.accounts.storage = storage;
        return desktop;
    });
    with_pane([&](Velmora& p, ui::Context<Velmora>&) { p.owner = root->downgrade(); });
}

// Needs a running service and no earlier SignedIn among the events, as exactly one is expected.
// The session arrives as that event, and its fields are copied into the pane by hand.
void PaneTest::signed_in_pane() {
    give_client();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.load_session(c); });
    cx.run_until_parked();
    const auto sessions = signed_in();
    ASSERT_EQ(sessions.size(), 1u);
    const api::Session session = sessions.back().session;
    with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
        p.signed_in = true;
        p.account_handle = session.handle;
        p.connecting = false;
        p.offline = false;
        p.agents = session.agents;
        p.handles = session.agent_handles;
        p.labels = session.agent_labels;
        if (!p.agents.empty()) p.agent = p.agents.front();
        p.load_modes(c);
        p.load_picker(c);
        p.load_threads(true, c);
    });
    cx.run_until_parked();
}

std::vector<AccountAction::SignedIn> PaneTest::signed_in() const {
    std::vector<AccountAction::SignedIn> out;
    for (const auto& e : events)
        if (auto* s = std::get_if<AccountAction::SignedIn>(&e.action)) out.push_back(*s);
    return out;
}

std::vector<AccountAction::SignedOut> PaneTest::signed_out() const {
    std::vector<AccountAction::SignedOut> out;
    for (const auto& e : events)
        if (auto* s = std::get_if<AccountAction::SignedOut>(&e.action)) out.push_back(*s);
    return out;
}

std::optional<api::Json> PaneTest::setting(const std::string& key) const {
    return preferences::get(key);
}

std::filesystem::path PaneTest::settings_file() const { return *preferences::file(); }

}  // namespace pane_test
