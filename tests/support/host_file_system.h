#pragma once
// The file system of the host the tests are built for, for in-process runs.

#if defined(_WIN32)
#include "host/windows/windows_file_system.h"
#else
#include "host/linux/linux_file_system.h"
#endif

namespace linkweft::testing {

#if defined(_WIN32)
using HostFileSystem = WindowsFileSystem;
#else
using HostFileSystem = LinuxFileSystem;
#endif

}  // namespace linkweft::testing
