/*
 * Loads a library by full path, trying this module's folder before the system folder, so the
 * current directory and PATH do not decide which file is found.
 */
#include "trusted_library.h"

#include <vector>

namespace kv::winapi {
namespace {

std::wstring wide(const std::string& text) {
  // The first call only measures; with an explicit length, no terminator is counted.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), n);
  return result;
}

std::wstring folder_of_this_module() {
  HMODULE self = nullptr;
  // Looking up an address inside this code finds the DLL holding it, not the program's executable;
  // the reference count stays unchanged, so nothing needs freeing.
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&folder_of_this_module), &self))
    return {};
  std::wstring path(MAX_PATH, L'\0');
  const DWORD n = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
  // A result as long as the buffer means the path was cut off.
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::wstring system_folder() {
  std::wstring path(MAX_PATH, L'\0');
  const UINT n = GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  return path + L"\\";
}

}  // namespace

HMODULE load_trusted_library(const std::string& file_name) {
  if (file_name.empty() || file_name.find_first_of("\\/:") != std::string::npos) return nullptr;
  const std::wstring name = wide(file_name);
  for (const std::wstring& folder : {folder_of_this_module(), system_folder()}) {
    if (folder.empty()) continue;
    const std::wstring path = folder + name;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    // The flag makes Windows look for the library's own dependencies in its folder first. A file
    // that fails to load does not end the search.
    if (HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) return module;
  }
  return nullptr;
}

}  // namespace kv::winapi
