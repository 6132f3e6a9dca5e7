// Linked into the fully static program only. libgpg-error, which the
// digests' library needs, can look up a user's home directory, and in a
// static program the C library would have to load shared libraries at run
// time to do that. The program never looks up a user: these answer that
// there is none, and the C library's own are never linked.

#include <pwd.h>

#include <cerrno>

extern "C" passwd* getpwnam(const char* /*name*/) noexcept {
  errno = ENOENT;
  return nullptr;
}

extern "C" passwd* getpwuid(uid_t /*uid*/) noexcept {
  errno = ENOENT;
  return nullptr;
}
