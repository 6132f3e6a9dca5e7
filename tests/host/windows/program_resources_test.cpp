// What Windows reads from linkweft.exe itself: the version resource that the
// file's properties show, and the manifest the loader applies.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace linkweft {
namespace {

const std::wstring program = L"" LINKWEFT_PROGRAM_PATH;

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The whole version resource, empty when there is none.
std::vector<char> version_resource() {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  std::vector<char> block(size);
  if (size == 0 || GetFileVersionInfoW(program.c_str(), 0, size, block.data()) == 0) block.clear();
  return block;
}

// A string of the US English block, as the Details tab of the properties
// looks it up.
std::wstring version_string(const std::vector<char>& block, const std::wstring& name) {
  const std::wstring path = L"\\StringFileInfo\\040904B0\\" + name;
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block.data(), path.c_str(), &value, &length) == 0 || length == 0) return L"(none)";
  return std::wstring(static_cast<const wchar_t*>(value));
}

TEST(ProgramResources, VersionResourceNamesTheProductAndItsVersion) {
  const std::vector<char> block = version_resource();
  ASSERT_FALSE(block.empty()) << "no version resource";
  struct Expected {
    const wchar_t* name;
    std::wstring value;
  };
  const Expected strings[] = {
      {L"ProductName", L"LINKWEFT"},
      {L"ProductVersion", wide(LINKWEFT_PROJECT_VERSION)},
      {L"FileVersion", wide(LINKWEFT_PROJECT_VERSION)},
      {L"FileDescription", L"LINKWEFT: joins files end to end"},
      {L"OriginalFilename", L"linkweft.exe"},
      {L"LegalCopyright", L"Copyright (c) 2026 The LINKWEFT authors. MIT License."},
  };
  for (const Expected& expected : strings) {
    EXPECT_EQ(version_string(block, expected.name), expected.value)
        << std::string(expected.name, expected.name + wcslen(expected.name));
  }

  // The numbers Windows shows as "File version" and "Product version".
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_NE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length), 0);
  unsigned major = 0, minor = 0;
  ASSERT_EQ(std::sscanf(LINKWEFT_PROJECT_VERSION, "%u.%u", &major, &minor), 2);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, (major << 16) | minor);
  EXPECT_EQ(fixed->dwProductVersionMS, (major << 16) | minor);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

// The manifest as the loader reads it: one it cannot parse would stop the
// program from starting at all.
TEST(ProgramResources, ManifestIsReadAndAsksForLongPaths) {
  ACTCTXW request{};
  request.cbSize = sizeof request;
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.lpSource = program.c_str();
  request.lpResourceName = MAKEINTRESOURCEW(1);  // the manifest of a program
  const HANDLE context = CreateActCtxW(&request);
  ASSERT_NE(context, INVALID_HANDLE_VALUE) << "the manifest was not read: error " << GetLastError();
  wchar_t setting[16] = {};
  SIZE_T written = 0;
  EXPECT_NE(QueryActCtxSettingsW(0, context, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"longPathAware",
                                 setting, std::size(setting), &written),
            0)
      << "error " << GetLastError();
  EXPECT_EQ(std::wstring(setting), L"true");
  ReleaseActCtx(context);
}

}  // namespace
}  // namespace linkweft
