# The pane talks to the stand-in service, run in-process.
target_link_libraries(${test_target} PRIVATE velmora_dev_service)
