# Start-up runs against the stand-in service, in-process.
target_link_libraries(${test_target} PRIVATE velmora_dev_service)
