#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/desktop.h"
#include "main/velmora.h"
#include "platform/keychain/keychain.h"
#include "service.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "ui/test_app_context.h"

namespace desktop_test {

inline constexpr const char* kKeyA = "key-a";
inline constexpr const char* kKeyB = "key-b";
inline constexpr const char* kDidA = "did:plc:dev7x2kq4m5n6p7r8s9t0v1w";
inline constexpr const char* kHandleA = "dev.velmora.test";
inline constexpr const char* kDidB = "did:plc:second0account000000000";
inline constexpr const char* kHandleB = "second.velmora.test";

// Two stand-in services, one per account, behind one loopback address: a request carrying the
// second account's key goes to the second, everything else to the first.
class Front {
public:
    Front(int first, int second);
    ~Front();
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    void forward(const httplib::Request& req, httplib::Response& res);
    httplib::Server server_;
    std::thread thread_;
    int first_, second_, port_ = 0;
};

// The lines the first stand-in service logged, one per request: method, path, status.
struct Log {
    std::mutex mutex;
    std::vector<std::string> lines;
};

// A main window's root view in a headless app, on the front address, with an in-memory keychain
// holding the given sign-ins (newest first) and a home folder of its own.
class DesktopTest : public ::testing::Test {
protected:
    DesktopTest();
    ~DesktopTest() override;

    api::Login login_a() const { return {url(), kDidA, kKeyA, kHandleA, ""}; }
    api::Login login_b() const { return {url(), kDidB, kKeyB, kHandleB, ""}; }
    std::string url() const { return front_->url(); }

    // Saves the sign-ins, then opens the main window.
    void open(const std::vector<api::Login>& saved);
    // A POST to a control of the first service.
    void control(const std::string& path, const api::Json& body);

    const Desktop& desktop() { return root->read(cx); }
    ui::Entity<Velmora> shown();
    const Velmora& pane() { return shown().read(cx); }
    template <class F>
    void with_pane(F&& fn) {
        shown().update(cx, [&](Velmora& p, ui::Context<Velmora>& pcx) { fn(p, pcx); });
    }
    void emit(const ui::Entity<Velmora>& pane, AccountAction action);
    // Requests the first service has answered so far whose line holds `fragment`.
    std::size_t requests(const std::string& fragment) const;
    // The sign-ins the keychain holds now.
    std::vector<api::Login> stored();
    void settle() { cx.run_until_parked(); }

    testing_support::TempDir home;
    testing_support::ScopedEnv env;
    std::shared_ptr<platform::MemoryKeychain> keychain;
    ui::TestAppContext cx;
    ui::Window* window = nullptr;
    std::optional<ui::Entity<Desktop>> root;

private:
    std::shared_ptr<Log> log_;
    std::unique_ptr<devservice::Service> a_, b_;
    std::unique_ptr<Front> front_;
};

}  // namespace desktop_test
