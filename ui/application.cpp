#include "ui/application.h"

#include <QApplication>

#include "ui/gui_application.h"

namespace ui {

Application::Application() {
    ensure_gui_application();
    QApplication::setQuitOnLastWindowClosed(false);
    app_ = std::make_unique<AppOwner>(make_qt_dispatcher(), make_system_services(), false);
    app_->set_platform_quit([] { QCoreApplication::quit(); });
}

Application::~Application() { app_.reset(); }

App& Application::app() { return *app_; }

int Application::run(std::function<void(App&)> start) {
    app_->foreground_executor().post([this, start = std::move(start)] {
        app_->begin_update();
        start(*app_);
        app_->end_update();
    });
    return QApplication::exec();
}

}  // namespace ui
