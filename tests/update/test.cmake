# The release server is the stand-in service, run in-process; records are signed with libsodium
# and test archives written with libzip.
target_link_libraries(${test_target} PRIVATE velmora_dev_service PkgConfig::SODIUM PkgConfig::LIBZIP)
