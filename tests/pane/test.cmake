# The pane talks to the stand-in service, run in-process.
target_link_libraries(${test_target} PRIVATE velmora_dev_service)
# The notification tests let Qt's event loop carry the bus traffic.
# Without Qt's keyword macros: "emit" and "slots" are plain names in the program's headers.
target_link_libraries(${test_target} PRIVATE Qt6::Core)
target_compile_definitions(${test_target} PRIVATE QT_NO_KEYWORDS)
