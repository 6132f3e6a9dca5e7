# Where each test file runs: the one list that the Linux build, the Windows
# build (run under Wine) and the aarch64 build (run under qemu-user) all take
# their test files from. Every tests/<folder>/*_test.cpp goes into the test
# program of its folder on every platform, but where a rule below leaves it
# out; each rule says why. `placement_check.cmake` checks, in the suite, that
# every test file is in a folder with a program, runs somewhere, and that
# every file the rules name is there.

set(linkweft_test_platforms linux windows aarch64)

# The folders whose *_test.cpp make a test program each, named after the
# folder (host/shared: host_shared_tests).
set(linkweft_test_folders join console files frame host/shared host/posix host/linux host/windows support doc)

# Single files left out of platforms: "file|platform,...|why".
set(linkweft_tests_left_out
  "console/cp437_test.cpp|windows|compares the table with iconv's IBM437, which mingw-w64 has not"
  "console/character_width_test.cpp|windows,aarch64|reads the widths back through libvterm, at hand for this machine's own architecture only"
  "files/channels_test.cpp|windows|opens FIFOs, sockets and terminals, sets POSIX modes and drops to another user"
  "files/file_names_test.cpp|windows|finds names on a disk that tells case apart, as Windows' does not"
  "files/name_search_test.cpp|windows|lists FIFOs and symbolic links, which a Windows directory does not hold"
  "join/join_test.cpp|windows|mounts a scratch file system of its own, in a Linux mount namespace"
  "join/proofs_test.cpp|windows,aarch64|makes its sets with Debian's split, cksfv, par2 and kin, at hand on this machine only"
  "host/linux/command_line_test.cpp|aarch64|runs the program under a pseudo-terminal too, read back through libvterm"
  "host/posix/terminal_device_test.cpp|aarch64|drives a shell on a pseudo-terminal through the support only this machine's build has"
  "host/posix/terminal_presenter_test.cpp|aarch64|reads what it draws back through libvterm, at hand for this machine's own architecture only")

# Why `file` (relative to tests/) does not run on `platform`, in `reason`;
# empty when it runs there.
function(linkweft_test_left_out_because platform file reason)
  get_filename_component(folder ${file} DIRECTORY)
  set(why "")
  if(file MATCHES "_terminal_test\\.cpp$")
    # The Windows host's terminal tests run linkweft.exe under Wine, from the
    # Linux build: they too need the pseudo-terminal.
    if(NOT platform STREQUAL "linux")
      set(why "runs a program under a pseudo-terminal read back through libvterm, at hand on this machine only")
    endif()
  elseif(folder MATCHES "^host/(posix|linux)$" AND platform STREQUAL "windows")
    set(why "tests a host that the Windows build does not have")
  elseif(folder STREQUAL "host/windows" AND NOT platform STREQUAL "windows")
    set(why "tests the Windows host, built for Windows only")
  elseif(folder STREQUAL "support" AND NOT platform STREQUAL "linux")
    set(why "tests the pseudo-terminal sessions, which only the Linux build's support has")
  elseif(folder STREQUAL "doc" AND NOT platform STREQUAL "linux")
    set(why "renders the manual with man and installs this machine's build")
  endif()
  foreach(row ${linkweft_tests_left_out})
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 left_out)
    list(GET fields 1 platforms)
    list(GET fields 2 because)
    string(REPLACE "," ";" platforms "${platforms}")
    if(left_out STREQUAL file AND platform IN_LIST platforms)
      set(why "${because}")
    endif()
  endforeach()
  set(${reason} "${why}" PARENT_SCOPE)
endfunction()

# The test files of `folder` that run on `platform`, as paths relative to
# tests/, in `files`.
function(linkweft_placed_test_files platform folder files)
  # A build looks again when a test file comes or goes; a script cannot.
  set(look_again CONFIGURE_DEPENDS)
  if(CMAKE_SCRIPT_MODE_FILE)
    set(look_again)
  endif()
  file(GLOB candidates RELATIVE ${CMAKE_CURRENT_FUNCTION_LIST_DIR} ${look_again}
       ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${folder}/*_test.cpp)
  set(placed)
  foreach(candidate ${candidates})
    linkweft_test_left_out_because(${platform} ${candidate} reason)
    if(reason STREQUAL "")
      list(APPEND placed ${candidate})
    endif()
  endforeach()
  set(${files} ${placed} PARENT_SCOPE)
endfunction()

# Makes the test program of every folder with tests placed on `platform`:
# for each, the platform's own linkweft_test_program(folder files...) makes
# it, linking the folder's uses (uses_<folder>, "/" as "_").
macro(linkweft_add_test_programs platform)
  foreach(folder ${linkweft_test_folders})
    linkweft_placed_test_files(${platform} ${folder} placed)
    if(placed)
      linkweft_test_program(${folder} ${placed})
    endif()
  endforeach()
endmacro()
