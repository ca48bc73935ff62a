/*
 * Builds the world the desktop tests run in: two in-process services with one account each, a
 * loopback proxy that gives both a single address, and a headless app whose main window uses that
 * address. The constructor starts the services before the proxy, which needs their ports, and sets
 * the environment before a window exists; open() then seeds the keychain and creates the window.
 * Requests go from the view through the proxy to one of the services, and the first service's log
 * is what requests() counts. Opening and emitting end with settle(), so a test can assert right
 * after them.
 */
#include "desktop_fixture.h"

#include <chrono>

#include "accounts/accounts.h"
#include "theme/theme.h"

namespace desktop_test {

namespace {

std::unique_ptr<devservice::Service> service(const char* key, std::string fixture,
                                             std::shared_ptr<Log> log = nullptr) {
    devservice::Options options;
    options.key = key;
    options.fixture = std::move(fixture);
    options.sign_in.auto_approve_after = 1;
    options.offer_update = true;
    // The callback keeps its own reference to the log, and its lock pairs with the one in
    // requests().
    options.log = [log](const std::string& line) {
        if (!log) return;
        std::lock_guard lock(log->mutex);
        log->lines.push_back(line);
    };
    auto s = std::make_unique<devservice::Service>(std::move(options));
    std::string error;
    // ASSERT_TRUE can't be used in a function that returns a value, so a failed start is recorded
    // and the fixture carries on.
    EXPECT_TRUE(s->start(0, &error)) << error;
    return s;
}

std::string second_world() {
    api::Json world = api::Json::parse(devservice::builtin_fixture());
    world["account"]["did"] = kDidB;
    world["account"]["handle"] = kHandleB;
    return world.dump();
}

}  // namespace

Front::Front(int first, int second) : first_(first), second_(second) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        forward(req, res);
    };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    // Binding happens before the thread starts, so port_ is already set when url() is first
    // called.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Front::~Front() {
    // stop() makes the listening call return, which join() waits for; destroying a thread that was
    // not joined would end the program.
    server_.stop();
    thread_.join();
}

void Front::forward(const httplib::Request& req, httplib::Response& res) {
    // A request without the header, or with a token gained by signing in, doesn't match and goes
    // to the first service.
    const bool second = req.get_header_value("Authorization") == std::string("Bearer ") + kKeyB;
    httplib::Client backend("127.0.0.1", second ? second_ : first_);
    httplib::Headers headers;
    for (const auto& [name, value] : req.headers) {
        if (name == "Authorization" || name == "Content-Type") headers.emplace(name, value);
    }
    const httplib::Result got = req.method == "POST"
                                    ? backend.Post(req.target.c_str(), headers, req.body,
                                                   req.get_header_value("Content-Type").c_str())
                                    : backend.Get(req.target.c_str(), headers);
    // False means the backend gave no answer at all; its own error statuses are passed on below.
    if (!got) {
        res.status = 502;
        return;
    }
    // Addresses in answers (the sign-in link) name the front.
    std::string body = got->body;
    const std::string backend_url = "http://127.0.0.1:" + std::to_string(second ? second_ : first_);
    for (std::size_t at = body.find(backend_url); at != std::string::npos;
         at = body.find(backend_url, at))
        body.replace(at, backend_url.size(), url());
    res.status = got->status;
    res.set_content(body, got->get_header_value("Content-Type").c_str());
    // Other headers are left behind: a Content-Length, for one, would describe the body before its
    // addresses were replaced.
    for (const auto& [name, value] : got->headers)
        if (name == "Retry-After") res.set_header(name.c_str(), value);
}

DesktopTest::DesktopTest()
    : keychain(std::make_shared<platform::MemoryKeychain>()),
      log_(std::make_shared<Log>()),
      a_(service(kKeyA, "", log_)),
      b_(service(kKeyB, second_world())),
      front_(std::make_unique<Front>(a_->port(), b_->port())) {
    env.set("HOME", home.path().string())
        .unset("XDG_CONFIG_HOME")
        .unset("VELMORA_API_KEY")
        .unset("VELMORA_AGENT")
        .unset("VELMORA_THEME")
        .set("VELMORA_URL", url() + "//");
    cx.set_global(Theme::light());
}

DesktopTest::~DesktopTest() {
    // Pending work runs out while the services still answer, and the proxy goes before the
    // services it forwards to.
    settle();
    if (window) window->close();
    settle();
    root.reset();
    front_.reset();
    a_->stop();
    b_->stop();
}

void DesktopTest::open(const std::vector<api::Login>& saved) {
    accounts::Accounts store = accounts::Accounts::load(url(), keychain);
    // The sign-in selected last becomes the newest, so the list is saved backwards: for {a, b}, b
    // goes in first and a ends in front. A failed assertion leaves only this method, with window
    // still null.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) ASSERT_TRUE(store.select(*it));
    window = &cx.open_window({1100, 760}, [&](ui::Window& w, ui::App& app) {
        return app.new_entity<Desktop>(
            [&](ui::Context<Desktop>& c) { return Desktop::create(w, c, keychain); });
    });
    root = window->root<Desktop>();
    settle();
}

void DesktopTest::control(const std::string& path, const api::Json& body) {
    httplib::Client http("127.0.0.1", a_->port());
    auto got = http.Post(path.c_str(), body.dump(), "application/json");
    ASSERT_TRUE(got && got->status == 200) << path;
}

ui::Entity<Velmora> DesktopTest::shown() { return *desktop().current; }

void DesktopTest::emit(const ui::Entity<Velmora>& pane, AccountAction action) {
    pane.update(cx, [&](Velmora&, ui::Context<Velmora>& pcx) { pcx.emit(std::move(action)); });
    settle();
}

std::size_t DesktopTest::requests(const std::string& fragment) const {
    std::lock_guard lock(log_->mutex);
    std::size_t n = 0;
    // A line counts once, however often it holds the fragment.
    for (const std::string& line : log_->lines) n += line.find(fragment) != std::string::npos;
    return n;
}

std::vector<api::Login> DesktopTest::stored() {
    return accounts::Accounts::load(url(), keychain).here();
}

}  // namespace desktop_test
