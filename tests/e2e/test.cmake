# The end-to-end runs start the real program and the dev service, read the X server with Xlib
# and write pictures with Qt.
pkg_check_modules(E2E_X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(${test_target} PRIVATE PkgConfig::E2E_X11 Qt6::Gui)
add_dependencies(${test_target} velmora-desktop velmora-dev-service)
if(VELMORA_SANITIZE)
  target_compile_definitions(${test_target} PRIVATE VELMORA_E2E_SANITIZED=1)
else()
  target_compile_definitions(${test_target} PRIVATE VELMORA_E2E_SANITIZED=0)
endif()
# A run waits on a whole program and its service: more than a unit test's time.
set(test_timeout 600)
