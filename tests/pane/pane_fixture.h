#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop.h"
#include "main/velmora.h"
#include "service.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "ui/test_app_context.h"

namespace pane_test {

inline constexpr const char* kKey = "test-key";
inline constexpr const char* kDid = "did:plc:dev7x2kq4m5n6p7r8s9t0v1w";

// A pane in a headless app, with a home folder of its own (the settings file lands there), the
// stand-in service on loopback, and every AccountAction the pane emits.
class PaneTest : public ::testing::Test {
protected:
    PaneTest();
    ~PaneTest() override;

    // Starts the service (again, on the same port, once it was stopped).
    void start_service(devservice::Options options = {});
    void stop_service();
    // Signs the pane out and starts the service anew; the events so far are forgotten.
    void fresh_service(devservice::Options options = {});
    std::string url() const { return url_; }
    int port() const { return port_; }
    // Faults for the next requests: {"unauthorized": 1, "only": "home.get"}.
    void faults(const api::Json& body);
    // Requests the service has answered so far whose line holds `fragment`.
    std::size_t requests(const std::string& fragment) const;

    // The login of the service's fixed key, as an account given by the environment would be.
    api::Login key_login() const;
    // A pane with a client for `login` (the key's when none is given).
    void give_client(std::optional<api::Login> login = std::nullopt);
    // Signs the pane out: no idle connection of its client then keeps a test's own server from
    // stopping.
    void drop_client() {
        with_pane([](Velmora& p, ui::Context<Velmora>& c) {
            p.sign_out(c);
            p.messenger.reset();
        });
        cx.run_until_parked();
    }
    // The owning root view on the pane's service address, its sign-ins coming from `storage`.
    void own(accounts::Storage storage);

    template <class F>
    void with_pane(F&& fn) {
        pane.update(cx, [&](Velmora& p, ui::Context<Velmora>& pcx) { fn(p, pcx); });
    }
    const Velmora& read() { return pane.read(cx); }
    // Puts `text` into the composer as typing would, its change event included.
    void type_into_composer(const std::string& text);
    // Signs in with the key and applies the session as the root view does, first agent current.
    void signed_in_pane();

    std::vector<AccountAction::SignedIn> signed_in() const;
    std::vector<AccountAction::SignedOut> signed_out() const;
    std::optional<api::Json> setting(const std::string& key) const;
    std::filesystem::path settings_file() const;

    testing_support::TempDir home;
    testing_support::ScopedEnv env;
    ui::TestAppContext cx;
    ui::Entity<Velmora> pane;
    std::optional<ui::Entity<Desktop>> root;
    std::vector<AccountAction> events;
    int redraws = 0;

private:
    std::unique_ptr<devservice::Service> service_;
    std::shared_ptr<std::vector<std::string>> log_;
    std::shared_ptr<std::mutex> log_mutex_;
    std::string url_;
    int port_ = 0;
    std::vector<ui::Subscription> links_;
};

}  // namespace pane_test
