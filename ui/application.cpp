#include "ui/application.h"

#include <QApplication>

#include "ui/gui_application.h"

namespace ui {

Application::Application() {
    ensure_gui_application();
    QApplication::setQuitOnLastWindowClosed(false);
    app_ = std::make_unique<AppOwner>(make_qt_dispatcher(), make_system_services(), false);
    // Queued, so that quitting from the start-up step, before the loop runs, still counts.
    app_->set_platform_quit(
        [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); });
}

Application::~Application() { app_.reset(); }

App& Application::app() { return *app_; }

int Application::run(std::function<void(App&)> start) {
    // Before the loop: entering it sets up the accessibility bridge, which waits for the session
    // bus, and the first window needn't wait for that.
    app_->begin_update();
    start(*app_);
    app_->end_update();
    return QApplication::exec();
}

}  // namespace ui
