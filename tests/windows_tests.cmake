# The tests built for Windows, run under Wine: the suites that need no
# pseudo-terminal and no POSIX call, and the Windows host's own. What the
# user sees in a console is tested from the Linux build instead, on
# linkweft.exe under Wine in a pseudo-terminal (host/windows/*_terminal_test).

include(googletest_source.cmake)

# Every test program runs through wine-run, in a prefix of this build.
set(wine_prefix ${CMAKE_BINARY_DIR}/wine-prefix)
set(wine_run ${CMAKE_COMMAND} -E env WINEPREFIX=${wine_prefix} /bin/sh ${CMAKE_CURRENT_SOURCE_DIR}/host/windows/wine-run)
add_custom_command(OUTPUT ${wine_prefix}/system.reg COMMAND ${wine_run} COMMENT "Making the Wine prefix")
add_custom_target(wine_prefix DEPENDS ${wine_prefix}/system.reg)

# The general test support, for what runs here.
add_library(linkweft_test_support STATIC
  support/child_process_windows.cpp
  support/work_directory.cpp
  support/work_directory_windows.cpp)
target_include_directories(linkweft_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(linkweft_test_support PUBLIC GTest::gtest)
# Files the tests read as they stand in the checkout, through Wine's Z:.
target_compile_definitions(linkweft_test_support PUBLIC LINKWEFT_FIXTURES="Z:${CMAKE_CURRENT_SOURCE_DIR}/join/fixtures")

# The test program of `folder`, of the files placement.cmake places here.
function(linkweft_test_program folder)
  string(REPLACE "/" "_" program ${folder})
  add_executable(${program}_tests ${ARGN})
  target_link_libraries(${program}_tests PRIVATE ${uses_${program}} linkweft_test_support GTest::gtest_main)
  target_precompile_headers(${program}_tests PRIVATE <gtest/gtest.h> <string> <vector>)
  set_target_properties(${program}_tests PROPERTIES CROSSCOMPILING_EMULATOR "${wine_run}")
  add_dependencies(${program}_tests wine_prefix)
  # Named without the parameter's printed value: the name generators name them.
  gtest_discover_tests(${program}_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 120 LABELS windows)
endfunction()
linkweft_add_test_programs(windows)

# A command shell's stand-in that the terminal tests run linkweft.exe under.
add_executable(console_probe host/windows/console_probe.cpp)

# What Windows reads from linkweft.exe itself: its version resource and
# manifest, under the path Wine gives the build.
target_compile_definitions(host_windows_tests PRIVATE
  LINKWEFT_PROGRAM_PATH="Z:$<TARGET_FILE:linkweft>"
  LINKWEFT_PROJECT_VERSION="${PROJECT_VERSION}")
target_link_libraries(host_windows_tests PRIVATE version)
add_dependencies(host_windows_tests linkweft)
