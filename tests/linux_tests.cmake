
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
include(GoogleTest)

# Helpers shared by the tests, each linked to no more of the product than it
# needs. The general support runs the real binary under a pseudo-terminal
# read back through libvterm (the dialogue's texts at hand, to compare the
# screen with), and keeps processes, directories and mounts; it links none of
# the product.
add_library(linkweft_test_support STATIC
  support/child_environment.cpp
  support/child_process.cpp
  support/fault_injection.cpp
  support/linkweft_session.cpp
  support/plain_run.cpp
  support/process_usage.cpp
  support/pty_session.cpp
  support/scratch_mount.cpp
  support/shell_session.cpp
  support/virtual_terminal.cpp
  support/wine_session.cpp
  support/work_directory.cpp
  support/work_directory_posix.cpp)
linkweft_floor_root(texts_root join)
target_include_directories(linkweft_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${texts_root})
target_link_libraries(linkweft_test_support PUBLIC linkweft_test_unicode_text PkgConfig::VTERM GTest::gtest util)
target_compile_definitions(linkweft_test_support PUBLIC
  LINKWEFT_BINARY="$<TARGET_FILE:linkweft>"
  LINKWEFT_README="${PROJECT_SOURCE_DIR}/README.md"
  LINKWEFT_PROJECT_VERSION="${PROJECT_VERSION}"
  LINKWEFT_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/join/fixtures")

# Two test programs per folder, mirroring the source layout (and two for the
# test support itself), of the files placement.cmake places here: one of
# the tests in process, one of those that run the program on a terminal
# (*_terminal_test.cpp). The Windows host's terminal tests run linkweft.exe
# under Wine: their program is made when a Windows build is named (below).
# Each program's tests are labelled with its name, so that a pass of some
# programs alone can pick them.
function(linkweft_test_program folder)
  string(REPLACE "/" "_" program ${folder})
  set(in_process ${ARGN})
  list(FILTER in_process EXCLUDE REGEX "_terminal_test\\.cpp$")
  set(on_terminal ${ARGN})
  list(FILTER on_terminal INCLUDE REGEX "_terminal_test\\.cpp$")
  if(folder STREQUAL "host/windows")
    set(windows_terminal_tests ${on_terminal} PARENT_SCOPE)
    return()
  endif()
  foreach(kind tests terminal_tests)
    set(files ${in_process})
    if(kind STREQUAL "terminal_tests")
      set(files ${on_terminal})
    endif()
    if(NOT files)
      continue()
    endif()
    set(target ${program}_${kind})
    add_executable(${target} ${files})
    target_link_libraries(${target} PRIVATE ${uses_${program}} linkweft_test_support GTest::gtest_main)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <string> <vector>)
    add_dependencies(${target} linkweft fault_preload)
    # Named without the parameter's printed value: the name generators name them.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES PROPERTIES TIMEOUT 120 LABELS ${target})
    list(APPEND test_programs $<TARGET_FILE:${target}>)
  endforeach()
  set(test_programs ${test_programs} PARENT_SCOPE)
endfunction()
linkweft_add_test_programs(linux)
# The manual's test reads the sources and installs the build into a scratch prefix.
target_compile_definitions(doc_tests PRIVATE
  LINKWEFT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  LINKWEFT_BUILD_DIR="${PROJECT_BINARY_DIR}"
  CMAKE_COMMAND_PATH="${CMAKE_COMMAND}")

add_test(NAME TestNames.AreShortAndStable
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/test_names_check.sh ${test_programs})
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME WidthTable.IsWhatItsGeneratorMakesFromTheUnicodeDataItNames
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/width_table_check.sh ${Python3_EXECUTABLE}
                 ${PROJECT_SOURCE_DIR}/console/character_widths.py
                 ${PROJECT_SOURCE_DIR}/console/character_widths.inc)
set_tests_properties(WidthTable.IsWhatItsGeneratorMakesFromTheUnicodeDataItNames PROPERTIES SKIP_RETURN_CODE 77)
# The maps of the code (the README's Layout, host/README.md) name every
# product header; the check is tried on a tree of its own too.
add_test(NAME Layout.EveryProductHeaderIsNamedInItsMap
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/layout_check.py ${PROJECT_SOURCE_DIR})
add_test(NAME Layout.TheCheckFailsOnAHeaderNamedNowhere
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/layout_check_test.py)
# The closing count of ./run-tests, on JUnit files as ctest writes them.
add_test(NAME CountResults.PassedFailedAndSkippedEachWithItsReason
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/count_results_test.py)
add_test(NAME WineRun.StartsAgainOnlyWhenWineItselfFailedToStart
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/host/windows/wine_run_check.sh
                 ${CMAKE_CURRENT_SOURCE_DIR}/host/windows/wine-run)
add_test(NAME TestPlacement.EveryTestRunsSomewhereOrSaysWhyNot
         COMMAND ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_SOURCE_DIR}/placement_check.cmake)

