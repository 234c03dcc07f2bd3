// Prints the access list of each file named on the command line as Windows reports it (SDDL),
// for the installer's tests under Wine: "path: D:P(A;;FA;;;BA)...".
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(n > 0 ? static_cast<size_t>(n) : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), n, nullptr, nullptr);
  return bytes.c_str();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    DWORD size = 0;
    GetFileSecurityW(argv[i], DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<BYTE> descriptor(size ? size : 1);
    LPWSTR text = nullptr;
    if (!GetFileSecurityW(argv[i], DACL_SECURITY_INFORMATION, descriptor.data(), size, &size) ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr)) {
      std::fprintf(stderr, "%s: no access list (error %lu)\n", utf8(argv[i]).c_str(), GetLastError());
      failed = 1;
      continue;
    }
    std::printf("%s: %s\n", utf8(argv[i]).c_str(), utf8(text).c_str());
    LocalFree(text);
  }
  return failed;
}
