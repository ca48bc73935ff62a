/*
 * Configures the application before its loop runs, starts the program inside it and returns its
 * result.
 */
#include "main/startup.h"
#include "platform/memory.h"
#include "ui/application.h"

int main() {
    platform::memory::share_one_arena();
    ui::Application application;
    startup::configure(application.app());
    return application.run([](ui::App& app) { startup::start(app); });
}
