#pragma once

#include <functional>

#include "ui/app.h"

namespace ui {

// The running program: Qt's event loop, the system's services, real time.
class Application {
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs `start` once on the UI thread, then the event loop until the App quits.
    int run(std::function<void(App&)> start);
    App& app();

private:
    std::unique_ptr<AppOwner> app_;
};

}  // namespace ui
