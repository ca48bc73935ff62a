#include <gtest/gtest.h>

#include "ui/gui_application.h"

// The audio host lives on Qt's event machinery: the process needs its Qt application object,
// as the running program has.
int main(int argc, char** argv) {
    ui::ensure_gui_application();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
