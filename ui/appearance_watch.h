#pragma once

// Private to ui/: hears the desktop's colour-scheme change over D-Bus.

#include <functional>

#include <QDBusVariant>
#include <QObject>
#include <QString>

namespace ui {

class AppearanceWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // With the new value, as the desktop sends it.
    std::function<void(const QDBusVariant&)> on_change;

public slots:
    void setting_changed(const QString& ns, const QString& key, const QDBusVariant& value) {
        if (ns == "org.freedesktop.appearance" && key == "color-scheme" && on_change)
            on_change(value);
    }
};

}  // namespace ui
