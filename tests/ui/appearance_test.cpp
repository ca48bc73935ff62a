// The desktop's light or dark setting reaches an open window without the window waiting for it:
// a stand-in portal on a private session bus answers the colour-scheme question only once the
// window is open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "ui/application.h"
#include "ui/div.h"
#include "ui/window.h"

// After ui/: Qt's keyword macros would rename the framework's emit.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

using namespace std::chrono_literals;

namespace {

// A session bus of its own, so the desktop's real portal plays no part.
class PrivateBus {
public:
    PrivateBus() {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') address_.push_back(c);
        close(out[0]);
    }
    ~PrivateBus() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// The portal's settings: keeps the colour-scheme question unanswered until told to answer.
class Portal : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        if (message.member() != "Read") return false;
        asked.push_back(message);
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    std::vector<QDBusMessage> asked;
};

constexpr const char* kPath = "/org/freedesktop/portal/desktop";

QVariant scheme(uint value) {
    // The portal wraps the setting's variant in the variant it answers with.
    return QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value))));
}

struct Plain {
    ui::AnyElement render(ui::Window&, ui::Context<Plain>&) { return ui::div().size_full(); }
};

TEST(Appearance, TheWindowOpensWithoutWaitingAndFollowsTheDesktopsLaterAnswer) {
    // The session bus is chosen once per process: this needs a process of its own, as ctest
    // runs every test.
    if (QCoreApplication::instance()) GTEST_SKIP() << "run on its own (ctest does)";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    testing_support::ScopedEnv env;
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.address());

    ui::Application application;
    QDBusConnection portal_bus = QDBusConnection::connectToBus(bus.address().c_str(), "portal");
    ASSERT_TRUE(portal_bus.registerService("org.freedesktop.portal.Desktop"));
    Portal portal;
    ASSERT_TRUE(portal_bus.registerVirtualObject(kPath, &portal));

    std::vector<std::string> seen;
    application.run([&](ui::App& app) {
        ui::WindowOptions options;
        options.size = {400, 300};
        ui::WindowResult opened = app.open_window(options, [](ui::Window&, ui::App& a) {
            return a.new_entity<Plain>([](ui::Context<Plain>&) { return Plain{}; });
        });
        ASSERT_TRUE(opened) << opened.error;
        ui::Window& window = *opened.window;
        // Not yet answered: the palette's light.
        seen.push_back(is_dark(window.appearance()) ? "dark" : "light");
        window
            .observe_appearance([&seen](ui::Window& w, ui::App&) {
                seen.push_back(is_dark(w.appearance()) ? "dark" : "light");
            })
            .detach();
        app.spawn([&](ui::AsyncApp a) -> ui::Task<void> {
               for (int i = 0; i < 500 && portal.asked.empty(); ++i) co_await a.timer(10ms);
               if (portal.asked.empty()) {
                   seen.push_back("never asked");
                   a.quit();
                   co_return;
               }
               const QDBusMessage& question = portal.asked.front();
               EXPECT_EQ(question.arguments().value(0).toString(), "org.freedesktop.appearance");
               EXPECT_EQ(question.arguments().value(1).toString(), "color-scheme");
               portal_bus.send(question.createReply(scheme(1)));  // dark
               for (int i = 0; i < 500 && seen.size() < 2; ++i) co_await a.timer(10ms);
               a.quit();
           })
            .detach();
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"light", "dark"}));
    EXPECT_EQ(portal.asked.size(), 1u);
    portal_bus.unregisterObject(kPath);
}

}  // namespace
