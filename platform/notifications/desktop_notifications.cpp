// System notifications on Linux: the freedesktop notification service of the session bus,
// reached through Qt DBus. The service numbers the notifications it shows; both directions of
// the mapping between its numbers and our identifiers are kept, so that withdrawing one of our
// identifiers closes exactly its notification and an action names the identifier it belongs to.
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <map>
#include <variant>

#include "platform/notifications/notifications.h"

namespace platform {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// Servers report a click on the notification itself only as an action of this key.
constexpr const char* kDefaultAction = "default";
constexpr const char* kDefaultLabel = "Open";

QString text(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Servers that read markup in the body would take "<" and "&" of plain text as markup.
QString as_markup(const std::string& plain) { return text(plain).toHtmlEscaped(); }

// Hears the service's signals; the owner fills in what happens.
class Listener : public QObject {
    Q_OBJECT
public:
    std::function<void(uint, const QString&)> on_action;
    std::function<void(uint)> on_closed;

public slots:
    void action_invoked(uint id, const QString& key) {
        if (on_action) on_action(id, key);
    }
    void notification_closed(uint id, uint) {
        if (on_closed) on_closed(id);
    }
};

class DesktopNotifications final : public Notifications {
public:
    explicit DesktopNotifications(DesktopNotificationsOptions options)
        : options_(std::move(options)),
          name_(QStringLiteral("notifications-%1").arg(next_connection_++)) {
        listener_->on_action = [this](uint id, const QString& key) { acted(id, key); };
        listener_->on_closed = [this](uint id) { forget(id); };
    }

    ~DesktopNotifications() override {
        listener_.reset();  // pending replies and signals stop reaching this object first
        if (bus_) QDBusConnection::disconnectFromBus(name_);
    }

    void post(const Notification& notification) override { run(notification); }
    void withdraw(const std::string& identifier) override { run(identifier); }

private:
    // A post, or the identifier of a withdrawal.
    using Step = std::variant<Notification, std::string>;
    enum class State { Unasked, Asking, Ready, Absent };

    struct Shown {
        uint32_t id = 0;      // the service's number, 0 until its answer to the post arrives
        uint64_t serial = 0;  // which post the awaited answer belongs to
    };

    void run(Step step) {
        switch (state_) {
            case State::Ready:
                return apply(step);
            case State::Asking:
                waiting_.push_back(std::move(step));
                return;
            case State::Unasked:
            case State::Absent:
                // Nothing shown can be withdrawn; a post asks again, the service may be up now.
                if (std::holds_alternative<std::string>(step)) return;
                waiting_.push_back(std::move(step));
                return ask();
        }
    }

    void apply(const Step& step) {
        if (const auto* notification = std::get_if<Notification>(&step)) {
            send(*notification);
        } else {
            remove(std::get<std::string>(step));
        }
    }

    // Which capabilities the service has decides whether buttons can be offered.
    void ask() {
        state_ = State::Asking;
        if (!bus_) {
            // The address is read at every connection, not once per process as the library's
            // own session bus is, so a later bus of the same session is reached too.
            const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
            bus_.emplace(address.isEmpty()
                             ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_)
                             : QDBusConnection::connectToBus(QString::fromUtf8(address), name_));
            if (bus_->isConnected()) {
                bus_->connect(kService, kPath, kInterface, "ActionInvoked", listener_.get(),
                              SLOT(action_invoked(uint, QString)));
                bus_->connect(kService, kPath, kInterface, "NotificationClosed", listener_.get(),
                              SLOT(notification_closed(uint, uint)));
            }
        }
        if (!bus_->isConnected()) return absent(bus_->lastError().message());
        auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetCapabilities");
        watch(bus_->asyncCall(call), [this](QDBusPendingCallWatcher& answer) {
            QDBusPendingReply<QStringList> reply = answer;
            if (reply.isError()) return absent(reply.error().message());
            const QStringList capabilities = reply.value();
            actions_ = capabilities.contains("actions");
            markup_ = capabilities.contains("body-markup");
            state_ = State::Ready;
            for (const Step& step : std::exchange(waiting_, {})) apply(step);
        });
    }

    void absent(const QString& why) {
        state_ = State::Absent;
        waiting_.clear();
        if (!said_absent_) {
            said_absent_ = true;
            say("no notification service on the session bus (" + why.toStdString() + ")");
        }
    }

    void send(const Notification& notification) {
        Shown& shown = shown_[notification.identifier];
        const uint64_t serial = shown.serial = ++serial_;
        QStringList actions;
        if (actions_) {
            for (const auto& [key, label] : notification.actions)
                actions << text(key) << text(label);
            actions << kDefaultAction << kDefaultLabel;
        }
        auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
        call.setArguments({text(options_.app_name), QVariant::fromValue<uint>(shown.id), QString(),
                           text(notification.title),
                           markup_ ? as_markup(notification.body) : text(notification.body),
                           actions, QVariantMap(), -1});
        watch(bus_->asyncCall(call), [this, identifier = notification.identifier,
                                      serial](QDBusPendingCallWatcher& answer) {
            QDBusPendingReply<uint> reply = answer;
            auto found = shown_.find(identifier);
            const bool current = found != shown_.end() && found->second.serial == serial;
            if (reply.isError()) {
                if (current) shown_.erase(found);
                if (!said_refused_) {
                    said_refused_ = true;
                    say("a notification was refused (" + reply.error().message().toStdString() +
                        ")");
                }
                return;
            }
            const uint32_t id = reply.value();
            if (!current) {
                // Withdrawn, or posted again, before the service answered: unless that later
                // post took over this number, the notification shown now is one too many.
                if (!by_id_.count(id)) close(id);
                return;
            }
            if (found->second.id != 0 && found->second.id != id) by_id_.erase(found->second.id);
            found->second.id = id;
            by_id_[id] = identifier;
        });
    }

    void remove(const std::string& identifier) {
        auto found = shown_.find(identifier);
        if (found == shown_.end()) return;
        // Still awaiting the service's number: the answer to the post closes it.
        if (found->second.id != 0) {
            by_id_.erase(found->second.id);
            close(found->second.id);
        }
        shown_.erase(found);
    }

    void close(uint32_t id) {
        auto call =
            QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification");
        call.setArguments({QVariant::fromValue<uint>(id)});
        bus_->asyncCall(call);
    }

    void acted(uint id, const QString& key) {
        auto found = by_id_.find(id);
        if (found == by_id_.end() || !options_.respond) return;
        std::optional<std::string> action;
        if (key != kDefaultAction) action = key.toStdString();
        options_.respond(found->second, std::move(action));
    }

    void forget(uint id) {
        auto found = by_id_.find(id);
        if (found == by_id_.end()) return;
        shown_.erase(found->second);
        by_id_.erase(found);
    }

    template <class Fn>
    void watch(const QDBusPendingCall& call, Fn fn) {
        auto* watcher = new QDBusPendingCallWatcher(call, listener_.get());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, listener_.get(),
                         [fn = std::move(fn)](QDBusPendingCallWatcher* answer) {
                             answer->deleteLater();
                             fn(*answer);
                         });
    }

    void say(const std::string& problem) {
        if (options_.problem) options_.problem(problem);
    }

    static inline std::atomic<int> next_connection_{0};

    DesktopNotificationsOptions options_;
    QString name_;
    std::unique_ptr<Listener> listener_ = std::make_unique<Listener>();
    std::optional<QDBusConnection> bus_;
    State state_ = State::Unasked;
    std::vector<Step> waiting_;
    bool actions_ = false;
    bool markup_ = false;
    bool said_absent_ = false;
    bool said_refused_ = false;
    uint64_t serial_ = 0;
    std::map<std::string, Shown> shown_;
    std::map<uint32_t, std::string> by_id_;
};

}  // namespace

std::unique_ptr<Notifications> desktop_notifications(DesktopNotificationsOptions options) {
    return std::make_unique<DesktopNotifications>(std::move(options));
}

}  // namespace platform

#include "desktop_notifications.moc"
