#include "main/assets.h"
#include "main/startup.h"
#include "ui/application.h"

int main() {
    ui::Application application;

    application.app().set_quit_when_last_window_closes(true);
    return application.run([](ui::App& app) { startup::start(app); });
}
