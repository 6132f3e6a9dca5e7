/* A failing disk for the real binary. Loaded with LD_PRELOAD, it stands in
 * for the calls that move a file's bytes and spoils them on one file, named
 * in the environment; every other file and every other call goes straight
 * through to the C library.
 *
 *   FAULT_PATH         the file, by the last component of the name the
 *                      kernel gives its descriptor (nothing is spoilt
 *                      without it)
 *   FAULT_CALL         read:  read, pread and copy_file_range from the file
 *                      write: write, pwrite and copy_file_range onto it
 *                      close: close, which still releases the descriptor
 *                      (unset: none, for a pause alone)
 *   FAULT_AFTER_BYTES  the file's first N bytes are sound: a read or write
 *                      reaching past them is cut short at byte N, one
 *                      starting at or past it fails (default 0)
 *   FAULT_ERRNO        the errno of the failing call, as a number
 *   FAULT_PAUSE_FIFO   the first read of the file starting at or past byte N
 *                      writes one byte to this FIFO, then waits for SIGUSR1:
 *                      a copy stays under way until the test releases it
 *   FAULT_PAUSES       how many such reads pause, each after the one before
 *                      was released (default 1)
 *   FAULT_PAUSE_SYNC   set: the pauses come instead at the calls that wait
 *                      for the file's bytes to reach the disk (fdatasync,
 *                      fsync, sync_file_range with SYNC_FILE_RANGE_WAIT_AFTER),
 *                      each before the call: a flush held as long as the
 *                      test likes
 *   FAULT_COPY_REFUSED set: every copy_file_range fails with EXDEV, as the
 *                      kernel refuses a copy between two file systems, on
 *                      any file (with or without FAULT_PATH)
 *
 * A copy in the kernel fails as a read or write does, so a program that
 * falls back to reading and writing itself meets the same fault there. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

enum spoilt_call { spoil_nothing, spoil_read, spoil_write, spoil_close };

static struct {
  const char* file;
  enum spoilt_call call;
  off_t sound_bytes;
  int error;
  const char* pause_fifo;
  long long pauses_left;
  bool pause_at_sync;
  bool copy_refused;
  bool loaded;
} plan;

static ssize_t (*real_read)(int, void*, size_t);
static ssize_t (*real_write)(int, const void*, size_t);
static ssize_t (*real_pread)(int, void*, size_t, off_t);
static ssize_t (*real_pwrite)(int, const void*, size_t, off_t);
static ssize_t (*real_copy_file_range)(int, loff_t*, int, loff_t*, size_t, unsigned int);
static int (*real_close)(int);
static int (*real_fdatasync)(int);
static int (*real_fsync)(int);
static int (*real_sync_file_range)(int, off64_t, off64_t, unsigned int);

/* A plan the library cannot follow must not pass for a run without faults. */
static void refuse(const char* what) {
  fprintf(stderr, "fault_preload: %s\n", what);
  abort();
}

static void* next_definition(const char* name) {
  void* found = dlsym(RTLD_NEXT, name);
  if (found == NULL) refuse(name);
  return found;
}

static enum spoilt_call call_named(const char* name) {
  if (name == NULL) return spoil_nothing;
  if (strcmp(name, "read") == 0) return spoil_read;
  if (strcmp(name, "write") == 0) return spoil_write;
  if (strcmp(name, "close") == 0) return spoil_close;
  refuse("FAULT_CALL is none of read, write, close");
  return spoil_nothing;
}

static long long number_in(const char* variable) {
  const char* text = getenv(variable);
  return text == NULL ? 0 : strtoll(text, NULL, 10);
}

/* At load. The program's own start-up code runs before it, and so may a
   signal handler of the program's: until then every call goes straight to
   the kernel, unspoilt. */
__attribute__((constructor)) static void load_plan(void) {
  *(void**)&real_read = next_definition("read");
  *(void**)&real_write = next_definition("write");
  *(void**)&real_pread = next_definition("pread");
  *(void**)&real_pwrite = next_definition("pwrite");
  *(void**)&real_copy_file_range = next_definition("copy_file_range");
  *(void**)&real_close = next_definition("close");
  *(void**)&real_fdatasync = next_definition("fdatasync");
  *(void**)&real_fsync = next_definition("fsync");
  *(void**)&real_sync_file_range = next_definition("sync_file_range");
  plan.file = getenv("FAULT_PATH");
  plan.call = call_named(getenv("FAULT_CALL"));
  plan.sound_bytes = (off_t)number_in("FAULT_AFTER_BYTES");
  plan.error = (int)number_in("FAULT_ERRNO");
  plan.pause_fifo = getenv("FAULT_PAUSE_FIFO");
  plan.pauses_left = getenv("FAULT_PAUSES") == NULL ? 1 : number_in("FAULT_PAUSES");
  plan.pause_at_sync = getenv("FAULT_PAUSE_SYNC") != NULL;
  plan.copy_refused = getenv("FAULT_COPY_REFUSED") != NULL;
  plan.loaded = true;
  if (plan.call != spoil_nothing && plan.error <= 0) refuse("FAULT_ERRNO is not a positive number");
  /* Blocked in every thread from the start, so the release stays pending
     until the paused read takes it, on whichever thread that read runs. */
  if (plan.pause_fifo != NULL) {
    sigset_t release;
    sigemptyset(&release);
    sigaddset(&release, SIGUSR1);
    sigprocmask(SIG_BLOCK, &release, NULL);
  }
}

