# The appearance test stands in for the desktop's portal on a private bus with Qt DBus.
target_link_libraries(${test_target} PRIVATE Qt6::Core Qt6::DBus)
# The native view tests host a plain Qt widget.
target_link_libraries(${test_target} PRIVATE Qt6::Widgets)
# The character tables are compared with ICU's own answers.
target_link_libraries(${test_target} PRIVATE ICU::uc)
