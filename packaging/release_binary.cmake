# The program as released: one file that runs with nothing beside it on any
# Linux of its architecture (or on Windows), stripped, and the same bytes
# from any build directory on any day.

# No build path in the binary.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
if(WIN32)
  # No link time in the header.
  add_link_options(-s -Wl,--no-insert-timestamp)
else()
  # Fully static yet position-independent, so its addresses are still
  # randomised. A C library function that would load shared libraries at run
  # time (user and host name look-ups, character set conversions) makes the
  # linker warn, and a warning fails the link.
  add_compile_options(-fstack-protector-strong -D_FORTIFY_SOURCE=2)
  add_link_options(-static-pie -s -Wl,-z,relro,-z,now -Wl,--fatal-warnings)
  # The user look-ups libgpg-error could make, answered without the C
  # library's (see the source).
  set(LINKWEFT_STATIC_USER_LOOKUPS host/linux/static_user_lookups.cpp)
endif()
