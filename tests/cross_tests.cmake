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

# A test program of `sources` that links `uses`: its own floor and the
# support it needs.
function(cross_test_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_USES} linkweft_test_support GTest::gtest_main)
  # Run by qemu without a library prefix (see the toolchain file).
  target_link_options(${name} PRIVATE -static)
  # Named without the parameter's printed value: the name generators name them.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 120)
endfunction()

cross_test_program(console_tests USES linkweft_console linkweft_test_scripted_host SOURCES
  console/cp437_test.cpp console/line_reader_test.cpp console/name_completion_test.cpp console/reply_fields_test.cpp
  console/screen_writer_test.cpp)
cross_test_program(files_tests USES linkweft_files linkweft_posix_files linkweft_test_fault_files SOURCES
  files/channels_test.cpp files/file_names_test.cpp files/name_patterns_test.cpp files/name_search_test.cpp
  files/number_text_test.cpp)
cross_test_program(frame_tests USES linkweft_frame linkweft_test_program_run SOURCES
  frame/program_test.cpp frame/startup_test.cpp)
cross_test_program(host_shared_tests USES linkweft_host_shared linkweft_test_scripted_host SOURCES
  host/shared/key_decoder_test.cpp host/shared/progress_text_test.cpp host/shared/transcript_test.cpp)
cross_test_program(host_posix_tests USES linkweft_posix SOURCES
  host/posix/os_errors_test.cpp host/posix/posix_file_system_test.cpp)
cross_test_program(join_tests USES linkweft_join linkweft_test_program_run SOURCES
  join/append_loop_test.cpp join/copy_progress_test.cpp join/copy_way_test.cpp join/join_test.cpp
  join/patterns_test.cpp join/read_ahead_test.cpp join/transfer_size_test.cpp)
