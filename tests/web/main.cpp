// The tile web view's tests run real pages, so they need a display: the X server the test run
// starts (they skip without one). Chromium's sandbox cannot start as root; only then, and only
// here, is it turned off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
#ifdef __SANITIZE_ADDRESS__
    // The engine is not built for the sanitizers, and the display's own libraries leave
    // allocations behind that the leak check cannot name: pages run in the normal build only.
    unsetenv("DISPLAY");
    return RUN_ALL_TESTS();
#endif
    const char* display = std::getenv("DISPLAY");
    if (display && *display) setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
