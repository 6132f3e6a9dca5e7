# Every release artefact in dist/, from three builds of the program as
# released (LINKWEFT_RELEASE_BINARY): Linux on x86-64 and on aarch64 (both
# fully static) and Windows on x86-64. packaging/make-dist packs them.
include(ExternalProject)

# Everything the three builds and the packing need, looked for before any
# of them starts; packaging/prerequisites holds the list, and installs it.
execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/prerequisites --missing release
                OUTPUT_VARIABLE release_missing OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
if(release_missing)
  string(REPLACE "\n" " " release_missing "${release_missing}")
  message(FATAL_ERROR "The release needs what this machine lacks: ${release_missing}\n"
                      "As root, packaging/prerequisites release installs it all "
                      "(run without root, it prints the lines to run).")
endif()

# Every time stamp in the artefacts is the commit's, so that two builds of
# one commit give the same bytes; SOURCE_DATE_EPOCH, when set, says it
# instead (a tree without its history).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(source_date_epoch $ENV{SOURCE_DATE_EPOCH})
else()
  find_package(Git REQUIRED)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE source_date_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
message(STATUS "Release ${PROJECT_VERSION}, time stamps at ${source_date_epoch}")
# For a second build to give the same.
file(WRITE ${CMAKE_BINARY_DIR}/source-date-epoch "${source_date_epoch}\n")

# One build after another, each on every core.
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
set(release_builds)
function(release_build name toolchain)
  set(toolchain_argument)
  if(toolchain)
    set(toolchain_argument -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/${toolchain})
  endif()
  ExternalProject_Add(${name}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/${name}
    PREFIX ${CMAKE_BINARY_DIR}/${name}-steps
    CMAKE_ARGS ${toolchain_argument} -DCMAKE_BUILD_TYPE=Release -DLINKWEFT_TESTS=OFF -DLINKWEFT_RELEASE_BINARY=ON
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target linkweft --parallel ${cores}
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  set(release_builds ${release_builds} ${name} PARENT_SCOPE)
endfunction()
release_build(linux-x86_64 "")
release_build(linux-aarch64 aarch64-linux-gnu.cmake)
release_build(windows-x86_64 mingw-w64-x86_64.cmake)
# In turn, not side by side.
add_dependencies(linux-aarch64 linux-x86_64)
add_dependencies(windows-x86_64 linux-aarch64)

add_custom_target(dist ALL
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${source_date_epoch}
          ${CMAKE_SOURCE_DIR}/packaging/make-dist ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/dist ${PROJECT_VERSION}
          ${CMAKE_BINARY_DIR}/linux-x86_64/linkweft ${CMAKE_BINARY_DIR}/linux-aarch64/linkweft
          ${CMAKE_BINARY_DIR}/windows-x86_64/linkweft.exe
  DEPENDS ${release_builds}
  COMMENT "Packing the release into ${CMAKE_BINARY_DIR}/dist"
  VERBATIM)
