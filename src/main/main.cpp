#include "main/startup.h"
#include "ui/application.h"

int main() {
    ui::Application application;
    startup::configure(application.app());
    return application.run([](ui::App& app) { startup::start(app); });
}
