# The stand-in service runs in-process, and one test starts the program itself.
target_link_libraries(${test_target} PRIVATE velmora_dev_service)
add_dependencies(${test_target} velmora-dev-service)
