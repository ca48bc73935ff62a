#include <gtest/gtest.h>

#include "main/assets.h"
#include "ui/assets.h"

// The pane draws the program's own icons here, as it does in the running program.
int main(int argc, char** argv) {
    ui::set_asset_source(&Assets::load);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
