# The image tests make their encoded fixtures (JPEG with an orientation tag, WebP) with Qt.
target_link_libraries(${test_target} PRIVATE Qt6::Gui)
