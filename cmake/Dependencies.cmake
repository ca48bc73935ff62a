# Third-party libraries, found once for the whole tree.
find_package(PkgConfig REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg DBus Multimedia)
find_package(OpenSSL 3 REQUIRED)
# The tiles' web engine, built into a library that the program loads with its first tile.
find_package(Qt6 6.4 REQUIRED COMPONENTS WebEngineWidgets WebChannel)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
# Unicode segmentation (grapheme clusters, word properties): the ICU that Qt links too.
find_package(ICU 72 REQUIRED COMPONENTS uc)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(MD4C REQUIRED IMPORTED_TARGET md4c)
# Find in thread: literal, case-folded matching over UTF-8.
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-keysyms)
find_package(httplib QUIET)
if(NOT TARGET httplib::httplib)
  # Debian ships cpp-httplib as a compiled library; its pkg-config flags (OpenSSL, zlib) set the
  # layout of its structs, so they must reach every user.
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_library(httplib::httplib INTERFACE IMPORTED)
  target_link_libraries(httplib::httplib INTERFACE PkgConfig::HTTPLIB Threads::Threads)
endif()
if(VELMORA_BENCH)
  find_package(benchmark REQUIRED)
endif()
