# The web view tests reach into the engine's own widgets (the renderer's process, input) with Qt.
target_link_libraries(${test_target} PRIVATE Qt6::Widgets Qt6::WebEngineWidgets)
# The dev service's own tile page is run here as the program would run it.
target_link_libraries(${test_target} PRIVATE velmora_dev_service)
