#include "ui/gui_application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QThreadPool>

#include <cstdlib>

namespace ui {

void ensure_gui_application() {
    if (QCoreApplication::instance()) return;
    // Without a display (tests, benchmarks, CI) draw offscreen.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    static int argc = 1;
    static char name[] = "velmora-ui";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends: Qt wants one application object for the whole run.
    new QApplication(argc, argv);
    // Qt's painter splits large fills over its global pool; those threads would otherwise
    // linger half a minute after every paint.
    QThreadPool::globalInstance()->setExpiryTimeout(2000);
}

}  // namespace ui
