# The appearance test stands in for the desktop's portal on a private bus with Qt DBus.
target_link_libraries(${test_target} PRIVATE Qt6::Core Qt6::DBus)
