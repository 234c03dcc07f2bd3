// The shell's "open" of the page, which starts the browser registered for HTML files.
#include "platform/open_in_browser.h"

#include <windows.h>
#include <shellapi.h>

namespace {

// With length -1 the count includes the terminating zero, which the resize drops; a failed
// conversion (n = 0) yields an empty string.
std::wstring wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring result(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, result.data(), n);
  result.resize(result.size() - 1);
  return result;
}

std::string program_folder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A zero count is a failure and MAX_PATH means the path was cut off; both give "." as the
  // folder.
  if (n == 0 || n >= MAX_PATH) return ".";
  const int size = WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string program(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(n), program.data(), size, nullptr, nullptr);
  // Cuts at the last separator, leaving the folder without a trailing one.
  return program.substr(0, program.find_last_of("\\/"));
}

}  // namespace

std::string open_in_browser(const std::string& path) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW signals success with a value above 32; smaller values are error codes, shown in
  // the message.
  if (result > 32) return {};
  return "Windows could not open " + path + " (error " + std::to_string(result) +
         "): choose a browser for HTML files in the Windows settings (Default apps), or open the file in a browser yourself";
}

std::vector<std::string> manual_locations() { return {program_folder() + "\\manual\\manual.html"}; }
