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

# A test program of `sources` that links `uses`: its own floor and the
# support it needs.
function(windows_test_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_USES} linkweft_test_support GTest::gtest_main)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${wine_run}")
  add_dependencies(${name} wine_prefix)
  # Named without the parameter's printed value: the name generators name them.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 120 LABELS windows)
endfunction()

windows_test_program(console_tests USES linkweft_console linkweft_test_scripted_host SOURCES
  console/line_reader_test.cpp console/name_completion_test.cpp console/reply_fields_test.cpp
  console/screen_writer_test.cpp)
windows_test_program(files_tests USES linkweft_files SOURCES files/name_patterns_test.cpp files/number_text_test.cpp)
windows_test_program(frame_tests USES linkweft_frame linkweft_test_program_run SOURCES
  frame/startup_test.cpp frame/program_test.cpp)
windows_test_program(join_tests USES linkweft_join SOURCES join/copy_way_test.cpp join/transfer_size_test.cpp)
windows_test_program(host_shared_tests USES linkweft_host_shared linkweft_test_scripted_host SOURCES
  host/shared/progress_text_test.cpp host/shared/transcript_test.cpp)
file(GLOB windows_host_tests CONFIGURE_DEPENDS host/windows/*_test.cpp)
list(FILTER windows_host_tests EXCLUDE REGEX "_terminal_test\\.cpp$")
windows_test_program(host_windows_tests USES linkweft_windows linkweft_test_program_run SOURCES ${windows_host_tests})

# A command shell's stand-in that the terminal tests run linkweft.exe under.
add_executable(console_probe host/windows/console_probe.cpp)

# What Windows reads from linkweft.exe itself: its version resource and
# manifest, under the path Wine gives the build.
target_compile_definitions(host_windows_tests PRIVATE
  LINKWEFT_PROGRAM_PATH="Z:$<TARGET_FILE:linkweft>"
  LINKWEFT_PROJECT_VERSION="${PROJECT_VERSION}")
target_link_libraries(host_windows_tests PRIVATE version)
add_dependencies(host_windows_tests linkweft)
