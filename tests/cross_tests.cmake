# The tests built for another Linux architecture (cmake/aarch64-linux-gnu.cmake),
# run under qemu-user: the suites that need no pseudo-terminal. Those that
# do run the program under a terminal read back through libvterm, whose
# library for that architecture is not at hand beside this machine's own.

include(googletest_source.cmake)
# Its streaming of results to a socket, never used here, makes the static
# link warn of getaddrinfo; gtest-port.h sets that feature on for every Linux,
# so no definition of ours can take it out.

# The general test support, for what runs here.
add_library(linkweft_test_support STATIC
  support/child_environment.cpp
  support/child_process.cpp
  support/scratch_mount.cpp
  support/work_directory.cpp
  support/work_directory_posix.cpp)
target_include_directories(linkweft_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(linkweft_test_support PUBLIC GTest::gtest)
# Files the tests read as they stand in the checkout.
target_compile_definitions(linkweft_test_support PUBLIC LINKWEFT_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/join/fixtures")

# The test program of `folder`, of the files placement.cmake places here.
function(linkweft_test_program folder)
  string(REPLACE "/" "_" program ${folder})
  add_executable(${program}_tests ${ARGN})
  target_link_libraries(${program}_tests PRIVATE ${uses_${program}} linkweft_test_support GTest::gtest_main)
  target_precompile_headers(${program}_tests PRIVATE <gtest/gtest.h> <string> <vector>)
  # Run by qemu without a library prefix (see the toolchain file).
  target_link_options(${program}_tests PRIVATE -static)
  # Named without the parameter's printed value: the name generators name them.
  gtest_discover_tests(${program}_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 120)
endfunction()
linkweft_add_test_programs(aarch64)
