# The stand-in service runs in-process, behind one address for two accounts.
target_link_libraries(${test_target} PRIVATE velmora_dev_service)