/* Whether `fd` is open on the planned file. Leaves errno alone: the calls
   around it are judged by theirs. */
static bool is_planned_file(int fd) {
  if (plan.file == NULL) return false;
  const int saved = errno;
  char link[32];
  char target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, target, sizeof target - 1);
  errno = saved;
  if (length < 0) return false;
  target[length] = '\0';
  const char* slash = strrchr(target, '/');
  return strcmp(slash == NULL ? target : slash + 1, plan.file) == 0;
}

static off_t current_offset(int fd) {
  const int saved = errno;
  const off_t offset = lseek(fd, 0, SEEK_CUR);
  errno = saved;
  return offset < 0 ? 0 : offset;
}

static ssize_t failed(void) {
  errno = plan.error;
  return -1;
}

/* For `*count` bytes from `start`: false when none of them is sound, else
   true with `*count` cut to end at the last sound byte. */
static bool keep_to_sound_bytes(off_t start, size_t* count) {
  if (start >= plan.sound_bytes) return false;
  const size_t room = (size_t)(plan.sound_bytes - start);
  if (*count > room) *count = room;
  return true;
}

/* SIGUSR1 is blocked (here too, should the program have unblocked it)
   before the byte goes out, so the test's release can neither be lost nor
   kill the program. */
static void pause_for_release(void) {
  --plan.pauses_left;
  sigset_t release;
  sigset_t previous;
  sigemptyset(&release);
  sigaddset(&release, SIGUSR1);
  sigprocmask(SIG_BLOCK, &release, &previous);
  const int fifo = open(plan.pause_fifo, O_WRONLY | O_CLOEXEC);
  if (fifo < 0 || real_write(fifo, "p", 1) != 1) refuse("cannot announce the pause");
  real_close(fifo);
  while (sigwaitinfo(&release, NULL) < 0) {
    /* the program's own handlers run meanwhile */
  }
  sigprocmask(SIG_SETMASK, &previous, NULL);
}

/* Before a read of the planned file from `start`: false when it must fail. */
static bool may_read(off_t start, size_t* count) {
  if (plan.pause_fifo != NULL && !plan.pause_at_sync && plan.pauses_left > 0 && start >= plan.sound_bytes) {
    pause_for_release();
  }
  return plan.call != spoil_read || keep_to_sound_bytes(start, count);
}

static bool may_write(off_t start, size_t* count) {
  return plan.call != spoil_write || keep_to_sound_bytes(start, count);
}

ssize_t read(int fd, void* buffer, size_t count) {
  if (!plan.loaded) return syscall(SYS_read, fd, buffer, count);
  if (is_planned_file(fd) && !may_read(current_offset(fd), &count)) return failed();
  return real_read(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  if (!plan.loaded) return syscall(SYS_pread64, fd, buffer, count, offset);
  if (is_planned_file(fd) && !may_read(offset, &count)) return failed();
  return real_pread(fd, buffer, count, offset);
}

ssize_t write(int fd, const void* bytes, size_t count) {
  if (!plan.loaded) return syscall(SYS_write, fd, bytes, count);
  if (is_planned_file(fd) && !may_write(current_offset(fd), &count)) return failed();
  return real_write(fd, bytes, count);
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  if (!plan.loaded) return syscall(SYS_pwrite64, fd, bytes, count, offset);
  if (is_planned_file(fd) && !may_write(offset, &count)) return failed();
  return real_pwrite(fd, bytes, count, offset);
}

ssize_t copy_file_range(int from, loff_t* from_offset, int to, loff_t* to_offset, size_t count, unsigned int flags) {
  if (!plan.loaded) return syscall(SYS_copy_file_range, from, from_offset, to, to_offset, count, flags);
  if (plan.copy_refused) {
    errno = EXDEV;
    return -1;
  }
  if (is_planned_file(from) && !may_read(from_offset ? *from_offset : current_offset(from), &count)) {
    return failed();
  }
  if (is_planned_file(to) && !may_write(to_offset ? *to_offset : current_offset(to), &count)) return failed();
  return real_copy_file_range(from, from_offset, to, to_offset, count, flags);
}

int close(int fd) {
  if (!plan.loaded) return (int)syscall(SYS_close, fd);
  const bool spoilt = plan.call == spoil_close && is_planned_file(fd);
  const int result = real_close(fd);
  if (!spoilt || result < 0) return result;
  errno = plan.error;
  return -1;
}

/* Before a call that waits for the planned file's bytes to reach the disk. */
static void before_sync(int fd) {
  if (plan.pause_fifo != NULL && plan.pause_at_sync && plan.pauses_left > 0 && is_planned_file(fd)) {
    pause_for_release();
  }
}

int fdatasync(int fd) {
  if (!plan.loaded) return (int)syscall(SYS_fdatasync, fd);
  before_sync(fd);
  return real_fdatasync(fd);
}

int fsync(int fd) {
  if (!plan.loaded) return (int)syscall(SYS_fsync, fd);
  before_sync(fd);
  return real_fsync(fd);
}

int sync_file_range(int fd, off64_t offset, off64_t count, unsigned int flags) {
  if (!plan.loaded) return (int)syscall(SYS_sync_file_range, fd, offset, count, flags);
  if (flags & SYNC_FILE_RANGE_WAIT_AFTER) before_sync(fd);
  return real_sync_file_range(fd, offset, count, flags);
}
