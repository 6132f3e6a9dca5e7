# The tests built for another Linux architecture (cmake/aarch64-linux-gnu.cmake),
# run under qemu-user: the suites that need no pseudo-terminal. Those that
# do run the program under a terminal read back through libvterm, whose
# library for that architecture is not at hand beside this machine's own.

# GoogleTest from Debian's source package, built with this toolchain.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Its code is not ours to warn about.
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)
# Nor is streaming results to a socket, whose host name look-up a static
# link warns of.
target_compile_definitions(gtest PRIVATE GTEST_CAN_STREAM_RESULTS_=0)
include(GoogleTest)

add_library(linkweft_test_support STATIC
  support/child_environment.cpp
  support/child_process.cpp
  support/fault_file_system.cpp
  support/program_run.cpp
  support/scratch_mount.cpp
  support/scripted_host.cpp
  support/work_directory.cpp
  support/work_directory_posix.cpp)
target_include_directories(linkweft_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(linkweft_test_support PUBLIC linkweft_posix GTest::gtest)

function(cross_test_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE linkweft_test_support GTest::gtest_main)
  # Run by qemu without a library prefix (see the toolchain file).
  target_link_options(${name} PRIVATE -static)
  # Named without the parameter's printed value: the name generators name them.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 120)
endfunction()

cross_test_program(console_tests console/line_reader_test.cpp console/reply_fields_test.cpp
  console/screen_writer_test.cpp)
cross_test_program(files_tests files/channels_test.cpp files/cp437_test.cpp files/file_names_test.cpp
  files/number_text_test.cpp)
cross_test_program(frame_tests frame/program_test.cpp frame/startup_test.cpp)
cross_test_program(host_shared_tests host/shared/key_decoder_test.cpp host/shared/transcript_test.cpp)
cross_test_program(host_posix_tests host/posix/os_errors_test.cpp host/posix/posix_file_system_test.cpp)
cross_test_program(join_tests join/append_loop_test.cpp join/join_test.cpp join/transfer_size_test.cpp)