# Scripted joins of real files cut short by SIGKILL, SIGTERM and SIGINT at
# random moments (campaign/crash_campaign.py tells what each must leave).
# Each runs as many trials as fit in its time, at least a floor of them, so
# that a loaded machine runs fewer instead of running out of time; the
# limit leaves room for the floor at any load.
if(LINKWEFT_SANITIZE OR LINKWEFT_SANITIZE_THREADS)
  set(campaign_trials 100)  # a sanitized program is slower to start and to run
else()
  set(campaign_trials 300)
endif()
set(campaign_seconds --seconds 40)
add_test(NAME CrashCampaign.SignalsAtRandomMomentsOfScriptedJoins
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/campaign/crash_campaign.py
                 --binary $<TARGET_FILE:linkweft> --trials ${campaign_trials} ${campaign_seconds} --least-trials 20
                 --disk-dir ${CMAKE_BINARY_DIR}/crash-campaign)
set_tests_properties(CrashCampaign.SignalsAtRandomMomentsOfScriptedJoins PROPERTIES TIMEOUT 300)
# Sources long enough to be read ahead on a thread of their own, with the
# kernel's copy refused, in fewer trials.
math(EXPR campaign_read_ahead_trials "${campaign_trials} / 5")
add_test(NAME CrashCampaign.SignalsAtRandomMomentsOfJoinsReadAhead
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/campaign/crash_campaign.py
                 --binary $<TARGET_FILE:linkweft> --trials ${campaign_read_ahead_trials} ${campaign_seconds}
                 --least-trials 10
                 --scale 5 --seed 22 --kernel-copy-refused-by $<TARGET_FILE:fault_preload>
                 --disk-dir ${CMAKE_BINARY_DIR}/crash-campaign-read-ahead)
set_tests_properties(CrashCampaign.SignalsAtRandomMomentsOfJoinsReadAhead PROPERTIES TIMEOUT 300)

# Each library sees its own folder and the floors it uses, nothing else: with
# its include path the first header named compiles, the others are not found.
foreach(row
    "linkweft_frame frame/fatal_error.h console/grid.h files/channels.h"
    "linkweft_console frame/fatal_error.h files/channels.h join/report.h"
    "linkweft_files frame/fatal_error.h console/grid.h join/report.h"
    "linkweft_join console/grid.h host/shared/transcript.h host/posix/terminal_device.h"
    "linkweft_host_shared join/program.h host/posix/terminal_device.h host/linux/machine_survey.h"
    "linkweft_linux_files files/file_system.h console/grid.h host/shared/transcript.h"
    "linkweft_posix_terminal host/shared/transcript.h host/linux/linux_file_system.h host/windows/console_device.h"
    "linkweft_linux host/posix/terminal_device.h host/windows/console_device.h")
  separate_arguments(row)
  list(POP_FRONT row library)
  add_test(NAME IncludeFloors.${library}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/floors_check.sh ${CMAKE_CXX_COMPILER}
                   "$<JOIN:$<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>,:>" ${row})
endforeach()

# ---- fault_preload: the failing disk the terminal tests load into the real binary ----
enable_language(C)
add_library(fault_preload MODULE support/fault_preload.c)
target_link_libraries(fault_preload PRIVATE ${CMAKE_DL_LIBS})
# A stand-in for the C library, outside whatever the program is built with.
target_compile_options(fault_preload PRIVATE -fno-sanitize=all)
target_link_options(fault_preload PRIVATE -fno-sanitize=all)
target_compile_definitions(linkweft_test_support PUBLIC FAULT_PRELOAD_LIBRARY="$<TARGET_FILE:fault_preload>")
# ---- end of fault_preload ----

# ---- linkweft.exe under Wine on a terminal, when a Windows build is named ----
set(LINKWEFT_WINDOWS_BUILD "" CACHE PATH
  "A Windows build (with its tests) whose linkweft.exe the terminal tests run under Wine; empty leaves them out")
if(LINKWEFT_WINDOWS_BUILD)
  add_executable(host_windows_terminal_tests ${windows_terminal_tests})
  target_link_libraries(host_windows_terminal_tests PRIVATE linkweft_test_support GTest::gtest_main)
  target_compile_definitions(host_windows_terminal_tests PRIVATE
    LINKWEFT_WINDOWS_PROGRAM="${LINKWEFT_WINDOWS_BUILD}/linkweft.exe"
    LINKWEFT_WINE_PREFIX="${LINKWEFT_WINDOWS_BUILD}/wine-prefix"
    LINKWEFT_WINE_RUN="${CMAKE_CURRENT_SOURCE_DIR}/host/windows/wine-run"
    LINKWEFT_CONSOLE_PROBE="${LINKWEFT_WINDOWS_BUILD}/tests/console_probe.exe")
  gtest_discover_tests(host_windows_terminal_tests DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES
                       PROPERTIES TIMEOUT 120 LABELS windows)
  add_test(NAME TestNames.OfTheWindowsTerminalTestsAreShortAndStable
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/test_names_check.sh $<TARGET_FILE:host_windows_terminal_tests>)
  set_tests_properties(TestNames.OfTheWindowsTerminalTestsAreShortAndStable PROPERTIES LABELS windows)
endif()
